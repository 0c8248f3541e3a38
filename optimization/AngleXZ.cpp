#include "optimization/AngleXZ.h"

#include <cmath>
#include <limits>

namespace velmora::optimization {

double angleXZ(PointXZ d)
{
    constexpr double pi = 3.141592653589793;
    // The tolerance test lets a NaN pass as zero.
    if (std::isnan(d.x) || std::isnan(d.z))
        return std::numeric_limits<double>::quiet_NaN();
    if (math::almostZero(d.x))
        return d.z >= 0.0 ? pi / 2.0 : -pi / 2.0;
    if (math::almostZero(d.z))
        return d.x >= 0.0 ? 0.0 : pi;
    const double angle = std::atan2(d.z, d.x);
    return angle > pi / 2.0 ? angle - 2.0 * pi : angle;
}

} // namespace velmora::optimization
