#pragma once

#include "api/Command.h"

namespace velmora::commands::factory {

class PredefinedClustersCommands : public Command
{
public:
    ~PredefinedClustersCommands() override;
};

} // namespace velmora::commands::factory
