#include "optimization/SpeakerKeel.h"

#include "core/ScopedLockPair.h"
#include "core/math/Tolerance.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/mechanical/ConnectionOption.h"
#include "hardware/model/mechanical/Connections.h"
#include "optimization/Interpolation.h"
#include "optimization/KeelSamplesPerCabinet.h"

#include <cmath>
#include <cstddef>
#include <mutex>
#include <string>

namespace velmora::optimization {

namespace {

PointXZ cornerOf(const hardware::ForcePointMap& corners, const std::string& name)
{
    const auto found = corners.find(name);
    if (found == corners.end())
        return {};
    return { found->second.location.x, found->second.location.z };
}

// A zero component stays zero; a vector of length 0 gives (0, 0).
PointXZ normalised(PointXZ v)
{
    const double length = std::hypot(v.x, v.z);
    if (length == 0.0)
        return {};
    return { v.x == 0.0 ? 0.0 : v.x / length, v.z == 0.0 ? 0.0 : v.z / length };
}

bool sameMatrix(const math::Matrix4x4T<double>& a, const math::Matrix4x4T<double>& b)
{
    constexpr double limit = 1e-9; // far below a micrometre or a microradian
    for (std::size_t row = 0; row < 4; ++row)
        for (std::size_t column = 0; column < 4; ++column)
            if (!(std::fabs(a(row, column) - b(row, column)) <= limit))
                return false;
    return true;
}

// The cluster's layout hangs a cabinet from the component above it through the offset of the
// joint's active connection option, which it keeps in the cabinet's base matrix rather than in
// the cabinet's location. The offset is what that base matrix adds to the transform of the
// component above. It is taken only when it is one of the cabinet's own active offsets: a cabinet
// placed by its location alone, one that hangs from nothing, or one that carries the component
// above it (a stack built upwards) keeps the identity.
math::Matrix4x4T<double> hangOffsetOf(const hardware::LoudspeakerImpl& loudspeaker)
{
    // Without a joint above, the neighbour search would fall back to every joint of the cabinet.
    const mechanical::Connections above =
        loudspeaker.getConnections().getConnectionsByPosition(mechanical::Above, mechanical::Connection::AnyState);
    if (above.connections.empty())
        return {};
    const auto hungFrom = loudspeaker.getNeighbors(mechanical::Above);
    if (hungFrom.size() != 1 || !hungFrom.front())
        return {};
    const math::Matrix4x4T<double> offset = hungFrom.front()->getTransform().inverse() * loudspeaker.getBaseMatrix();
    for (const mechanical::ConnectionOption& option : loudspeaker.getActiveConnectionOptions())
        if (sameMatrix(offset, option.getOffset().getTransform().inverse()))
            return offset;
    return {};
}

} // namespace

SpeakerKeel::SpeakerKeel(const std::shared_ptr<hardware::LoudspeakerImpl>& loudspeaker)
{
    if (!loudspeaker)
        return;
    std::lock_guard<const Lock> guard(keelLock);
    loudspeakerUid = loudspeaker->getUid();
    const math::Vector3T<double> speakerPivot = loudspeaker->getPivot();
    setPivot({ speakerPivot.x, 0.0, speakerPivot.z });
    const math::Vector3T<double> speakerLocation = loudspeaker->getLocation();
    setLocationXZ({ speakerLocation.x, speakerLocation.z });
    const hardware::ForcePointMap corners = loudspeaker->getCornerPoints();
    upperFront = cornerOf(corners, "UpperFront");
    lowerFront = cornerOf(corners, "LowerFront");
    lowerRear = cornerOf(corners, "LowerRear");
    frontCenter = { (upperFront.x + lowerFront.x) / 2.0, (upperFront.z + lowerFront.z) / 2.0 };
    hangOffset = hangOffsetOf(*loudspeaker);
}

SpeakerKeel::SpeakerKeel(const SpeakerKeel& other)
{
    ScopedLockPair keels(other.keelLock, keelLock);
    splay = other.splay;
    loudspeakerUid = other.loudspeakerUid;
    upperFront = other.upperFront;
    lowerFront = other.lowerFront;
    lowerRear = other.lowerRear;
    frontCenter = other.frontCenter;
    hangOffset = other.hangOffset;
    ScopedLockPair placements(other.lock, lock);
    copyFields(other);
    syncMatrix();
}

std::vector<PointXZ> SpeakerKeel::getKeelXZ(bool transformed) const
{
    std::lock_guard<const Lock> guard(keelLock);
    constexpr double sampleStep = 0.03333333333333333;
    std::vector<PointXZ> samples;
    samples.reserve(KeelSamplesPerCabinet + 1);
    for (int64_t i = 0; i < KeelSamplesPerCabinet; ++i)
        samples.push_back(lerp(upperFront, lowerFront, static_cast<double>(i) * sampleStep));
    samples.push_back(lowerFront);
    return returnKeel(std::move(samples), transformed);
}

PointXZ SpeakerKeel::getFrontCenter(bool) const
{
    std::lock_guard<const Lock> guard(keelLock);
    return applyTransform({ frontCenter }).front();
}

SegmentXZ SpeakerKeel::getSpeakerAsSegment() const
{
    std::lock_guard<const Lock> guard(keelLock);
    const std::vector<PointXZ> ends = applyTransform({ upperFront, lowerFront });
    return { ends[0], ends[1] };
}

RayXZ SpeakerKeel::getRayXZ(bool bottom) const
{
    std::lock_guard<const Lock> guard(keelLock);
    if (!bottom)
        return getSpeakerAsSegment().getSegmentRay();
    const std::vector<PointXZ> ends = applyTransform({ lowerFront, lowerRear });
    const PointXZ along{ ends[0].x - ends[1].x, ends[0].z - ends[1].z };
    return RayXZ(ends[0], normalised(normalised(along)));
}

math::Angle SpeakerKeel::getSplay() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return splay;
}

uint64_t SpeakerKeel::getLoudspeakerUid() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return loudspeakerUid;
}

math::Matrix4x4T<double> SpeakerKeel::getHangOffset() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return hangOffset;
}

void SpeakerKeel::followSplay(math::Angle value)
{
    std::lock_guard<const Lock> guard(keelLock);
    if (math::almostEqual(splay, value))
        return;
    splay = value;
    setPitch(value);
}

} // namespace velmora::optimization
