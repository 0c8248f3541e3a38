/*
 * Solves origin + along * direction = a + u * (b - a) + v * (c - a) by Cramer's rule with scalar
 * triple products. It rejects as soon as u, v or along falls out of range.
 */
#include "engine/RayIntersectsTriangle.h"

namespace velmora::math {

namespace {
constexpr double minimumHitDistance = 1e-6;
}

// The tests are written so that a NaN anywhere (degenerate input) is a miss.

bool RayIntersectsTriangle(const Vector3T<double>& origin, const Vector3T<double>& direction,
                           const Vector3T<double>& a, const Vector3T<double>& b, const Vector3T<double>& c,
                           Vector3T<double>* point, double* distance)
{
    const Vector3T<double> e1 = b - a;
    const Vector3T<double> e2 = c - a;
    const Vector3T<double> p = direction.cross(e2);
    const double det = e1.dot(p);
    // det is near zero when the direction lies in the triangle's plane or the triangle is
    // degenerate; nothing is written to the outputs then.
    if (almostZero(det))
        return false;

    const Vector3T<double> t = origin - a;
    const double u = t.dot(p) / det;
    if (!(u >= 0.0 && u <= 1.0))
        return false;

    const Vector3T<double> q = t.cross(e1);
    const double v = direction.dot(q) / det;
    if (!(v >= 0.0 && u + v <= 1.0))
        return false;

    // u, v and along share the divisor det, so along comes out in units of the direction's length.
    const double along = e2.dot(q) / det;
    if (!(along >= minimumHitDistance))
    {
        if (distance)
            *distance = 0.0;
        if (point)
            *point = {};
        return false;
    }
    if (distance)
        *distance = along;
    if (point)
        *point = origin + direction * along;
    return true;
}

} // namespace velmora::math
