#include "optimization/CoverageAreas.h"

#include "core/math/Tolerance.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/Interpolation.h"
#include "optimization/TrimPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace velmora::optimization {

namespace {

// Pieces of this kind, or with this bit of the kind, are not audience to cover.
constexpr int32_t ignoredSurfaceType = 0;
constexpr int32_t ignoredSurfaceBit = 4;

bool isCoveredKind(const AreaCrossSegment& segment)
{
    return segment.surfaceType != ignoredSurfaceType && (segment.surfaceType & ignoredSurfaceBit) == 0;
}

double limitFractionOrZero(double numerator, double denominator)
{
    return (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
}

bool isUprightPiece(const AreaCrossSegment& segment)
{
    return math::almostEqual(segment.startXZ.x, segment.endXZ.x);
}

// How far along the segment p lies. By x, except on an isUprightPiece piece (a riser, an isUprightPiece
// bridge), whose x extent would make it infinite or undefined: there by height, held within the
// piece, since a point is found on an isUprightPiece piece a little beyond its ends.
double fractionAlongPiece(const AreaCrossSegment& segment, PointXZ p)
{
    if (!isUprightPiece(segment))
        return limitFractionOrZero(p.x - segment.startXZ.x, segment.endXZ.x - segment.startXZ.x);
    return std::clamp(limitFractionOrZero(p.z - segment.startXZ.z, segment.endXZ.z - segment.startXZ.z), 0.0, 1.0);
}

// Whether a point off a non-empty line lies nearer its start than its end; a tie goes to the end.
bool nearerToStart(const AreaCrossSegments& line, PointXZ p)
{
    const AreaCrossSegment& first = line.segments.front();
    const AreaCrossSegment& last = line.segments.back();
    return std::hypot(p.x - last.endXZ.x, p.z - last.endXZ.z) > std::hypot(p.x - first.startXZ.x, p.z - first.startXZ.z);
}

// A limit that lies on no segment and so sets none.
constexpr double noLimit = std::numeric_limits<double>::lowest();

double segmentLength3D(const AreaCrossSegment& segment)
{
    const math::Vector3T<double> d = segment.end - segment.start;
    const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
    return math::almostZero(squared) ? 0.0 : std::sqrt(squared);
}

} // namespace

void CoverageAreas::setCrossSegments(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                                     Orientation orientation, PointXZ from, PointXZ to)
{
    setLine(std::move(crossSegments), position, orientation, { from, to }, false);
}

void CoverageAreas::setCrossSegments(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                                     Orientation orientation, const std::vector<PointXZ>& targets)
{
    setLine(std::move(crossSegments), position, orientation, targets, true);
}

void CoverageAreas::setLine(std::shared_ptr<AreaCrossSegments> crossSegments, math::Vector3T<double> position,
                            Orientation orientation, const std::vector<PointXZ>& limits, bool outermost)
{
    std::lock_guard<const Lock> guard(lock);
    fromPoint = limits.empty() ? PointXZ{} : limits.front();
    toPoint = limits.empty() ? PointXZ{} : limits.back();
    clusterPosition = position;
    clusterOrientation = orientation;
    segments = crossSegments;
    if (!crossSegments)
        return;
    std::lock_guard<const Lock> listGuard(crossSegments->lock);
    if (crossSegments->segments.empty())
        return;
    processLine(*crossSegments);
    if (limits.empty())
    {
        limitLine(*crossSegments, { noLimit, noLimit }, { -noLimit, -noLimit });
        return;
    }
    if (!outermost)
    {
        limitLine(*crossSegments, fromPoint, toPoint);
        return;
    }
    // The nearest and the farthest target along the line about to be cut, every kind of piece
    // counted: a target standing on a piece that is then dropped still limits the stretch where it
    // stands. Of two targets at one place the first is the nearer, the last the farther.
    std::size_t nearest = 0;
    std::size_t farthest = 0;
    LinePlace nearestPlace = placeOnLine(*crossSegments, limits[0]);
    LinePlace farthestPlace = nearestPlace;
    for (std::size_t i = 1; i < limits.size(); ++i)
    {
        const LinePlace place = placeOnLine(*crossSegments, limits[i]);
        if (place < nearestPlace)
        {
            nearest = i;
            nearestPlace = place;
        }
        if (!(place < farthestPlace))
        {
            farthest = i;
            farthestPlace = place;
        }
    }
    fromPoint = limits[nearest];
    toPoint = limits[farthest];
    limitLine(*crossSegments, fromPoint, toPoint);
}

void CoverageAreas::processLine(AreaCrossSegments& line) const
{
    line.generateGroups();
    line.origin = { 0.0, clusterPosition.z };
    line.processGroups();
}

CoverageAreas::LinePlace CoverageAreas::placeOnLine(const AreaCrossSegments& line, PointXZ p)
{
    const int64_t index = line.findWhichSegment(p);
    if (index >= 0)
    {
        const auto position = static_cast<std::size_t>(index);
        return { index, fractionAlongPiece(line.segments[position], p) };
    }
    return nearerToStart(line, p) ? LinePlace{ -1, 0.0 }
                                  : LinePlace{ static_cast<int64_t>(line.segments.size()), 0.0 };
}

void CoverageAreas::limitLine(const AreaCrossSegments& line, PointXZ from, PointXZ to)
{
    int64_t lower = line.findWhichSegment(from);
    int64_t upper = line.findWhichSegment(to);
    // Limits given far end first name the same stretch as near end first.
    if (lower != -1 && upper != -1)
    {
        const auto lowerPiece = static_cast<std::size_t>(lower);
        if (lower > upper ||
            (lower == upper && fractionAlongPiece(line.segments[lowerPiece], from) >
                                   fractionAlongPiece(line.segments[lowerPiece], to)))
        {
            std::swap(lower, upper);
            std::swap(from, to);
        }
    }
    bool clipAtLower = true;
    bool clipAtUpper = true;
    // Limits at one point of a segment leave nothing between them. The stretch then runs from the
    // point to the end of its segment, or, for a point at that end, from the segment's start to it.
    if (lower != -1 && lower == upper)
    {
        AreaCrossSegment between(line.segments[static_cast<std::size_t>(lower)]);
        between.clipAtInterpRatio(fractionAlongPiece(between, from), true);
        AreaCrossSegment onward(between);
        between.clipAtInterpRatio(fractionAlongPiece(between, to), false);
        if (nearlyEqual(between.startXZ, between.endXZ))
        {
            if (nearlyEqual(onward.startXZ, onward.endXZ))
                clipAtLower = false;
            else
                clipAtUpper = false;
        }
    }
    auto kept = std::make_shared<AreaCrossSegments>();
    for (std::size_t t = 0; t < line.segments.size(); ++t)
    {
        const auto index = static_cast<int64_t>(t);
        AreaCrossSegment copy(line.segments[t]);
        // A segment holding both limits keeps the part between them; the far limit's fraction is
        // taken on what the near one left.
        if (index == lower && clipAtLower)
            copy.clipAtInterpRatio(fractionAlongPiece(copy, from), true);
        if (index == upper && clipAtUpper)
            copy.clipAtInterpRatio(fractionAlongPiece(copy, to), false);
        if ((lower == -1 || index >= lower) && (upper == -1 || index <= upper) && isCoveredKind(copy))
            kept->segments.push_back(copy);
    }
    totalLength = 0.0;
    for (AreaCrossSegment& segment : kept->segments)
    {
        segment.sStart = totalLength;
        totalLength += segmentLength3D(segment);
        segment.sEnd = totalLength;
    }
    segments = kept;
}

void CoverageAreas::endAt(const TrimPoint& hit)
{
    std::lock_guard<const Lock> guard(lock);
    if (segments)
    {
        std::lock_guard<const Lock> listGuard(segments->lock);
        while (segments->segments.size() > 1)
        {
            AreaCrossSegment& last = segments->segments.back();
            if (last.sStart > hit.s)
            {
                totalLength -= last.sEnd - last.sStart;
                segments->erase(segments->segments.end() - 1);
                continue;
            }
            last.end = hit.xyz;
            last.endXZ = hit.xz;
            totalLength -= last.sEnd - hit.s;
            last.sEnd = hit.s;
            break;
        }
    }
    toPoint = hit.xz;
}

double CoverageAreas::xz2s(PointXZ p) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!segments)
        return std::nan("");
    std::lock_guard<const Lock> listGuard(segments->lock);
    const int64_t index = segments->findWhichSegment(p);
    if (index < 0)
        return std::nan("");
    const AreaCrossSegment& segment = segments->segments[static_cast<std::size_t>(index)];
    if (nearlyEqual(p, segment.startXZ))
        return segment.sStart;
    if (nearlyEqual(p, segment.endXZ))
        return segment.sEnd;
    return lerp(segment.sStart, segment.sEnd, fractionAlongPiece(segment, p));
}

double CoverageAreas::placeAlong(PointXZ p) const
{
    std::lock_guard<const Lock> guard(lock);
    const double s = xz2s(p);
    if (!std::isnan(s) || !segments)
        return s;
    std::lock_guard<const Lock> listGuard(segments->lock);
    if (segments->segments.empty())
        return s;
    return nearerToStart(*segments, p) ? 0.0 : segments->segments.back().sEnd;
}

std::shared_ptr<AreaCrossSegments> CoverageAreas::getSegments() const
{
    std::lock_guard<const Lock> guard(lock);
    return segments;
}

double CoverageAreas::getTotalLength() const
{
    std::lock_guard<const Lock> guard(lock);
    return totalLength;
}

} // namespace velmora::optimization
