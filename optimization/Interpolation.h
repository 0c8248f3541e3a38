#pragma once

#include "optimization/PointXZ.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace velmora::optimization {

// a + t(b - a), exact at t = 0 and t = 1 and monotonic in t over [0, 1].
inline double lerp(double a, double b, double t)
{
    if ((a <= 0.0 && b >= 0.0) || (a >= 0.0 && b <= 0.0))
        return t * b + (1.0 - t) * a;
    if (t == 1.0)
        return b;
    const double x = a + t * (b - a);
    return (t > 1.0) == (b > a) ? std::max(x, b) : std::min(x, b);
}

// Coordinate by coordinate.
inline PointXZ lerp(const PointXZ& a, const PointXZ& b, double t)
{
    return { lerp(a.x, b.x, t), lerp(a.z, b.z, t) };
}

// The nearest whole number, halves away from zero, as a count. Values beyond +-2^60 are held
// there and a NaN gives 0, so no conversion is undefined and sums of three counts cannot
// overflow.
inline int64_t roundToCount(double value)
{
    constexpr double limit = 1152921504606846976.0; // 2^60
    if (std::isnan(value))
        return 0;
    return static_cast<int64_t>(std::round(std::clamp(value, -limit, limit)));
}

} // namespace velmora::optimization
