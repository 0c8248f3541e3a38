#pragma once

#include "optimization/AutoSplayFieldpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
class Surface;
}

namespace velmora::optimization {

// The optimiser's only view of the model; the engine binds the three to itself.
struct EngineCallbacks
{
    // Empty when no cluster has the UID.
    std::function<std::shared_ptr<model::LoudspeakerCluster>(uint64_t uid)> getCluster;
    // Empty when no surface has the UID.
    std::function<std::shared_ptr<model::Surface>(uint64_t uid)> getSurface;
    // Writes the level of every point, produced by the listed clusters; runs a calculation and
    // blocks until it ends. A point keeps its level when no result comes back.
    std::function<void(std::vector<uint64_t> clusterIds, std::vector<AutoSplayFieldpoint>& points)> computeLevels;
};

} // namespace velmora::optimization
