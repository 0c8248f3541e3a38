#pragma once

#include "optimization/PointXZ.h"

namespace velmora::optimization {

// One sample of a curve along the arc length.
struct CurveValue
{
    double s = 0.0; // arc length, metres
    double value = 0.0; // dB, radians, metres or a weight, by use; NaN for a sample without a value
    PointXZ point; // where the sample lies in the plane; carried along, never computed with
};

// The order of a curve's samples: decreasing s, samples with a NaN s last. A strict weak order,
// so any sort stays within the samples.
inline bool sortSPLbyS(const CurveValue& a, const CurveValue& b)
{
    if (a.s != a.s)
        return false;
    if (b.s != b.s)
        return true;
    return a.s > b.s;
}

} // namespace velmora::optimization
