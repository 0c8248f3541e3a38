#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

// "AmpResolution": the amplifier-resolution values of one loudspeaker, as its file gives them.
class AmpResolutionCommands : public Command
{
public:
    ~AmpResolutionCommands() override;

    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::loudspeaker
