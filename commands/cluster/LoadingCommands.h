#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class LoadingCommands : public Command
{
public:
    ~LoadingCommands() override;
};

} // namespace velmora::commands::cluster
