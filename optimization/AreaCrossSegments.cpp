#include "optimization/AreaCrossSegments.h"

#include "core/ScopedLockPair.h"
#include "core/Uid.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace velmora::optimization {

namespace {

using Vec3 = math::Vector3T<double>;

// Ends closer than this in every world coordinate touch.
constexpr double contactTolerance = 1e-6;
// Unit directions closer than this in every coordinate run the same way.
constexpr double directionTolerance = 1e-6;

struct SegmentEnds
{
    Vec3 start;
    Vec3 end;
    uint64_t surfaceUid = 0;
};

SegmentEnds endsOf(const AreaCrossSegment& segment)
{
    std::lock_guard<const Lock> guard(segment.lock);
    return { segment.start, segment.end, segment.surfaceUid };
}

std::vector<SegmentEnds> endsOfAll(const std::vector<AreaCrossSegment>& segments)
{
    std::vector<SegmentEnds> ends;
    ends.reserve(segments.size());
    for (const auto& segment : segments)
        ends.push_back(endsOf(segment));
    return ends;
}

bool touching(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) < contactTolerance && std::fabs(a.y - b.y) < contactTolerance &&
           std::fabs(a.z - b.z) < contactTolerance;
}

// Only end to start and start to end connect.
bool connects(const SegmentEnds& seed, const SegmentEnds& other)
{
    return touching(seed.start, other.end) || touching(seed.end, other.start);
}

// The pool positions connected to seed, depth first in pool order, skipping positions out of play
// and visited surfaces, which it marks as it goes. An explicit stack: a chain of thousands of
// surfaces must not exhaust the reader thread's stack.
std::vector<std::size_t> connectedFrom(const SegmentEnds& seed, const std::vector<SegmentEnds>& pool,
                                       const std::vector<char>& inPlay, std::unordered_set<uint64_t>& visited)
{
    struct Frame
    {
        const SegmentEnds* seed;
        std::size_t next;
    };
    std::vector<std::size_t> found;
    std::vector<Frame> stack{ { &seed, 0 } };
    while (!stack.empty())
    {
        const SegmentEnds& from = *stack.back().seed;
        std::size_t i = stack.back().next;
        while (i < pool.size() && !(inPlay[i] && connects(from, pool[i]) && visited.count(pool[i].surfaceUid) == 0))
            ++i;
        if (i == pool.size())
        {
            stack.pop_back();
            continue;
        }
        stack.back().next = i + 1;
        visited.insert(pool[i].surfaceUid);
        found.push_back(i);
        stack.push_back({ &pool[i], 0 });
    }
    return found;
}

Vec3 unitDirection(const AreaCrossSegment& segment)
{
    const Vec3 d = segment.end - segment.start;
    const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
    const double length = math::almostZero(squared) ? 0.0 : std::sqrt(squared);
    return d / length;
}

bool sameDirection(const AreaCrossSegment& a, const AreaCrossSegment& b)
{
    const Vec3 ua = unitDirection(a);
    const Vec3 ub = unitDirection(b);
    return std::fabs(ua.x - ub.x) < directionTolerance && std::fabs(ua.y - ub.y) < directionTolerance &&
           std::fabs(ua.z - ub.z) < directionTolerance;
}

// Walking from the back, each segment joins the piece after it when both are of one group and
// run the same way, so a chain of such pieces becomes one, from its first start to its last end.
std::vector<AreaCrossSegment> mergedRuns(const std::vector<AreaCrossSegment>& segments)
{
    if (segments.size() < 2)
        return segments;
    std::vector<AreaCrossSegment> backwards;
    backwards.reserve(segments.size());
    backwards.push_back(segments.back());
    for (std::size_t k = segments.size() - 1; k-- > 0;)
    {
        const AreaCrossSegment& earlier = segments[k];
        AreaCrossSegment& piece = backwards.back();
        if (earlier.group == piece.group && sameDirection(earlier, piece))
        {
            piece.surfaceUid = earlier.surfaceUid;
            piece.surfaceType = earlier.surfaceType;
            piece.start = earlier.start;
            piece.startXZ = earlier.startXZ;
            piece.sStart = earlier.sStart;
        }
        else
            backwards.push_back(earlier);
    }
    return std::vector<AreaCrossSegment>(backwards.rbegin(), backwards.rend());
}

} // namespace

