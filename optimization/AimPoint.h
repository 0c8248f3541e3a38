#pragma once

#include "core/math/Vector3T.h"
#include "optimization/PointXZ.h"

#include <cstdint>

namespace velmora::optimization {

// A point of the coverage line, with the segment that holds it.
struct AimPoint
{
    PointXZ xz; // in the cluster's vertical plane
    math::Vector3T<double> xyz; // the same point in world coordinates
    double s = 0.0; // arc length along the coverage line
    uint64_t group = 0;
    int32_t surfaceType = 1;
    uint64_t surfaceUid = 0;
};

} // namespace velmora::optimization
