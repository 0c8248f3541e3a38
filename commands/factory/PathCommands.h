#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class PathCommands : public Command
{
public:
    ~PathCommands() override;
};

} // namespace velmora::commands::factory
