#pragma once

#include "core/math/Angle.h"
#include "hardware/model/mechanical/PickpointKey.h"

#include <cstdint>
#include <unordered_map>

namespace velmora::mechanical {

// The flown limits of a top grid. The component stores and copies them; the cluster model and
// the rigging mechanics interpret them. Angles in radians.
struct FlownInfo
{
    int64_t maxUnique = 1;
    int64_t maxTotal = 1;
    math::Angle maxCoverage = 4.537856055185257;          // 260 degrees: largest total splay
    math::Angle minPitchLimit = -2.530727415391778;       // -145 degrees
    math::Angle maxPitchLimit = 0.7853981633974483;       // 45 degrees
    math::Angle secondMinPitchLimit = -2.530727415391778; // -145 degrees
    math::Angle secondMaxPitchLimit = 0.7853981633974483; // 45 degrees
    // Largest speaker count per pick point (category and name).
    std::unordered_map<PickpointKey, uint64_t, PickpointKeyHash> maxSpeakerCountOverrides;
};

} // namespace velmora::mechanical
