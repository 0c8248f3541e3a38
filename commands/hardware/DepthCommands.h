#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class DepthCommands : public Command
{
public:
    ~DepthCommands() override;
};

} // namespace velmora::commands::hardware
