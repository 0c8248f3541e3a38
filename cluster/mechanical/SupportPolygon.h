#pragma once

#include "core/math/Vector3T.h"

#include <vector>

// The supports of a flown stack seen in plan: the convex hull of its active pick points on the
// floor (x, y; z is ignored), inside which chains that only pull can hold its centre of gravity.

namespace velmora::mechanical {

// How far (metres) a centre of gravity may lie beyond its supports' hull in plan and still count
// as held by them: the rounding of a stack turned by its roll and pitch, far below any hang a
// rigger can set.
constexpr double supportMargin = 1e-6;

// The point of the convex hull of the supports, in plan, nearest to p: p itself when it lies
// within. The hull of one point is the point, of points on one line their segment. The supports
// must not be empty.
math::Vector3T<double> nearestInSupport(std::vector<math::Vector3T<double>> supports, const math::Vector3T<double>& p);

// Whether p lies within supportMargin of the hull of the supports in plan; false when there are
// no supports or p or a support is not finite.
bool withinSupport(const std::vector<math::Vector3T<double>>& supports, const math::Vector3T<double>& p);

} // namespace velmora::mechanical
