#include "cluster/mechanical/RestingHang.h"

#include "core/math/Tolerance.h"

#include <cmath>
#include <utility>

namespace velmora::mechanical {

namespace {

using Vec = math::Vector3T<double>;

constexpr double pi = 3.14159265358979323846;
// A solved roll this close to the current one changes nothing: rounding alone never moves a
// stack that already rests.
constexpr double unchangedRoll = 1e-12;
// Of the centre's distance from a line, the part by which it must hang below the line to rest.
constexpr double levelWithLine = 1e-12;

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
    // Already at rest: nothing to turn (and no rounding to add). Level with the anchor across the
    // stack is not enough: turned over, the centre would hang above it.
    const Vec now = rolled(d, currentRoll);
    if (math::almostZero(now.y) && now.z < 0.0)
        return currentRoll;
    if (math::almostZero(d.y) && math::almostZero(d.z))
        return std::nullopt;
    return keepIfUnchanged(std::atan2(-d.y, -d.z), currentRoll);
}

// From the line through two anchors, u from the first to the second, at a fixed pitch: the centre
// of gravity lies in the vertical plane through the line when the turned normal d x u of the plane
// through line and centre is horizontal. With m = d x u that is
// m.y sin(roll) + m.z cos(roll) = m.x tan(pitch), two rolls. The stack rests at one of them only
// when its centre hangs below the line, square to it (above the line it swings over), and with its
// up axis up: turning about the line through its pick points never brings one row below the
// other, so a rest that turns the stack over is none. Of the rests left, the one nearest roll 0.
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
    const double along = d.dot(u) / u.dot(u);
    const Vec across = d - u * along;
    // A centre this little below the line, against its distance from it, is level with the line:
    // rounding alone never makes a rest of a balance on the line.
    const double level = levelWithLine * std::sqrt(across.lengthSquared());
    std::optional<double> rest;
    for (const double roll : candidates)
    {
        const bool below = tiltedHeight(across, roll, pitch) < -level;
        const bool upright = std::cos(roll) * std::cos(pitch) > 0.0;
        if (below && upright && (!rest || std::fabs(roll) < std::fabs(*rest)))
            rest = roll;
    }
    if (!rest)
        return std::nullopt;
    return keepIfUnchanged(*rest, currentRoll);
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

namespace {

// The centre's offset (x, z) from the row, the stack turned by roll and not yet pitched: from the
// row's point level with the centre across the stack. The row turns the stack about itself, so
// only the offset in the plane through it counts.
std::pair<double, double> offsetFromRow(const Vec& centreOfGravity, const std::vector<Vec>& row, double roll)
{
    const Vec a = rolled(centreOfGravity - row.front(), roll);
    if (row.size() > 1)
    {
        const Vec b = rolled(row.back() - row.front(), roll);
        if (b.y != 0.0 && std::isfinite(b.y))
        {
            const double t = a.y / b.y;
            return { a.x - t * b.x, a.z - t * b.z };
        }
    }
    return { a.x, a.z };
}

} // namespace

double hangingPitch(const Vec& centreOfGravity, const std::vector<Vec>& row, double roll)
{
    if (row.empty())
        return 0.0;
    const auto [x, z] = offsetFromRow(centreOfGravity, row, roll);
    if (x == 0.0 || z == 0.0)
        return 0.0;
    return std::atan(-x / z);
}

bool pointsDown(const Vec& up, double roll, double pitch)
{
    return tiltedHeight(up, roll, pitch) < 0.0;
}

bool hangsAboveRow(const Vec& centreOfGravity, const std::vector<Vec>& row, double roll)
{
    // Pitched about the row by less than a right angle either way, the centre keeps the side of the
    // row that its offset has now.
    return !row.empty() && offsetFromRow(centreOfGravity, row, roll).second > 0.0;
}

} // namespace velmora::mechanical
