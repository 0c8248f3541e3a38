#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The rigging configuration of a cluster: its name, the names there are, and the configuration
// actions that choose pick points and pitch. Registered under (Cluster, Configuration).
class ConfigurationCommands : public Command
{
public:
    ~ConfigurationCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
