#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class PickpointCommands : public Command
{
public:
    ~PickpointCommands() override;
};

} // namespace velmora::commands::cluster
