#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class SplayModeCommands : public Command
{
public:
    ~SplayModeCommands() override;
};

} // namespace velmora::commands::cluster