AreaCrossSegments::AreaCrossSegments(const AreaCrossSegments& other)
{
    ScopedLockPair both(other.lock, lock);
    origin = other.origin;
    segments = other.segments;
}

AreaCrossSegments& AreaCrossSegments::operator=(const AreaCrossSegments& other)
{
    ScopedLockPair both(other.lock, lock);
    origin = other.origin;
    segments = other.segments;
    return *this;
}

void AreaCrossSegments::erase(Segments::iterator position)
{
    std::lock_guard<const Lock> guard(lock);
    segments.erase(position);
}

void AreaCrossSegments::addSegments(AreaCrossSegments other)
{
    std::lock_guard<const Lock> guard(lock);
    segments.insert(segments.end(), other.segments.begin(), other.segments.end());
}

void AreaCrossSegments::sort()
{
    std::lock_guard<const Lock> guard(lock);
    // The order's tolerance makes it no strict weak order; a stable sort of positions stays in
    // bounds whatever it answers, and never copies a segment onto itself.
    std::vector<std::size_t> order(segments.size());
    std::iota(order.begin(), order.end(), std::size_t{ 0 });
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return AreaCrossSegment::compareCrossSegments(segments[a], segments[b]);
    });
    Segments sorted;
    sorted.reserve(segments.size());
    for (const std::size_t i : order)
        sorted.push_back(segments[i]);
    segments = std::move(sorted);
}

std::vector<uint64_t> AreaCrossSegments::groupNumbers() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> groups;
    groups.reserve(segments.size());
    for (const auto& segment : segments)
        groups.push_back(segment.group);
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

AreaCrossSegments::Segments::iterator AreaCrossSegments::groupEnd(uint64_t group)
{
    std::lock_guard<const Lock> guard(lock);
    const auto ofGroup = [group](const AreaCrossSegment& segment) { return segment.group == group; };
    const auto first = std::find_if(segments.begin(), segments.end(), ofGroup);
    return std::find_if_not(first, segments.end(), ofGroup);
}

AreaCrossSegments AreaCrossSegments::getGroup(uint64_t group) const
{
    std::lock_guard<const Lock> guard(lock);
    AreaCrossSegments out;
    out.origin = origin;
    const auto ofGroup = [group](const AreaCrossSegment& segment) { return segment.group == group; };
    const auto first = std::find_if(segments.begin(), segments.end(), ofGroup);
    out.segments.assign(first, std::find_if_not(first, segments.end(), ofGroup));
    return out;
}

std::vector<uint64_t> AreaCrossSegments::findNeighbors(AreaCrossSegment seed, std::vector<AreaCrossSegment>& pool,
                                                       std::vector<uint64_t>& visited,
                                                       std::vector<AreaCrossSegment>& found)
{
    const std::vector<SegmentEnds> ends = endsOfAll(pool);
    const std::vector<char> inPlay(pool.size(), 1);
    std::unordered_set<uint64_t> seen(visited.begin(), visited.end());
    std::vector<uint64_t> positions;
    for (const std::size_t i : connectedFrom(endsOf(seed), ends, inPlay, seen))
    {
        positions.push_back(i);
        visited.push_back(ends[i].surfaceUid);
        found.push_back(pool[i]);
    }
    return positions;
}

void AreaCrossSegments::generateGroups()
{
    std::lock_guard<const Lock> guard(lock);
    const std::size_t n = segments.size();
    if (n == 0)
        return;
    // A segment leaves play once grouped; the rest keep their order, as the pool that the next
    // group is sought in.
    const std::vector<SegmentEnds> ends = endsOfAll(segments);
    std::vector<char> inPlay(n, 1);
    Segments grouped;
    grouped.reserve(n);
    std::size_t seed = 0;
    while (grouped.size() < n)
    {
        while (seed < n && !inPlay[seed])
            ++seed;
        if (seed == n)
            break;
        std::unordered_set<uint64_t> visited{ ends[seed].surfaceUid };
        const std::vector<std::size_t> chain = connectedFrom(ends[seed], ends, inPlay, visited);
        const uint64_t group = Uid::getNextId();
        inPlay[seed] = 0;
        grouped.push_back(segments[seed]);
        grouped.back().group = group;
        for (const std::size_t i : chain)
        {
            inPlay[i] = 0;
            grouped.push_back(segments[i]);
            grouped.back().group = group;
        }
    }
    segments = std::move(grouped);
    sort();
    segments = mergedRuns(segments);
}

} // namespace velmora::optimization
