#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

class ConfigurationCommands : public Command
{
public:
    ~ConfigurationCommands() override;
};

} // namespace velmora::commands::cluster
