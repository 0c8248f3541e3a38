/*
 * Finds the point of the supports' convex hull, in plan, nearest a given point, and uses it to
 * decide whether that point is held. nearestInSupport sorts its own copy of the supports by x then
 * y and builds the hull in two monotone-chain passes. It returns the point itself when it lies
 * inside a hull of three or more corners, and otherwise the closest point over the hull's edges.
 * withinSupport turns empty or non-finite input into false before calling it, then compares the
 * distance with supportMargin.
 */
#include "cluster/mechanical/SupportPolygon.h"

#include <algorithm>
#include <cmath>

namespace velmora::mechanical {

namespace {

double crossInPlan(const math::Vector3T<double>& o, const math::Vector3T<double>& a, const math::Vector3T<double>& b)
{
    // Twice the signed area of triangle o, a, b in x and y, positive when b lies left of the way
    // from o to a: o=(0,0), a=(1,0), b=(0,1) gives 1, and b=(2,0) gives 0.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

math::Vector3T<double> nearestOnSegment(const math::Vector3T<double>& p, const math::Vector3T<double>& a,
                                        const math::Vector3T<double>& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    // Projection of p onto the segment, clamped to [0, 1] so the result stays between a and b; a
    // segment of zero length yields a.
    const double t = squared > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0) : 0.0;
    return { a.x + t * dx, a.y + t * dy, 0.0 };
}

bool finiteInPlan(const math::Vector3T<double>& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

math::Vector3T<double> nearestInSupport(std::vector<math::Vector3T<double>> supports, const math::Vector3T<double>& p)
{
    std::sort(supports.begin(), supports.end(), [](const auto& a, const auto& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Counter-clockwise, without points along an edge.
    std::vector<math::Vector3T<double>> hull;
    for (int pass = 0; pass < 2; ++pass)
    {
        const std::size_t start = hull.size();
        for (const auto& q : supports)
        {
            // Popping on zero as well as on a right turn drops points along an edge and keeps the
            // hull counter-clockwise.
            while (hull.size() >= start + 2 && crossInPlan(hull[hull.size() - 2], hull.back(), q) <= 0.0)
                hull.pop_back();
            hull.push_back(q);
        }
        // Each pass ends on the point the next pass starts from, so that repeated corner is
        // dropped.
        hull.pop_back();
        std::reverse(supports.begin(), supports.end());
    }
    // A single support is pushed and then popped in both passes, which leaves the hull empty.
    if (hull.empty())
        hull.push_back(supports.front());
    const math::Vector3T<double> plan{ p.x, p.y, 0.0 };
    if (hull.size() >= 3)
    {
        bool inside = true;
        for (std::size_t k = 0; k < hull.size() && inside; ++k)
            inside = crossInPlan(hull[k], hull[(k + 1) % hull.size()], plan) >= 0.0;
        if (inside)
            return plan;
    }
    math::Vector3T<double> nearest{ hull.front().x, hull.front().y, 0.0 };
    double best = std::hypot(plan.x - nearest.x, plan.y - nearest.y);
    // A segment has one edge, a polygon closes back to its first corner.
    const std::size_t edges = hull.size() >= 3 ? hull.size() : hull.size() - 1;
    for (std::size_t k = 0; k < edges; ++k)
    {
        const auto candidate = nearestOnSegment(plan, hull[k], hull[(k + 1) % hull.size()]);
        const double distance = std::hypot(plan.x - candidate.x, plan.y - candidate.y);
        if (distance < best)
        {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

bool withinSupport(const std::vector<math::Vector3T<double>>& supports, const math::Vector3T<double>& p)
{
    if (supports.empty() || !finiteInPlan(p) || !std::all_of(supports.begin(), supports.end(), finiteInPlan))
        return false;
    const auto nearest = nearestInSupport(supports, p);
    return std::hypot(p.x - nearest.x, p.y - nearest.y) <= supportMargin;
}

} // namespace velmora::mechanical
