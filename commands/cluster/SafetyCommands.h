#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The level and the warning codes of one safety evaluation of a cluster. Registered under
// (Cluster, Safety).
class SafetyCommands : public Command
{
public:
    ~SafetyCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
