#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class PropagationDelayCommands : public Command
{
public:
    ~PropagationDelayCommands() override;
};

} // namespace velmora::commands::cluster
