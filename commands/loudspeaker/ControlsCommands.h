#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

class ControlsCommands : public Command
{
public:
    ~ControlsCommands() override;
};

} // namespace velmora::commands::loudspeaker
