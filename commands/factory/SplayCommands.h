#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class SplayCommands : public Command
{
public:
    ~SplayCommands() override;
};

} // namespace velmora::commands::factory
