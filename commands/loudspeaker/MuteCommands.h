#pragma once

#include "api/Command.h"

namespace velmora::commands::loudspeaker {

class MuteCommands : public Command
{
public:
    ~MuteCommands() override;
};

} // namespace velmora::commands::loudspeaker
