#pragma once

#include <cmath>

namespace velmora::math {

// The one tolerance of the system: 25 units of the double epsilon (25 x 2^-52).
constexpr double toleranceLimit = 25.0 * 2.220446049250313e-16;

// True when a equals b, when both are below toleranceLimit in magnitude, or when they differ by
// at most toleranceLimit times the larger magnitude. fmax drops a NaN, so a NaN agrees with every
// value below the limit. An infinity agrees only with itself (the relative test would let it
// agree with everything).
inline bool almostEqual(double a, double b)
{
    if (a == b)
        return true;
    const double larger = std::fmax(std::fabs(a), std::fabs(b));
    if (larger < toleranceLimit)
        return true;
    return !std::isinf(larger) && std::fabs(a - b) <= toleranceLimit * larger;
}

// |v| below toleranceLimit; a NaN counts as zero.
inline bool almostZero(double v)
{
    return almostEqual(v, 0.0);
}

} // namespace velmora::math
