#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class ClusterAssemblyCommands : public Command
{
public:
    ~ClusterAssemblyCommands() override;
};

} // namespace velmora::commands::cluster
