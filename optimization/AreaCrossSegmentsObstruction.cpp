// Processing of a grouped list into the coverage line: what the cluster cannot see is cut away,
// the groups are ordered by bearing and bridged.

#include "optimization/AreaCrossSegments.h"

#include "core/logger/StandardErrorWriter.h"

#include "core/ScopedLockPair.h"
#include "core/math/Tolerance.h"
#include "optimization/AngleXZ.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora::optimization {

namespace {

using SegmentRun = AreaCrossSegments::Segments;

// Regrouped pieces go round again; a scene that keeps regrouping stops after this many rounds
// per segment of the grouped list (plus a margin for tiny lists).
constexpr std::size_t obstructionRoundsPerSegment = 16;
constexpr std::size_t obstructionRoundsMargin = 64;

bool holdsOneGroup(const SegmentRun& segments)
{
    if (segments.empty())
        return false;
    const uint64_t group = segments.front().group;
    return std::all_of(segments.begin(), segments.end(),
                       [group](const AreaCrossSegment& segment) { return segment.group == group; });
}

double bearingFrom(PointXZ origin, PointXZ p)
{
    return angleXZ({ p.x - origin.x, p.z - origin.z });
}

struct BearingRange
{
    double lo;
    double hi;
};

// The smallest and the largest bearing of the points of a chain (its first start and every end);
// both NaN when one is NaN.
BearingRange bearingRangeOf(PointXZ origin, const SegmentRun& segments)
{
    const double first = bearingFrom(origin, segments.front().startXZ);
    BearingRange range{ first, first };
    bool undefined = std::isnan(first);
    for (const AreaCrossSegment& segment : segments)
    {
        const double b = bearingFrom(origin, segment.endXZ);
        undefined = undefined || std::isnan(b);
        range.lo = std::min(range.lo, b);
        range.hi = std::max(range.hi, b);
    }
    if (undefined)
        range.lo = range.hi = std::nan("");
    return range;
}

BearingRange bearingRangeOfPiece(PointXZ origin, const AreaCrossSegment& piece)
{
    const double a = bearingFrom(origin, piece.startXZ);
    const double b = bearingFrom(origin, piece.endXZ);
    if (std::isnan(a) || std::isnan(b))
        return { std::nan(""), std::nan("") };
    return { std::min(a, b), std::max(a, b) };
}

// (numerator / denominator), 0 when either is exactly 0.
double slopeRatioOrZero(double numerator, double denominator)
{
    return (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
}

double slopeOf(PointXZ a, PointXZ b)
{
    return slopeRatioOrZero(b.z - a.z, b.x - a.x);
}

// x lies in the edge's abscissa span: x - a and x - b differ in sign, a zero counting as positive.
bool withinSpan(double x, double a, double b)
{
    return (x - a >= 0.0) != (x - b >= 0.0);
}

// Where the edges of two polylines cross, in the order of a's edges, then b's. Upright edges
// count with slope 0 and so never meet the span test.
std::vector<PointXZ> crossingsOf(const std::vector<PointXZ>& pa, const std::vector<PointXZ>& pb)
{
    std::vector<PointXZ> crossings;
    for (std::size_t i = 0; i + 1 < pa.size(); ++i)
        for (std::size_t j = 0; j + 1 < pb.size(); ++j)
        {
            const double mA = slopeOf(pa[i], pa[i + 1]);
            const double mB = slopeOf(pb[j], pb[j + 1]);
            if (math::almostEqual(mA, mB) && !(nearlyEqual(pa[i], pb[j]) && nearlyEqual(pa[i + 1], pb[j + 1])))
                continue;
            const double x = slopeRatioOrZero(pb[j].z - pa[i].z + mA * pa[i].x - mB * pb[j].x, mA - mB);
            if (withinSpan(x, pa[i].x, pa[i + 1].x) && withinSpan(x, pb[j].x, pb[j + 1].x))
                crossings.push_back({ x, pa[i].z + mA * (x - pa[i].x) });
        }
    return crossings;
}

PointXZ unitAtBearing(double bearing)
{
    return { std::cos(bearing), std::sin(bearing) };
}

double planeDistance(PointXZ a, PointXZ b)
{
    return std::hypot(b.x - a.x, b.z - a.z);
}

// Cuts away what the nearer list hides of the farther one over the bearings from lo to hi,
// sub-range by sub-range; true when a list was cut in two.
bool trimBetween(AreaCrossSegments& a, AreaCrossSegments& b, const std::vector<double>& bounds)
{
    bool cutInTwo = false;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
    {
        const PointXZ u = unitAtBearing((bounds[k] + bounds[k + 1]) * 0.5);
        const auto hitA = a.findIntersection(u, a.origin);
        const auto hitB = b.findIntersection(u, b.origin);
        if (!hitA || !hitB)
            continue;
        // On a tie a counts as hidden.
        AreaCrossSegments& hidden =
            planeDistance(a.origin, hitB->xz) <= planeDistance(a.origin, hitA->xz) ? a : b;
        const std::vector<math::Angle> range = hidden.groupAngles();
        if (range.size() != 2)
            continue;
        const bool startsHere = math::almostEqual(bounds[k], range[0]);
        const bool endsHere = math::almostEqual(bounds[k + 1], range[1]);
        if (startsHere && endsHere)
        {
            hidden.segments.clear();
            return cutInTwo;
        }
        std::optional<TrimPoint> before;
        std::optional<TrimPoint> after;
        if (!startsHere)
            before = hidden.findIntersection(unitAtBearing(bounds[k]), hidden.origin);
        if (!endsHere)
        {
            after = hidden.findIntersection(unitAtBearing(bounds[k + 1]), hidden.origin);
            if (after)
                after->keepAfter = true;
        }
        if (before && after)
        {
            AreaCrossSegments tail(hidden);
            hidden.trimGroup(*before);
            tail.trimGroup(*after);
            hidden.addSegments(tail);
            cutInTwo = true;
        }
        else if (before || after)
            hidden.trimGroup(before ? *before : *after);
    }
    return cutInTwo;
}

AreaCrossSegments emptyListSeenFrom(PointXZ origin)
{
    AreaCrossSegments list;
    list.origin = origin;
    return list;
}

// Trims the pieces of one group against each other: each piece, in order, against every later
// one from the last down. Pieces whose bearing ranges do not meet are left alone without a call,
// which changes nothing and keeps a long chain fast.
SegmentRun trimWithinGroup(PointXZ origin, SegmentRun pieces)
{
    std::vector<BearingRange> ranges;
    ranges.reserve(pieces.size());
    for (const AreaCrossSegment& piece : pieces)
        ranges.push_back(bearingRangeOfPiece(origin, piece));
    SegmentRun kept;
    kept.reserve(pieces.size());
    for (std::size_t head = 0; head < pieces.size(); ++head)
    {
        AreaCrossSegments first = emptyListSeenFrom(origin);
        first.segments.push_back(pieces[head]);
        BearingRange firstRange = ranges[head];
        for (std::size_t j = pieces.size() - 1; j > head && !first.segments.empty(); --j)
        {
            if (!(std::max(firstRange.lo, ranges[j].lo) <= std::min(firstRange.hi, ranges[j].hi)))
                continue;
            AreaCrossSegments other = emptyListSeenFrom(origin);
            other.segments.push_back(pieces[j]);
            AreaCrossSegments::trimForObstruction(first, other);
            if (other.segments.empty())
            {
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(j));
            }
            else
            {
                pieces[j] = other.segments.front();
                ranges[j] = bearingRangeOfPiece(origin, pieces[j]);
            }
            if (!first.segments.empty())
                firstRange = bearingRangeOf(origin, first.segments);
        }
        kept.insert(kept.end(), first.segments.begin(), first.segments.end());
    }
    return kept;
}

// The segments of each group, all runs of it together, by ascending group number.
std::map<uint64_t, SegmentRun> splitByGroup(const SegmentRun& segments)
{
    std::map<uint64_t, SegmentRun> groups;
    for (const AreaCrossSegment& segment : segments)
        groups[segment.group].push_back(segment);
    return groups;
}

// A group waiting for its round, with its bearing range.
struct PendingGroup
{
    SegmentRun segments;
    BearingRange range;
};

// Each group of the segments, by ascending number, with its range.
void addPending(std::map<uint64_t, PendingGroup>& pending, PointXZ origin, const SegmentRun& segments)
{
    for (auto& entry : splitByGroup(segments))
    {
        const BearingRange range = bearingRangeOf(origin, entry.second);
        pending[entry.first] = { std::move(entry.second), range };
    }
}

// Obstruction between groups, then within each group, one group a round by ascending number. A
// group that trimming regrouped comes back under its new, higher numbers and is processed again.
// Groups whose bearing ranges do not meet are left alone without a call, which would change
// nothing.
void removeObstructions(AreaCrossSegments& list)
{
    const std::size_t roundLimit = obstructionRoundsPerSegment * list.segments.size() + obstructionRoundsMargin;
    std::map<uint64_t, PendingGroup> pending;
    addPending(pending, list.origin, list.segments);
    SegmentRun result;
    result.reserve(list.segments.size());
    std::size_t rounds = 0;
    while (!pending.empty())
    {
        if (++rounds > roundLimit)
        {
            StandardErrorWriter::writeLine("Audience obstruction did not settle after " + std::to_string(roundLimit)
                                           + " rounds; " + std::to_string(pending.size())
                                           + " groups are kept untrimmed");
            for (const auto& entry : pending)
                result.insert(result.end(), entry.second.segments.begin(), entry.second.segments.end());
            break;
        }
        AreaCrossSegments current = emptyListSeenFrom(list.origin);
        current.segments = std::move(pending.begin()->second.segments);
        BearingRange currentRange = pending.begin()->second.range;
        pending.erase(pending.begin());
        std::map<uint64_t, PendingGroup> next;
        for (auto& entry : pending)
        {
            PendingGroup& group = entry.second;
            const bool meet = !current.segments.empty() &&
                              std::max(currentRange.lo, group.range.lo) <= std::min(currentRange.hi, group.range.hi);
            if (!meet)
            {
                next[entry.first] = std::move(group);
                continue;
            }
            AreaCrossSegments other = emptyListSeenFrom(list.origin);
            other.segments = std::move(group.segments);
            AreaCrossSegments::trimForObstruction(current, other);
            addPending(next, list.origin, other.segments);
            if (!current.segments.empty())
                currentRange = bearingRangeOf(list.origin, current.segments);
        }
        pending = std::move(next);
        if (holdsOneGroup(current.segments))
            current.segments = trimWithinGroup(list.origin, std::move(current.segments));
        result.insert(result.end(), current.segments.begin(), current.segments.end());
    }
    list.segments = std::move(result);
}

// Groups numbered 10, 20, ... by mean bearing from the lowest up; equal means keep their order,
// a NaN mean goes last.
void numberByBearing(AreaCrossSegments& list)
{
    std::vector<std::pair<uint64_t, double>> means;
    for (const auto& entry : splitByGroup(list.segments))
    {
        const BearingRange range = bearingRangeOf(list.origin, entry.second);
        means.emplace_back(entry.first, (range.lo + range.hi) * 0.5);
    }
    std::stable_sort(means.begin(), means.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.second))
            return false;
        return std::isnan(b.second) || a.second < b.second;
    });
    std::map<uint64_t, uint64_t> numbers;
    for (std::size_t k = 0; k < means.size(); ++k)
        numbers[means[k].first] = 10 * (k + 1);
    for (AreaCrossSegment& segment : list.segments)
        segment.group = numbers[segment.group];
    list.sort();
}

