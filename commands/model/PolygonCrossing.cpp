#include "commands/model/PolygonCrossing.h"

#include "core/math/Segment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace velmora::commands::model {

namespace {

using Vec = math::Vector3T<double>;

// Corners this close count as the same point where edges meet.
constexpr double vertexTolerance = 1e-6;
constexpr double intersectTolerance = 1e-13;

double distance(const Vec& a, const Vec& b)
{
    return std::sqrt((a - b).lengthSquared());
}

double component(const Vec& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Edge k of the boundary: k = 1 ... n - 1 runs from corner k to corner k - 1, k = n is the
// closing edge from corner 0 to the last corner.
math::Segment edge(const std::vector<Vec>& world, std::size_t k)
{
    const std::size_t n = world.size();
    return k < n ? math::Segment(world[k], world[k - 1]) : math::Segment(world[0], world[n - 1]);
}

// The test of one pair, later > earlier, as the boundary walk states it.
bool pairCrosses(const std::vector<Vec>& world, std::size_t later, std::size_t earlier)
{
    const std::size_t n = world.size();
    const math::Segment a = edge(world, later);
    const math::Segment b = edge(world, earlier);
    Vec onA;
    Vec onB;
    if (!a.intersect(b, onA, true, intersectTolerance) || !b.intersect(a, onB, true, intersectTolerance))
        return false;
    if (later < n)
        // Meeting the previous edge at the shared corner is what edges do.
        return distance(onA, world[later - 1]) >= vertexTolerance;
    const Vec& last = world[n - 1];
    const bool atLast = distance(onA, last) < vertexTolerance && distance(onB, last) < vertexTolerance;
    const bool atFirst = distance(onA, world[0]) < vertexTolerance && distance(onB, world[0]) < vertexTolerance;
    return !atLast && !atFirst;
}

// How far apart two edges can be when the pair test still reports a meeting. The test accepts
// |w . (u x v)| < 1e-13 with |u x v| >= 7.45e-8 (smaller counts as parallel), so the lines lie
// within 1.35e-6 of each other, and each meeting point within a parameter slack of its segment.
// Rounding of the cross and dot products adds up to about 2 eps |w| |u| |v| / |u x v| with
// |w| <= extent and |u|, |v| <= longest edge. Four times all of it, plus an absolute floor.
double meetingMargin(double extent, double longestEdge)
{
    constexpr double eps = 2.220446049250313e-16;
    constexpr double minCross = 7.45e-8;
    const double bound = 1.35e-6 + 2e-8 * longestEdge
                         + 2.0 * eps * extent * longestEdge * longestEdge / minCross + 4.0 * eps * extent;
    return 4.0 * bound + 1e-6;
}

struct Box
{
    std::array<double, 3> low;
    std::array<double, 3> high;
};

} // namespace

bool edgesCross(const std::vector<Vec>& world)
{
    const std::size_t n = world.size();
    if (n < 2)
        return false;

    std::array<double, 3> low{ world[0].x, world[0].y, world[0].z };
    std::array<double, 3> high = low;
    bool finite = true;
    for (const Vec& corner : world)
        for (int axis = 0; axis < 3; ++axis)
        {
            finite = finite && std::isfinite(component(corner, axis));
            low[axis] = std::min(low[axis], component(corner, axis));
            high[axis] = std::max(high[axis], component(corner, axis));
        }
    const Vec span(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    if (!finite || !std::isfinite(span.x) || !std::isfinite(span.y) || !std::isfinite(span.z))
    {
        // Boxes of such corners cannot be ordered: every pair is tested.
        for (std::size_t later = 2; later <= n; ++later)
            for (std::size_t earlier = 1; earlier < later; ++earlier)
                if (pairCrosses(world, later, earlier))
                    return true;
        return false;
    }
    const int sweepAxis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;

    // Edges 1 ... n; index 0 stays unused.
    std::vector<Box> boxes(n + 1);
    double longestEdge = 0.0;
    for (std::size_t k = 1; k <= n; ++k)
    {
        const math::Segment s = edge(world, k);
        longestEdge = std::max(longestEdge, distance(s.getStart(), s.getEnd()));
        for (int axis = 0; axis < 3; ++axis)
        {
            const double a = component(s.getStart(), axis);
            const double b = component(s.getEnd(), axis);
            boxes[k].low[axis] = std::min(a, b);
            boxes[k].high[axis] = std::max(a, b);
        }
    }
    const double margin = meetingMargin(std::sqrt(span.lengthSquared()), longestEdge);
    for (std::size_t k = 1; k <= n; ++k)
        for (int axis = 0; axis < 3; ++axis)
        {
            boxes[k].low[axis] -= margin / 2;
            boxes[k].high[axis] += margin / 2;
        }

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{ 1 });
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return boxes[a].low[sweepAxis] < boxes[b].low[sweepAxis];
    });

    const int other1 = (sweepAxis + 1) % 3;
    const int other2 = (sweepAxis + 2) % 3;
    std::vector<std::size_t> active;
    for (const std::size_t k : order)
    {
        const Box& box = boxes[k];
        const double position = box.low[sweepAxis];
        std::size_t kept = 0;
        for (const std::size_t j : active)
        {
            const Box& other = boxes[j];
            if (other.high[sweepAxis] < position)
                continue; // passed: no later edge starts before this one ends
            active[kept++] = j;
            if (other.high[other1] < box.low[other1] || box.high[other1] < other.low[other1]
                || other.high[other2] < box.low[other2] || box.high[other2] < other.low[other2])
                continue;
            if (pairCrosses(world, std::max(k, j), std::min(k, j)))
                return true;
        }
        active.resize(kept);
        active.push_back(k);
    }
    return false;
}

std::vector<Vec> planeCoordinates(const std::vector<Vec>& world, const Vec& normal)
{
    // The first axis is perpendicular to the normal and to the coordinate axis the normal leans
    // on least, so that the two never come close to parallel.
    const double ax = std::fabs(normal.x);
    const double ay = std::fabs(normal.y);
    const double az = std::fabs(normal.z);
    const Vec least = ax <= ay && ax <= az ? Vec(1, 0, 0) : ay <= az ? Vec(0, 1, 0) : Vec(0, 0, 1);
    const Vec first = normal.cross(least).normalized();
    const Vec second = normal.cross(first);

    std::vector<Vec> out;
    if (world.empty())
        return out;
    out.reserve(world.size());
    // Measured from a corner, the coordinates round with the outline's size, not its distance
    // from the origin.
    const Vec& origin = world[0];
    for (const Vec& corner : world)
    {
        const Vec d = corner - origin;
        out.emplace_back(first.dot(d), second.dot(d), 0.0);
    }
    return out;
}

} // namespace velmora::commands::model
