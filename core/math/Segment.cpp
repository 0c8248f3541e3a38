/*
 * Holds segment construction, end replacement and the line intersection. intersect uses u and v as
 * the two directions, w as the offset between the two starts and n = u x v as their common normal.
 */
#include "core/math/Segment.h"

#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora::math {

Segment::Segment(const Vector3T<double>& startPoint, const Vector3T<double>& endPoint)
    : start(startPoint), end(endPoint)
{
}

void Segment::setPoints(Vector3T<double> startPoint, Vector3T<double> endPoint)
{
    start = startPoint;
    end = endPoint;
}

bool Segment::intersect(const Segment& other, Vector3T<double>& point, bool withinSegment, double tolerance) const
{
    const Vector3T<double> u = end - start;
    const Vector3T<double> v = other.end - other.start;
    const Vector3T<double> w = other.start - start;
    const Vector3T<double> n = u.cross(v);

    // The negated test also returns false when the triple product is NaN.
    if (!(tolerance > std::fabs(w.dot(n))))
        return false;
    const double nSquared = n.lengthSquared();
    if (almostZero(nSquared))
        return false;

    const double numerator = w.cross(v).dot(n);
    // Example: this segment runs from (0,0,0) to (2,0,0) and the other from (1,-1,0) to (1,1,0);
    // then n = (0,0,4), the numerator is 8 and nSquared is 16, so t = 0.5 and the point is
    // (1,0,0).
    double t = numerator == 0.0 ? 0.0 : numerator / nSquared;
    if (withinSegment) {
        const bool afterStart = t > 0 || std::fabs(t) < tolerance;
        const bool beforeEnd = t < 1 || std::fabs(1 - t) < tolerance;
        if (!afterStart || !beforeEnd)
            return false;
    }
    // Snaps a tiny t to 0, so that the point equals start exactly.
    if (almostZero(t))
        t = 0;
    point = start + u * t;
    return true;
}

} // namespace velmora::math