AreaCrossSegment bridgeBetween(const AreaCrossSegment& last, const AreaCrossSegment& next)
{
    AreaCrossSegment bridge;
    bridge.surfaceUid = 0;
    bridge.surfaceType = 2;
    bridge.start = last.end;
    bridge.startXZ = last.endXZ;
    bridge.end = next.start;
    bridge.endXZ = next.startXZ;
    bridge.group = static_cast<uint64_t>(std::round((static_cast<double>(last.group) + static_cast<double>(next.group)) * 0.5));
    return bridge;
}

// The groups lie in runs of ascending number after the sort: a bridge joins each run's last
// segment to the next run's first.
void insertBridges(AreaCrossSegments& list)
{
    SegmentRun bridged;
    bridged.reserve(list.segments.size() * 2);
    for (std::size_t i = 0; i < list.segments.size(); ++i)
    {
        bridged.push_back(list.segments[i]);
        if (i + 1 < list.segments.size() && list.segments[i + 1].group != list.segments[i].group)
            bridged.push_back(bridgeBetween(list.segments[i], list.segments[i + 1]));
    }
    list.segments = std::move(bridged);
}

} // namespace

std::vector<math::Angle> AreaCrossSegments::groupAngles() const
{
    std::lock_guard<const Lock> guard(lock);
    if (!holdsOneGroup(segments))
        return {};
    const BearingRange range = bearingRangeOf(origin, segments);
    return { range.lo, range.hi };
}

