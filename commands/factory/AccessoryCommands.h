#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class AccessoryCommands : public Command
{
public:
    ~AccessoryCommands() override;
};

} // namespace velmora::commands::factory
