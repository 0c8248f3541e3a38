#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class BOMCommands : public Command
{
public:
    ~BOMCommands() override;
};

} // namespace velmora::commands::cluster
