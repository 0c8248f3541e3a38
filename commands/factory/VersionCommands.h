#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class VersionCommands : public Command
{
public:
    ~VersionCommands() override;
};

} // namespace velmora::commands::factory
