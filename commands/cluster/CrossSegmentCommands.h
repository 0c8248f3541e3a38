#pragma once

#include "api/Command.h"

namespace velmora::commands::cluster {

// The cuts of the audience surfaces by one cluster's vertical plane, as the auto-splay optimiser
// sees them once they are grouped, cleared of what hides them and bridged. Registered under
// (Cluster, CrossSegment); it changes nothing in the model.
class CrossSegmentCommands : public Command
{
public:
    ~CrossSegmentCommands() override;

    // "UID" (uint64, required; of another type it names no cluster) and "GlobalFlag" (bool,
    // optional): "AreaCrossSegments", a table of the segments in world coordinates with the flag,
    // in the cluster's plane without it, and the surface type of each. No engine: BadRequest.
    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
};

} // namespace velmora::commands::cluster
