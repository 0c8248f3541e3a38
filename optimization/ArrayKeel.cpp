/*
 * Models a hanging array of cabinets as a chain in the vertical xz plane and turns it into one
 * keel line for coverage work. Cabinets are added in order from the top, and each one after the
 * first adds one splay, so a full array holds one splay per neighbouring pair. syncNeighbors must
 * run after cabinets or splays change: it applies the splays, then hangs each cabinet from the
 * transform of the one above it, starting from the array origin. getKeelXZ then stitches the first
 * cabinet's top half, a curved bridge per pair and the last cabinet's bottom half. keelLock guards
 * the cabinets, splays and origin; lock guards the placement fields.
 */
#include "optimization/ArrayKeel.h"

#include "core/ScopedLockPair.h"
#include "core/math/Tolerance.h"
#include "core/math/Units.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/AngleXZ.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/CoverageAreas.h"
#include "optimization/Interpolation.h"
#include "optimization/KeelSamplesPerCabinet.h"
#include "optimization/SpeakerKeel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace velmora::optimization {

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr std::size_t samplesPerCabinet = static_cast<std::size_t>(KeelSamplesPerCabinet);
// The top and bottom halves of the keel are split at this sample index.
constexpr std::size_t halfCabinet = samplesPerCabinet / 2;

// numerator / denominator, 0 when either is exactly 0.
double slopeOf(double numerator, double denominator)
{
    // A zero denominator makes an upright line count as slope 0, and a zero numerator gives a
    // plain 0 rather than a signed zero.
    if (numerator == 0.0 || denominator == 0.0)
        return 0.0;
    return numerator / denominator;
}

// Minus the distance from the segment's start to where the ray's line crosses the segment's line.
double distanceBeforeStart(const RayXZ& ray, PointXZ start, PointXZ end)
{
    // Intersects the two lines in slope-intercept form. For example, a ray from (0,0) along
    // (0.707,0.707) has m1=1 and b1=0, and a segment (2,0)→(3,0) has m2=0 and b2=0; this gives
    // x=0, z=0 and a result of -2.
    const PointXZ origin = ray.getOrigin();
    const PointXZ direction = ray.getDirection();
    const double m1 = slopeOf(direction.z, direction.x);
    const double m2 = slopeOf(end.z - start.z, end.x - start.x);
    const double b1 = origin.z - origin.x * m1;
    const double b2 = start.z - start.x * m2;
    const double x = slopeOf(b1 - b2, m2 - m1);
    const double z = x * m1 + b1;
    return -std::hypot(start.x - x, start.z - z);
}

} // namespace

ArrayKeel::ArrayKeel(const ArrayKeel& other)
{
    // The keel lock pair is held while the origin and cabinet list are copied, and the placement
    // lock pair is held while copyFields and syncMatrix run. Copying the vector of shared_ptr
    // makes the copy share the same SpeakerKeel objects.
    ScopedLockPair keels(other.keelLock, keelLock);
    arrayOrigin.setBaseMatrix(other.arrayOrigin.getBaseMatrix());
    arrayOrigin.setPivot(other.arrayOrigin.getPivot());
    arrayOrigin.setLocationAndOrientation(other.arrayOrigin.getLocation(), other.arrayOrigin.getOrientation());
    speakers = other.speakers;
    splays = other.splays;
    ScopedLockPair placements(other.lock, lock);
    copyFields(other);
    syncMatrix();
}

void ArrayKeel::addSpeaker(const std::shared_ptr<hardware::LoudspeakerImpl>& loudspeaker, bool sync)
{
    if (!loudspeaker)
        return;
    std::lock_guard<const Lock> guard(keelLock);
    // The first cabinet decides which splays are allowed; each later one adds the splay named by
    // its own setting.
    const std::string name = loudspeaker->getSplayAngle();
    if (speakers.empty())
        splays.setAllowedSplays(loudspeaker);
    else
        splays.addSplayValue(name);
    speakers.push_back(std::make_shared<SpeakerKeel>(loudspeaker));
    if (sync)
        syncNeighbors();
}

