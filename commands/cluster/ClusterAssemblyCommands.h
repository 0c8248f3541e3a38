#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The assembly (row or column) of a cluster and the assembly options its components offer.
// Registered under (Cluster, ClusterAssembly). Keys are read without a presence test (455) and a
// missing engine answers NotReady.
class ClusterAssemblyCommands : public Command
{
public:
    ~ClusterAssemblyCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeSet(const data::Properties& request, data::Properties& response) override;
};

} // namespace velmora::commands::cluster
