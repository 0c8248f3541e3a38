#pragma once

#include "core/math/Tolerance.h"

namespace velmora::optimization {

// A point, or a vector such as a ray's direction, in the vertical plane of a cluster: x along the
// cluster's aiming direction (negative behind it), z the height; metres.
struct PointXZ
{
    double x = 0.0;
    double z = 0.0;
};

// Both coordinates equal within the system's tolerance.
inline bool nearlyEqual(const PointXZ& a, const PointXZ& b)
{
    return math::almostEqual(a.x, b.x) && math::almostEqual(a.z, b.z);
}

} // namespace velmora::optimization
