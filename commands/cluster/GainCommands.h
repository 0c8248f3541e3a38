#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class GainCommands : public Command
{
public:
    ~GainCommands() override;
};

} // namespace velmora::commands::cluster
