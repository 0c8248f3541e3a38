#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Whether a cluster is safe. Registered under (Cluster, IsItSafe).
class IsItSafeCommands : public Command
{
public:
    ~IsItSafeCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
