#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class AmpRackLoudspeakerCommands : public Command
{
public:
    ~AmpRackLoudspeakerCommands() override;
};

} // namespace velmora::commands::hardware
