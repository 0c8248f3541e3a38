#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class ConnectionInfoCommands : public Command
{
public:
    ~ConnectionInfoCommands() override;
};

} // namespace velmora::commands::factory
