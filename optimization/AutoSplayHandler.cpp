#include "optimization/AutoSplayHandler.h"

namespace velmora::optimization {

AutoSplayHandler::AutoSplayHandler(ClusterUidPair uids, ModelUIDs model, std::shared_ptr<EngineCallbacks> callbacks)
    : clusterUids(uids),
      modelUids(std::move(model)),
      engineCallbacks(std::move(callbacks))
{
    if (engineCallbacks && engineCallbacks->getCluster)
        cluster = engineCallbacks->getCluster(clusterUids.clusterUid);
}

bool AutoSplayHandler::setOptimization(OptimizationParams params, std::pair<std::vector<LevelAtXZ>, uint64_t> targets)
{
    optimizationParams = std::move(params);
    targetLevels = std::move(targets.first);
    referenceIndex = targets.second;
    return false; // nothing runs until the optimiser exists
}

AutoSplayResult AutoSplayHandler::runAutoSplay()
{
    return {};
}

} // namespace velmora::optimization
