#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class AccessoryCommands : public Command
{
public:
    ~AccessoryCommands() override;
};

} // namespace velmora::commands::cluster
