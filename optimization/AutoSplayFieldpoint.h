#pragma once

#include "core/math/Vector3T.h"
#include "optimization/PointXZ.h"

#include <cstdint>
#include <limits>

namespace velmora::optimization {

// One probe point of the optimiser. position and id have the layout of a field point: the engine
// copies them into a field-point set to measure the point's level.
struct AutoSplayFieldpoint
{
    math::Vector3T<double> position;
    uint64_t id = 0;
    double s = 0.0; // arc length along the coverage line, metres
    double level = std::numeric_limits<double>::quiet_NaN(); // dB; written by the level probe
    PointXZ xz; // the point in the cluster's vertical plane
};

} // namespace velmora::optimization
