#pragma once

// An independent check of where a hung stack rests: the stack turned as the cluster turns it, and
// the rests on a line found by scanning the roll rather than by the closed form the cluster uses.
// Header-only, so that the rigging tests and the end-to-end tests share it without a library.

#include "core/math/Vector3T.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::hangcheck {

using Vec = math::Vector3T<double>;

// v turned as a cluster turns its stack, by Rx(roll) first and then Ry(pitch) (radians).
inline Vec turned(const Vec& v, double roll, double pitch)
{
    const Vec r{ v.x, v.y * std::cos(roll) - v.z * std::sin(roll), v.y * std::sin(roll) + v.z * std::cos(roll) };
    return { r.x * std::cos(pitch) + r.z * std::sin(pitch), r.y, -r.x * std::sin(pitch) + r.z * std::cos(pitch) };
}

// Horizontal distance of c from the vertical plane through the line a-b.
inline double offVerticalPlane(const Vec& c, const Vec& a, const Vec& b)
{
    const double ux = b.x - a.x;
    const double uy = b.y - a.y;
    return std::fabs(ux * (c.y - a.y) - uy * (c.x - a.x)) / std::hypot(ux, uy);
}

// The indices of the two points farthest apart in plan, the first such pair in the order of the
// points; the first point twice when they all stand at one place. The points must not be empty.
inline std::pair<std::size_t, std::size_t> farthestApartInPlan(const std::vector<Vec>& points)
{
    std::size_t a = 0;
    std::size_t b = 0;
    double farthest = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = 0; j < points.size(); ++j)
        {
            const double distance = std::hypot(points[i].x - points[j].x, points[i].y - points[j].y);
            if (distance > farthest)
            {
                a = i;
                b = j;
                farthest = distance;
            }
        }
    return { a, b };
}

// Twice the signed area of the triangle o, a, b in plan.
inline double planArea(const Vec& o, const Vec& a, const Vec& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The statics of a body on vertical supports, as shares of its weight: they add up to 1 and leave
// no moment about the centre of gravity c in plan. One support takes the whole; two share by the
// lever along their line, c taken square onto it; three not on one line by the one solution, c's
// barycentric coordinates. A negative share is a support that would have to push. Empty where the
// supports fix no single solution.
inline std::vector<double> staticShares(const std::vector<Vec>& supports, const Vec& c)
{
    if (supports.size() == 1)
        return { 1.0 };
    if (supports.size() == 2)
    {
        const Vec& a = supports[0];
        const Vec& b = supports[1];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double squared = dx * dx + dy * dy;
        if (!(squared > 1e-12))
            return {};
        const double t = ((c.x - a.x) * dx + (c.y - a.y) * dy) / squared;
        return { 1.0 - t, t };
    }
    if (supports.size() == 3)
    {
        const Vec& a = supports[0];
        const Vec& b = supports[1];
        const Vec& d = supports[2];
        const double whole = planArea(a, b, d);
        if (!(std::fabs(whole) > 1e-6))
            return {};
        return { planArea(c, b, d) / whole, planArea(a, c, d) / whole, planArea(a, b, c) / whole };
    }
    return {};
}

// A row of supports taken as a rigid bar on supports of equal stiffness, from their positions along
// the row measured from the centre of gravity: parts linear in the position, adding up to 1 with
// no moment about the centre of gravity. A negative part is a support that would have to push.
inline std::vector<double> rigidBarShares(const std::vector<double>& along)
{
    const double n = static_cast<double>(along.size());
    double mean = 0.0;
    for (const double a : along)
        mean += a / n;
    double spread = 0.0;
    for (const double a : along)
        spread += (a - mean) * (a - mean);
    std::vector<double> shares;
    for (const double a : along)
        shares.push_back(1.0 / n - mean * (a - mean) / spread);
    return shares;
}

// The offset of c from the line a-b square to the line: a stack hung from the line swings about it
// until this offset points down, or stays over the top while it points up.
inline Vec offLine(const Vec& c, const Vec& a, const Vec& b)
{
    const Vec u = b - a;
    const Vec d = c - a;
    return d - u * (d.dot(u) / u.dot(u));
}

// Below the line square to it, by more than rounding of the offset.
inline bool belowLine(const Vec& c, const Vec& a, const Vec& b)
{
    const Vec off = offLine(c, a, b);
    return off.z < -1e-12 * std::sqrt(off.lengthSquared());
}

// The rolls strictly inside +-pi/2 (the stack upright) at which a stack pitched so rests on the
// line through a and b: its centre of gravity c in the vertical plane through the line, and below
// the line square to it. All three in the stack frame. Each change of side is narrowed by bisection.
inline std::vector<double> uprightRestsByScan(const Vec& c, const Vec& a, const Vec& b, double pitch)
{
    // Which side of the line's vertical plane the centre lies on, times the line's length in plan.
    const auto side = [&](double roll) {
        const Vec u = turned(b - a, roll, pitch);
        const Vec d = turned(c - a, roll, pitch);
        return u.x * d.y - u.y * d.x;
    };
    std::vector<double> rests;
    const double step = 1e-3;
    for (double from = -M_PI / 2 + step; from + 2 * step < M_PI / 2; from += step)
    {
        double low = from;
        double high = from + step;
        const bool lowNegative = side(low) < 0.0;
        if (lowNegative == (side(high) < 0.0))
            continue;
        for (int i = 0; i < 100; ++i)
        {
            const double middle = 0.5 * (low + high);
            ((side(middle) < 0.0) == lowNegative ? low : high) = middle;
        }
        const double roll = 0.5 * (low + high);
        if (belowLine(turned(c, roll, pitch), turned(a, roll, pitch), turned(b, roll, pitch)))
            rests.push_back(roll);
    }
    return rests;
}

// Of those rests, the one nearest roll 0; none when there is none.
inline std::optional<double> nearestUprightRest(const Vec& c, const Vec& a, const Vec& b, double pitch)
{
    std::optional<double> nearest;
    for (const double roll : uprightRestsByScan(c, a, b, pitch))
        if (!nearest || std::fabs(roll) < std::fabs(*nearest))
            nearest = roll;
    return nearest;
}

} // namespace velmora::hangcheck
