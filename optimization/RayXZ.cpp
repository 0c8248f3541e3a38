/*
 * Keeps a ray's origin and direction under one lock; construction and setDirection pass the
 * direction through unitOf, and copies lock both rays.
 */
#include "optimization/RayXZ.h"

#include "core/ScopedLockPair.h"

#include <cmath>
#include <mutex>

namespace velmora::optimization {

namespace {

PointXZ unitOf(PointXZ v)
{
    const double length = std::hypot(v.x, v.z);
    // A zero, near-zero, infinite or NaN length yields (0, 0) instead of a division; (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    if (!std::isfinite(length) || math::almostZero(length))
        return {};
    return { v.x / length, v.z / length };
}

} // namespace

// Only the direction is normalised here; the origin is stored as given.
RayXZ::RayXZ(PointXZ originValue, PointXZ directionValue) : origin(originValue), direction(unitOf(directionValue))
{
}

RayXZ::RayXZ(const RayXZ& other)
{
    ScopedLockPair both(other.lock, lock);
    origin = other.origin;
    direction = other.direction;
}

RayXZ& RayXZ::operator=(const RayXZ& other)
{
    ScopedLockPair both(other.lock, lock);
    origin = other.origin;
    direction = other.direction;
    return *this;
}

PointXZ RayXZ::getOrigin() const
{
    std::lock_guard<const Lock> guard(lock);
    return origin;
}

PointXZ RayXZ::getDirection() const
{
    std::lock_guard<const Lock> guard(lock);
    return direction;
}

void RayXZ::setOrigin(PointXZ value)
{
    std::lock_guard<const Lock> guard(lock);
    origin = value;
}

void RayXZ::setDirection(PointXZ value)
{
    std::lock_guard<const Lock> guard(lock);
    direction = unitOf(value);
}

} // namespace velmora::optimization
