#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class HardwareOptionCommands : public Command
{
public:
    ~HardwareOptionCommands() override;
};

} // namespace velmora::commands::hardware
