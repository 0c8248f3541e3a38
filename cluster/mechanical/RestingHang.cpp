#include "cluster/mechanical/RestingHang.h"

#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora::mechanical {

namespace {

using Vec = math::Vector3T<double>;

constexpr double pi = 3.14159265358979323846;
// A solved roll this close to the current one changes nothing: rounding alone never moves a
// stack that already rests.
constexpr double unchangedRoll = 1e-12;

// (y, z) of v turned by Rx(angle).
Vec rolled(const Vec& v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return { v.x, v.y * c - v.z * s, v.y * s + v.z * c };
}

// z of v turned by Ry(pitch) · Rx(roll).
double tiltedHeight(const Vec& v, double roll, double pitch)
{
    const Vec r = rolled(v, roll);
    return -r.x * std::sin(pitch) + r.z * std::cos(pitch);
}

double wrapped(double angle)
{
    return std::remainder(angle, 2.0 * pi);
}

bool finite(const Vec& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double keepIfUnchanged(double roll, double currentRoll)
{
    return std::fabs(wrapped(roll - currentRoll)) <= unchangedRoll ? currentRoll : roll;
}

// From one anchor: the roll that turns the centre's (y, z) offset straight down, (0, -length).
std::optional<double> rollBelowPoint(const Vec& d, double currentRoll)
{
    // Already at rest: nothing to turn (and no rounding to add).
    if (math::almostZero(rolled(d, currentRoll).y))
        return currentRoll;
    if (math::almostZero(d.y) && math::almostZero(d.z))
        return std::nullopt;
    return keepIfUnchanged(std::atan2(-d.y, -d.z), currentRoll);
}

// From the line through two anchors, u from the first to the second, at a fixed pitch: the centre
// of gravity lies in the vertical plane through the line when the turned normal d x u of the plane
// through line and centre is horizontal. With m = d x u that is
// m.y sin(roll) + m.z cos(roll) = m.x tan(pitch), two rolls of which one hangs the centre below.
std::optional<double> rollBelowLine(const Vec& d, const Vec& u, double pitch, double currentRoll)
{
    const Vec m = d.cross(u);
    const double amplitude = std::hypot(m.y, m.z);
    if (amplitude == 0.0 || !std::isfinite(amplitude))
        return std::nullopt;
    const double sine = m.x * std::tan(pitch) / amplitude;
    if (!(std::fabs(sine) <= 1.0))
        return std::nullopt;
    const double phase = std::atan2(m.z, m.y);
    const double base = std::asin(sine);
    const double candidates[2] = { wrapped(base - phase), wrapped(pi - base - phase) };
    // Of the two, the stack rests where its centre hangs lower across the line: below a line that
    // runs level, and upright, not turned over, beside a steep one (a grid point and a pullback
    // point far below it).
    const double along = d.dot(u) / u.dot(u);
    const Vec across = d - u * along;
    const double heights[2] = { tiltedHeight(across, candidates[0], pitch), tiltedHeight(across, candidates[1], pitch) };
    if (!std::isfinite(heights[0]) || !std::isfinite(heights[1]))
        return std::nullopt;
    return keepIfUnchanged(heights[1] < heights[0] ? candidates[1] : candidates[0], currentRoll);
}

} // namespace

std::vector<Vec> pickPointLocations(const std::map<uint64_t, std::vector<ForcePoint>>& points)
{
    std::vector<Vec> locations;
    for (const auto& [uid, list] : points)
        for (const auto& point : list)
            locations.push_back(point.location);
    return locations;
}

bool inOneRow(const Vec& a, const Vec& b)
{
    return std::fabs(a.x - b.x) <= sameRowTolerance && std::fabs(a.z - b.z) <= sameRowTolerance;
}

std::vector<std::vector<std::size_t>> pickPointRows(const std::vector<Vec>& points)
{
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        bool placed = false;
        for (auto& row : rows)
            if (inOneRow(points[row.front()], points[k]))
            {
                row.push_back(k);
                placed = true;
                break;
            }
        if (!placed)
            rows.push_back({ k });
    }
    return rows;
}

Vec rowCentre(const std::vector<Vec>& points, const std::vector<std::size_t>& row)
{
    Vec sum;
    for (const std::size_t k : row)
        sum += points[k];
    return sum * (1.0 / static_cast<double>(row.size()));
}

std::optional<double> restingRoll(const Vec& centreOfGravity, const std::vector<Vec>& anchors, double pitch,
                                  double currentRoll)
{
    if (anchors.empty() || !finite(centreOfGravity) || !std::isfinite(pitch) || !std::isfinite(currentRoll))
        return std::nullopt;
    const Vec d = centreOfGravity - anchors.front();
    const Vec u = anchors.back() - anchors.front();
    if (!finite(d) || !finite(u))
        return std::nullopt;
    // Anchors that coincide are one point.
    if (anchors.size() == 1 || math::almostZero(u.lengthSquared()))
        return rollBelowPoint(d, currentRoll);
    return rollBelowLine(d, u, pitch, currentRoll);
}

double hangingPitch(const Vec& centreOfGravity, const std::vector<Vec>& row, double roll)
{
    if (row.empty())
        return 0.0;
    const Vec a = rolled(centreOfGravity - row.front(), roll);
    double x = a.x;
    double z = a.z;
    if (row.size() > 1)
    {
        // Slide along the row to the point level with the centre across the stack: the row turns
        // the stack about itself, so only the offset in the plane through it counts.
        const Vec b = rolled(row.back() - row.front(), roll);
        if (b.y != 0.0 && std::isfinite(b.y))
        {
            const double t = a.y / b.y;
            x = a.x - t * b.x;
            z = a.z - t * b.z;
        }
    }
    if (x == 0.0 || z == 0.0)
        return 0.0;
    return std::atan(-x / z);
}

} // namespace velmora::mechanical
