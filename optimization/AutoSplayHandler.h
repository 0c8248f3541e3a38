#pragma once

#include "optimization/AutoSplayResult.h"
#include "optimization/EngineCallbacks.h"
#include "optimization/LevelAtXZ.h"
#include "optimization/ModelUIDs.h"
#include "optimization/OptimizationParams.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
}

namespace velmora::optimization {

// Runs one auto-splay optimisation of a cluster against target levels, looking at the model only
// through the engine's callbacks.
//
// Stand-in: the optimiser is not built yet. The handler keeps what it is given and declines to
// run, so an auto-splay request that passes the engine's checks answers "not run".
class AutoSplayHandler
{
public:
    // Keeps the ids and the callbacks and fetches the cluster through getCluster.
    AutoSplayHandler(ClusterUidPair uids, ModelUIDs model, std::shared_ptr<EngineCallbacks> callbacks);

    // Prepares a run; false when there is nothing to run.
    bool setOptimization(OptimizationParams params, std::pair<std::vector<LevelAtXZ>, uint64_t> targets);
    // Runs the prepared optimisation on the caller's thread.
    AutoSplayResult runAutoSplay();

private:
    ClusterUidPair clusterUids;
    ModelUIDs modelUids;
    std::shared_ptr<EngineCallbacks> engineCallbacks;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    OptimizationParams optimizationParams;
    std::vector<LevelAtXZ> targetLevels;
    uint64_t referenceIndex = 0;
};

} // namespace velmora::optimization
