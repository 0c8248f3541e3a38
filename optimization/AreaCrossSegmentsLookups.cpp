// The lookups of a finished list: by a line through a point, by a point, by arc length.

#include "optimization/AreaCrossSegments.h"

#include "core/math/Tolerance.h"
#include "optimization/Interpolation.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::optimization {

namespace {

using math::almostEqual;
using math::almostZero;

// How far the height window of findWhichSegment reaches past each of the segment's two heights,
// as a share of that height's own magnitude.
constexpr double heightWindow = 0.05;
// Largest difference of the ratios along x and along z of a point on a sloped segment.
constexpr double ratioAgreement = 0.05;

bool degenerate(const AreaCrossSegment& segment)
{
    return nearlyEqual(segment.startXZ, segment.endXZ);
}

// (numerator / denominator), 0 when either is exactly 0.
double guardedRatio(double numerator, double denominator)
{
    return (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
}

enum class LineKind
{
    upright,
    level,
    sloped,
};

// Whether h lies between a and b, whichever of them is the higher.
bool between(double h, double a, double b)
{
    return std::min(a, b) <= h && h <= std::max(a, b);
}

// Whether h lies in the segment's heights, each end widened outward by a share of its own
// magnitude: segments are ordered by x, so a floor falling away from the cluster ends lower than
// it starts, and below height 0 widening means moving away from 0 on both sides. For a segment
// that rises at positive heights this is 0.95 times its start height up to 1.05 times its end
// height.
bool withinHeightWindow(double h, double sz, double ez)
{
    const double low = std::min(sz, ez);
    const double high = std::max(sz, ez);
    return low - heightWindow * std::fabs(low) <= h && h <= high + heightWindow * std::fabs(high);
}

// The ratio along the segment at which the line crosses it, or NaN when it does not.
double crossingRatio(const AreaCrossSegment& segment, LineKind kind, PointXZ direction, PointXZ origin)
{
    const double sx = segment.startXZ.x, sz = segment.startXZ.z, ex = segment.endXZ.x, ez = segment.endXZ.z;
    const double missed = std::nan("");
    switch (kind)
    {
    case LineKind::upright:
        return (sx <= origin.x && origin.x <= ex) ? 1.0 - guardedRatio(ex - origin.x, ex - sx) : missed;
    case LineKind::level:
        return between(origin.z, sz, ez) ? 1.0 - guardedRatio(ez - origin.z, ez - sz) : missed;
    case LineKind::sloped:
        break;
    }
    const auto heightAt = [&](double x) { return origin.z + guardedRatio(x - origin.x, direction.x) * direction.z; };
    const double r0 = heightAt(sx) - sz;
    const double r1 = heightAt(ex) - ez;
    if (almostZero(r0))
        return 0.0;
    if (almostZero(r1))
        return 1.0;
    if ((r0 < 0.0) != (r1 < 0.0))
        return 1.0 - ((std::fabs(r1) - std::fabs(r0)) / (std::fabs(r0) + std::fabs(r1)) + 1.0) * 0.5;
    return missed;
}

bool holdsPoint(const AreaCrossSegment& segment, PointXZ p)
{
    const double sx = segment.startXZ.x, sz = segment.startXZ.z, ex = segment.endXZ.x, ez = segment.endXZ.z;
    if (nearlyEqual(p, segment.startXZ) || nearlyEqual(p, segment.endXZ))
        return true;
    const bool inX = sx <= p.x && p.x <= ex;
    if (inX && almostEqual(sz, ez) && almostEqual(p.z, sz))
        return true;
    const bool inHeights = withinHeightWindow(p.z, sz, ez);
    if (almostEqual(sx, ex) && almostEqual(p.x, sx) && inHeights)
        return true;
    if (!inX || !inHeights)
        return false;
    const double rx = guardedRatio(p.x - sx, ex - sx);
    const double rz = guardedRatio(p.z - sz, ez - sz);
    return std::fabs(rx - rz) < ratioAgreement;
}

} // namespace

std::optional<TrimPoint> AreaCrossSegments::findIntersection(PointXZ direction, PointXZ origin) const
{
    std::lock_guard<const Lock> guard(lock);
    // The tolerance tests let a NaN pass as zero.
    if (std::isnan(origin.x) || std::isnan(origin.z) || std::isnan(direction.x) || std::isnan(direction.z))
        return std::nullopt;
    if (!almostEqual(std::sqrt(direction.x * direction.x + direction.z * direction.z), 1.0) || segments.empty())
        return std::nullopt;
    const LineKind kind = almostZero(direction.x)   ? LineKind::upright
                          : almostZero(direction.z) ? LineKind::level
                                                    : LineKind::sloped;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const AreaCrossSegment& segment = segments[i];
        if (degenerate(segment))
            continue;
        const double r = crossingRatio(segment, kind, direction, origin);
        if (std::isnan(r))
            continue;
        TrimPoint hit;
        hit.xz = lerp(segment.startXZ, segment.endXZ, r);
        hit.xyz = segment.start + (segment.end - segment.start) * r;
        hit.s = lerp(segment.sStart, segment.sEnd, r);
        hit.group = 0;
        hit.surfaceType = segment.surfaceType;
        hit.surfaceUid = segment.surfaceUid;
        hit.segmentIndex = i;
        hit.ratio = r;
        return hit;
    }
    return std::nullopt;
}

int64_t AreaCrossSegments::findWhichSegment(PointXZ point) const
{
    std::lock_guard<const Lock> guard(lock);
    if (std::isnan(point.x) || std::isnan(point.z))
        return -1;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (holdsPoint(segments[i], point))
            return static_cast<int64_t>(i);
    return -1;
}

AimPoint AreaCrossSegments::getAimpoint(double s) const
{
    std::lock_guard<const Lock> guard(lock);
    if (std::isnan(s))
        return {};
    for (const AreaCrossSegment& segment : segments)
    {
        if (!(almostEqual(s, segment.sStart) || almostEqual(s, segment.sEnd) || (segment.sStart < s && s < segment.sEnd)))
            continue;
        const double t = guardedRatio(s - segment.sStart, std::fabs(segment.sEnd - segment.sStart));
        AimPoint point;
        point.xz = lerp(segment.startXZ, segment.endXZ, t);
        point.xyz = segment.start + (segment.end - segment.start) * t;
        point.s = s;
        point.group = segment.group;
        point.surfaceType = segment.surfaceType;
        point.surfaceUid = segment.surfaceUid;
        return point;
    }
    return {};
}

} // namespace velmora::optimization
