#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class SplayCommands : public Command
{
public:
    ~SplayCommands() override;
};

} // namespace velmora::commands::hardware
