#pragma once

#include "core/math/Vector3T.h"

namespace velmora::math {

// Whether the ray from origin along direction meets the triangle (a, b, c), its edges included,
// at a distance of at least 1e-6 (in units of the direction's length). On a hit, distance and
// point receive the distance and the intersection point; on a hit closer than 1e-6 they receive
// 0 and (0, 0, 0); a ray parallel to the triangle's plane, or one that misses, leaves them as
// they are. Both may be null.
bool RayIntersectsTriangle(const Vector3T<double>& origin, const Vector3T<double>& direction,
                           const Vector3T<double>& a, const Vector3T<double>& b, const Vector3T<double>& c,
                           Vector3T<double>* point, double* distance);

} // namespace velmora::math