void ArrayKeel::appendCabinet(std::shared_ptr<SpeakerKeel> cabinet)
{
    if (!cabinet)
        return;
    std::lock_guard<const Lock> guard(keelLock);
    speakers.push_back(std::move(cabinet));
}

void ArrayKeel::syncNeighbors()
{
    std::lock_guard<const Lock> guard(keelLock);
    const std::size_t count = speakers.size();
    // Splays are applied only when there is exactly one per neighbouring pair.
    if (count >= 2 && splays.size() == count - 1)
    {
        for (std::size_t i = 1; i < count; ++i)
            speakers[i]->followSplay(splays.at(i - 1));
    }
    arrayOrigin.setBaseMatrix(getTransform());
    if (count == 0)
        return;
    // Each cabinet's base is the finished transform of the one above times its hang offset, so the
    // loop must run top-down.
    speakers[0]->setBaseMatrix(arrayOrigin.getTransform() * speakers[0]->getHangOffset());
    for (std::size_t i = 1; i < count; ++i)
        speakers[i]->setBaseMatrix(speakers[i - 1]->getTransform() * speakers[i]->getHangOffset());
}

std::vector<PointXZ> ArrayKeel::getKeelXZ(bool) const
{
    std::lock_guard<const Lock> guard(keelLock);
    const std::size_t count = speakers.size();
    // Each bridge writes samplesPerCabinet points. With a last keel of samplesPerCabinet+1 points
    // and an even sample count, top, bridges and bottom exactly fill samplesPerCabinet·count+1
    // slots.
    std::vector<PointXZ> result(samplesPerCabinet * count + 1);
    if (count == 0)
        return result;

    const std::vector<PointXZ> top = speakers.front()->getKeelXZ(true);
    std::copy(top.begin(), top.begin() + halfCabinet + 1, result.begin());
    std::size_t position = halfCabinet + 1;
    // Never more bridges than neighbouring pairs, whatever the splay vector holds.
    for (std::size_t i = 0; i < splays.size() && i + 1 < count; ++i)
        appendBridge(*speakers[i], *speakers[i + 1], splays.at(i), result, position);

    const std::vector<PointXZ> bottom = speakers.back()->getKeelXZ(true);
    // The bound on position stops the bottom half from writing past the allocated slots.
    for (std::size_t k = halfCabinet + 1; k < bottom.size() && position < result.size(); ++k)
        result[position++] = bottom[k];
    return result;
}

void ArrayKeel::appendBridge(const SpeakerKeel& upper, const SpeakerKeel& lower, math::Angle splay,
                             std::vector<PointXZ>& result, std::size_t& position) const
{
    const PointXZ a = upper.getFrontCenter(true);
    const PointXZ b = lower.getFrontCenter(true);
    const double steps = static_cast<double>(samplesPerCabinet);
    // The zero test is made in degrees, so the tolerance applies to the angle in degrees.
    if (math::almostZero(splay * math::degreesPerRadian))
    {
        for (std::size_t k = 1; k < samplesPerCabinet; ++k)
            result[position++] = lerp(a, b, static_cast<double>(k) / steps);
        result[position++] = b;
        return;
    }

    const PointXZ chord{ b.x - a.x, b.z - a.z };
    const double length = std::hypot(chord.x, chord.z);
    const double theta = angleXZ(chord);
    const double twoSinHalf = 2.0 * std::sin(splay / 2.0);
    // Uses the circle chord relation R = L / (2·sin(splay/2)). For example, L=1 and splay=60° give
    // R=1, and the centre lies R·cos(30°) ≈ 0.866 from the chord's midpoint.
    const double radius = (math::almostZero(length) || math::almostZero(twoSinHalf)) ? 0.0 : length / twoSinHalf;
    // The chord turned by -90 degrees: behind the fronts for a positive splay down the array.
    const double offset = radius * std::cos(splay / 2.0);
    const PointXZ centre{ (a.x + b.x) / 2.0 + offset * std::cos(theta - halfPi),
                          (a.z + b.z) / 2.0 + offset * std::sin(theta - halfPi) };
    const double fromDegrees = angleXZ({ a.x - centre.x, a.z - centre.z }) * math::degreesPerRadian;
    const double toDegrees = angleXZ({ b.x - centre.x, b.z - centre.z }) * math::degreesPerRadian;
    // The arc runs evenly in degrees from a's angle about the centre to b's. The loop writes
    // samplesPerCabinet-1 inner points and then b exactly, so the next bridge starts on the same
    // front.
    const double difference = toDegrees - fromDegrees;
    const double step = difference == 0.0 ? 0.0 : difference / steps;
    const double reach = std::fabs(radius);
    for (std::size_t k = 1; k < samplesPerCabinet; ++k)
    {
        const double phi = (fromDegrees + static_cast<double>(k) * step) * math::radiansPerDegree;
        result[position++] = { centre.x + reach * std::cos(phi), centre.z + reach * std::sin(phi) };
    }
    result[position++] = b;
}

