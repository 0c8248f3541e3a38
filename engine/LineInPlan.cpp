#include "engine/LineInPlan.h"

#include <cmath>

namespace velmora::simulation {

namespace {

constexpr double slopeTolerance = 0.01;

double slope(const FieldPoint& from, const FieldPoint& to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    return dx == 0.0 || dy == 0.0 ? 0.0 : dy / dx;
}

} // namespace

bool liesOnLineInPlan(const FieldPoints& points)
{
    if (points.size() == 2)
        return true;
    if (points.size() < 2)
        return false;
    const FieldPoint& first = points.front();
    const double reference = slope(first, points.back());
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        // A NaN coordinate gives a NaN difference, which is not more than the tolerance.
        if (std::fabs(slope(first, points[i]) - reference) > slopeTolerance)
            return false;
    return true;
}

} // namespace velmora::simulation
