#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class AutoSplayCommands : public Command
{
public:
    ~AutoSplayCommands() override;
};

} // namespace velmora::commands::cluster
