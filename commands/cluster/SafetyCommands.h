#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class SafetyCommands : public Command
{
public:
    ~SafetyCommands() override;
};

} // namespace velmora::commands::cluster
