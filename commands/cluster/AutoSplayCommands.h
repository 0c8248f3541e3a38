#pragma once

#include "api/Command.h"
#include "api/data/PropertyTable.h"

namespace velmora::optimization {
class AutoSplayResult;
}

namespace velmora::commands::cluster {

// Runs the auto-splay optimiser on a line-array cluster (and optionally its mirrored partner)
// against target levels, and answers the splay and gain reduction of every cabinet and the pitch
// of the cluster. Registered under (Cluster, AutoSplay); the run holds the command for its whole
// length.
class AutoSplayCommands : public Command
{
public:
    ~AutoSplayCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;

    // "SplayAngles": per cabinet its UID and splay name.
    static data::PropertyTable getSplaysTableResult(const optimization::AutoSplayResult& result);
    // "GainReduction": per cabinet its UID and near-field correction.
    static data::PropertyTable getCabinetGainsResult(const optimization::AutoSplayResult& result);
    // "ClusterPitch": the cluster's UID and pitch in degrees.
    static data::PropertyTable getClusterPitchResult(const optimization::AutoSplayResult& result);
};

} // namespace velmora::commands::cluster
