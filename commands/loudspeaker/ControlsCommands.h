#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

// "ControlsMask" of one loudspeaker: 1 gain, 2 delay, 4 polarity may be controlled.
class ControlsCommands : public Command
{
public:
    ~ControlsCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::loudspeaker
