/*
 * Builds the ray perpendicular to a segment, starting from its midpoint.
 */
#include "optimization/SegmentXZ.h"

#include "optimization/AngleXZ.h"
#include "optimization/RayXZ.h"

#include <cmath>

namespace velmora::optimization {

RayXZ SegmentXZ::getSegmentRay() const
{
    constexpr double twoPi = 6.283185307179586;
    const PointXZ middle{ (first.x + second.x) / 2.0, (first.z + second.z) / 2.0 };
    double alpha = angleXZ({ second.x - first.x, second.z - first.z }) + twoPi / 4.0;
    // isnormal skips the wrap for zero, NaN and infinite angles; otherwise fmod plus one turn maps
    // the angle into [0, 2π), so -1.0 becomes about 5.283.
    if (std::isnormal(alpha))
    {
        alpha = std::fmod(alpha, twoPi);
        if (alpha < 0.0)
            alpha += twoPi;
    }
    PointXZ direction{ std::cos(alpha), std::sin(alpha) };
    const double length = std::hypot(direction.x, direction.z);
    // A NaN angle gives NaN cosine and sine, so the direction falls back to (0, 0).
    if (length == 0.0 || !std::isfinite(length))
        direction = {};
    else
        direction = { direction.x == 0.0 ? 0.0 : direction.x / length, direction.z == 0.0 ? 0.0 : direction.z / length };
    return RayXZ(middle, direction);
}

} // namespace velmora::optimization