std::shared_ptr<SpeakerKeel> ArrayKeel::getSpeaker(std::size_t index) const
{
    std::lock_guard<const Lock> guard(keelLock);
    if (index >= speakers.size())
        return {};
    // Returns a fresh copy of the cabinet, so changes by the caller do not reach the array. An
    // index past the end gives an empty pointer.
    return std::make_shared<SpeakerKeel>(*speakers[index]);
}

RayXZ ArrayKeel::getSpeakerRay(std::size_t index) const
{
    std::lock_guard<const Lock> guard(keelLock);
    if (index >= speakers.size())
        return {};
    return speakers[index]->getRayXZ(false);
}

std::size_t ArrayKeel::getSpeakerCount() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return speakers.size();
}

double ArrayKeel::getBottomOfCoverageS(const std::shared_ptr<CoverageAreas>& areas) const
{
    std::lock_guard<const Lock> guard(keelLock);
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // The bottom of coverage is taken from the lowest cabinet's ray.
    const std::shared_ptr<SpeakerKeel> last = speakers.empty() ? nullptr : getSpeaker(speakers.size() - 1);
    if (!areas || !last)
        return none;
    const RayXZ ray = last->getRayXZ(true);
    const std::shared_ptr<AreaCrossSegments> segments = areas->getSegments();
    if (!segments)
        return none;
    // When the ray meets the coverage line, its arc length is the answer.
    if (const std::optional<TrimPoint> hit = segments->findIntersection(ray.getDirection(), ray.getOrigin()))
        return hit->s;

    AreaCrossSegment first;
    {
        // The segment lock is held only long enough to copy the first segment.
        std::lock_guard<const Lock> segmentsGuard(segments->lock);
        if (segments->segments.empty())
            return none;
        first = segments->segments.front();
    }
    // A ray that misses gives a negative s, measured back from where the list starts.
    return distanceBeforeStart(ray, first.startXZ, first.endXZ);
}

std::vector<std::string> ArrayKeel::getAllowedSplays() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return splays.getAllowedSplays();
}

SplayVector& ArrayKeel::getSplays()
{
    // The reference is returned without taking keelLock.
    return splays;
}

void ArrayKeel::setArrayOrigin(const Placement& origin)
{
    std::lock_guard<const Lock> guard(keelLock);
    // Only pivot, location and orientation are taken here; the base matrix is set by syncNeighbors
    // from the keel's own transform.
    arrayOrigin.setPivot(origin.getPivot());
    arrayOrigin.setLocationAndOrientation(origin.getLocation(), origin.getOrientation());
}

math::Matrix4x4T<double> ArrayKeel::getArrayOriginTransform() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return arrayOrigin.getTransform();
}

} // namespace velmora::optimization
