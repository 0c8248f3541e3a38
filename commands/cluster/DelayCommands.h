#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class DelayCommands : public Command
{
public:
    ~DelayCommands() override;
};

} // namespace velmora::commands::cluster
