#pragma once

#include "core/math/Tolerance.h"

namespace velmora::math {

template <typename T>
struct IntervalT
{
    // Linear interpolation between (x0, y0) and (x1, y1), clamped to y0 below x0 and to y1 above
    // x1; the mean of y0 and y1 when x0 and x1 agree by the tolerance rule.
    static T lerp(T x0, T y0, T x1, T y1, T x)
    {
        if (x0 > x)
            return y0;
        if (x > x1)
            return y1;
        if (almostEqual(x0, x1))
            return (y0 + y1) * T(0.5);
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
};

} // namespace velmora::math