std::vector<PointXZ> AreaCrossSegments::groupPoints() const
{
    std::lock_guard<const Lock> guard(lock);
    if (!holdsOneGroup(segments))
        return {};
    std::vector<PointXZ> points{ segments.front().startXZ };
    for (const AreaCrossSegment& segment : segments)
        points.push_back(segment.endXZ);
    return points;
}

void AreaCrossSegments::trimGroup(TrimPoint point)
{
    std::lock_guard<const Lock> guard(lock);
    if (!holdsOneGroup(segments))
        return;
    SegmentRun trimmed;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        if (i == point.segmentIndex)
        {
            AreaCrossSegment clipped(segments[i]);
            clipped.clipAtInterpRatio(point.ratio, point.keepAfter);
            if (!nearlyEqual(clipped.startXZ, clipped.endXZ))
                trimmed.push_back(clipped);
        }
        else if ((i < point.segmentIndex) != point.keepAfter)
            trimmed.push_back(segments[i]);
    }
    segments = std::move(trimmed);
    if (point.newGroup != 0)
        for (AreaCrossSegment& segment : segments)
            segment.group = point.newGroup;
}

void AreaCrossSegments::trimForObstruction(AreaCrossSegments& a, AreaCrossSegments& b)
{
    ScopedLockPair both(a.lock, b.lock);
    if (!holdsOneGroup(a.segments) || !holdsOneGroup(b.segments) || !nearlyEqual(a.origin, b.origin))
        return;
    const std::vector<math::Angle> anglesA = a.groupAngles();
    const std::vector<math::Angle> anglesB = b.groupAngles();
    const double lo = std::max<double>(anglesA[0], anglesB[0]);
    const double hi = std::min<double>(anglesA[1], anglesB[1]);
    // Ranges that only touch give lo = hi and are still looked at; NaN bearings are not.
    if (!(lo <= hi))
        return;
    std::vector<double> bounds{ lo };
    for (const PointXZ& crossing : crossingsOf(a.groupPoints(), b.groupPoints()))
    {
        const double bearing = bearingFrom(a.origin, crossing);
        if (!std::isnan(bearing) && !math::almostEqual(bearing, lo) && !math::almostEqual(bearing, hi))
            bounds.push_back(bearing);
    }
    bounds.push_back(hi);
    const bool crossed = bounds.size() > 2;
    const bool cutInTwo = trimBetween(a, b, bounds);
    if (crossed || cutInTwo)
    {
        b.addSegments(a);
        b.generateGroups();
        a.segments.clear();
    }
}

void AreaCrossSegments::processGroups()
{
    std::lock_guard<const Lock> guard(lock);
    removeObstructions(*this);
    numberByBearing(*this);
    insertBridges(*this);
}

} // namespace velmora::optimization
