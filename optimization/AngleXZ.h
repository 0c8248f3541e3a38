#pragma once

#include "optimization/PointXZ.h"

namespace velmora::optimization {

// The bearing of a plane vector, in radians: +pi/2 straight up, -pi/2 straight down, 0 straight
// ahead, pi straight back; any other vector lies in (-3pi/2, pi/2), so bearings below the
// horizontal ahead of the cluster stay continuous down through -pi/2. NaN for a NaN vector.
double angleXZ(PointXZ direction);

} // namespace velmora::optimization
