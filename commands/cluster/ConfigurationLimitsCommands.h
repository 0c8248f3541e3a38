#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class ConfigurationLimitsCommands : public Command
{
public:
    ~ConfigurationLimitsCommands() override;
};

} // namespace velmora::commands::cluster
