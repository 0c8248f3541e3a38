#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class WidthCommands : public Command
{
public:
    ~WidthCommands() override;
};

} // namespace velmora::commands::hardware
