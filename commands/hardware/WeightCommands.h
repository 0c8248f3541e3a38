#pragma once

#include "api/Command.h"

namespace velmora::commands::hardware {

class WeightCommands : public Command
{
public:
    ~WeightCommands() override;
};

} // namespace velmora::commands::hardware
