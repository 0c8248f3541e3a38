#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class COGCommands : public Command
{
public:
    ~COGCommands() override;
};

} // namespace velmora::commands::cluster
