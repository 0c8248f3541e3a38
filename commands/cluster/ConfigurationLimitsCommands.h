#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The limits of a flown (grid) or ground-stacked (wedge) cluster. Registered under
// (Cluster, ConfigurationLimits).
class ConfigurationLimitsCommands : public Command
{
public:
    ~ConfigurationLimitsCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
