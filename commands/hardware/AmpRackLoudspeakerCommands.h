#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

// (14, 9): which loudspeakers are wired to the amplifiers of one rack, or of every rack.
class AmpRackLoudspeakerCommands : public Command
{
public:
    ~AmpRackLoudspeakerCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::hardware
