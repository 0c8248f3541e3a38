#pragma once

#include "core/math/Vector3T.h"

#include <cstdint>

namespace velmora::math {

// A line segment from start to end with a tag (id) that callers may set, -1 when built.
class Segment
{
public:
    Segment() = default;
    Segment(const Vector3T<double>& startPoint, const Vector3T<double>& endPoint);

    const Vector3T<double>& getStart() const { return start; }
    const Vector3T<double>& getEnd() const { return end; }

    // Replaces both ends; the id stays. By value, so that a segment's own ends can be passed to
    // reverse it.
    void setPoints(Vector3T<double> startPoint, Vector3T<double> endPoint);

    // Intersects the line through this segment with the line through other and writes the point
    // on this segment's line. False for lines that are not coplanar (|w . n| not below tolerance),
    // parallel lines, a zero-length segment, or, with withinSegment, a point outside this segment
    // by more than tolerance of its parameter; the other segment's extent is not tested. On false
    // point is left unchanged. tolerance bounds both a volume and a parameter: pass small values.
    bool intersect(const Segment& other, Vector3T<double>& point, bool withinSegment, double tolerance) const;

    std::int64_t id = -1;

private:
    Vector3T<double> start;
    Vector3T<double> end;
};

} // namespace velmora::math
