#pragma once

#include "api/Command.h"

namespace velmora::commands::model {

class ClusterCommands : public Command
{
public:
    ~ClusterCommands() override;
};

} // namespace velmora::commands::model
