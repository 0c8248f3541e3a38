#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class PointCommands : public Command
{
public:
    ~PointCommands() override;
};

} // namespace velmora::commands::hardware
