#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// Propagation delay from each listed cluster to one point. Registered under
// (Cluster, PropagationDelay).
class PropagationDelayCommands : public Command
{
public:
    ~PropagationDelayCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
