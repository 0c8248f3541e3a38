#pragma once

#include "core/Lock.h"
#include "core/math/Vector3T.h"
#include "optimization/PointXZ.h"

#include <cstdint>

namespace velmora::optimization {

// The cut of one audience surface with the cluster's vertical plane. In the plane the start lies
// before the end: a smaller x, or, for a vertical piece, a height no greater. The lock guards
// copies; a list holds its segments under its own lock.
struct AreaCrossSegment
{
    AreaCrossSegment() = default;
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument.
    AreaCrossSegment(const AreaCrossSegment& other);
    AreaCrossSegment& operator=(const AreaCrossSegment& other);

    // The order of a list: by group, then by mid abscissa (within the tolerance), then by mid
    // height. Compares plain values, each read under its own segment's lock; a segment is never
    // before itself.
    static bool compareCrossSegments(const AreaCrossSegment& a, const AreaCrossSegment& b);

    // Moves the start (keepAfter) or the end to the point at ratio along the segment: the world
    // point plainly, the plane point by exact interpolation. Arc lengths, group and surface stay.
    void clipAtInterpRatio(double ratio, bool keepAfter);

    uint64_t surfaceUid = 0; // 0 for a bridge between groups
    math::Vector3T<double> start; // world, raised by the surface's audience height
    math::Vector3T<double> end;
    int32_t surfaceType = 0; // the polygon's kind; 2 for a bridge
    PointXZ startXZ; // start in the plane
    PointXZ endXZ;
    double sStart = 0.0; // arc length at the start, once the coverage line is measured
    double sEnd = 0.0;
    uint64_t group = 0; // 0 until grouped
    mutable Lock lock;

private:
    void copyFrom(const AreaCrossSegment& other);
};

} // namespace velmora::optimization
