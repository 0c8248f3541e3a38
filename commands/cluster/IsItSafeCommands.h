#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class IsItSafeCommands : public Command
{
public:
    ~IsItSafeCommands() override;
};

} // namespace velmora::commands::cluster
