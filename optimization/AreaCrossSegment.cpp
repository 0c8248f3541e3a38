/*
 * Copies cross segments under both locks, orders them for a list and clips one at a point along
 * it; outside copies, a segment's fields are read or changed only under that segment's own lock.
 */
#include "optimization/AreaCrossSegment.h"

#include "core/ScopedLockPair.h"
#include "core/math/Tolerance.h"
#include "optimization/Interpolation.h"

#include <mutex>

namespace velmora::optimization {

namespace {

// A plain snapshot of the ordering values, so a comparison never holds two segment locks at once.
struct SegmentOrderKey
{
    uint64_t group;
    double midX;
    double midZ;
};

SegmentOrderKey orderKeyOf(const AreaCrossSegment& segment)
{
    std::lock_guard<const Lock> guard(segment.lock);
    return { segment.group, (segment.startXZ.x + segment.endXZ.x) * 0.5, (segment.startXZ.z + segment.endXZ.z) * 0.5 };
}

} // namespace

AreaCrossSegment::AreaCrossSegment(const AreaCrossSegment& other)
{
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
}

AreaCrossSegment& AreaCrossSegment::operator=(const AreaCrossSegment& other)
{
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
    return *this;
}

void AreaCrossSegment::copyFrom(const AreaCrossSegment& other)
{
    surfaceUid = other.surfaceUid;
    start = other.start;
    end = other.end;
    surfaceType = other.surfaceType;
    startXZ = other.startXZ;
    endXZ = other.endXZ;
    sStart = other.sStart;
    sEnd = other.sEnd;
    group = other.group;
}

bool AreaCrossSegment::compareCrossSegments(const AreaCrossSegment& a, const AreaCrossSegment& b)
{
    if (&a == &b)
        return false;
    const SegmentOrderKey ka = orderKeyOf(a);
    const SegmentOrderKey kb = orderKeyOf(b);
    if (ka.group != kb.group)
        return ka.group < kb.group;
    // Mid abscissas within the tolerance count as equal and fall through to height, so two
    // vertical pieces at one x compare by their mid heights.
    if (!math::almostEqual(ka.midX, kb.midX))
        return ka.midX < kb.midX;
    return ka.midZ < kb.midZ;
}

void AreaCrossSegment::clipAtInterpRatio(double ratio, bool keepAfter)
{
    std::lock_guard<const Lock> guard(lock);
    // The world point and the plane point use the same ratio, so the clipped ends stay matched;
    // ratio 0.5 moves the chosen end to the midpoint.
    const math::Vector3T<double> world = start + (end - start) * ratio;
    const PointXZ plane = lerp(startXZ, endXZ, ratio);
    if (keepAfter)
    {
        start = world;
        startXZ = plane;
    }
    else
    {
        end = world;
        endXZ = plane;
    }
}

} // namespace velmora::optimization
