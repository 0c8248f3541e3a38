#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class HeightCommands : public Command
{
public:
    ~HeightCommands() override;
};

} // namespace velmora::commands::hardware
