#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class HardwareCommands : public Command
{
public:
    ~HardwareCommands() override;
};

} // namespace velmora::commands::cluster
