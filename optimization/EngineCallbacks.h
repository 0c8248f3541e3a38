#pragma once

#include "core/math/Vector3T.h"
#include "optimization/AutoSplayFieldpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::model {
class LoudspeakerCluster;
class Surface;
}

namespace velmora::optimization {

// An audience surface as the optimiser needs it: its corners in world coordinates, in the order
// the client gave them, its kind and the height of the listeners above it.
struct SurfaceOutline
{
    std::vector<math::Vector3T<double>> worldVertices;
    int32_t surfaceType = 0;
    double audienceHeight = 0.0;
};

// The optimiser's only view of the model; the engine binds the members to itself.
struct EngineCallbacks
{
    // Empty when no cluster has the UID.
    std::function<std::shared_ptr<model::LoudspeakerCluster>(uint64_t uid)> getCluster;
    // Empty when no surface has the UID.
    std::function<std::shared_ptr<model::Surface>(uint64_t uid)> getSurface;
    // Writes the level of every point, produced by the listed clusters; runs a calculation and
    // blocks until it ends. A point keeps its level when no result comes back.
    std::function<void(std::vector<uint64_t> clusterIds, std::vector<AutoSplayFieldpoint>& points)> computeLevels;
    // The outline of the surface with the UID; empty when there is none or it is no polygon.
    std::function<std::optional<SurfaceOutline>(uint64_t uid)> getSurfaceOutline;
};

} // namespace velmora::optimization
