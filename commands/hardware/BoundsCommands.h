#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class BoundsCommands : public Command
{
public:
    ~BoundsCommands() override;
};

} // namespace velmora::commands::hardware
