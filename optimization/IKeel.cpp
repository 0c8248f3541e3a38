/*
 * Keeps a keel's placement in the cluster's vertical plane. The validate overrides refuse any
 * location, pivot or orientation that leaves the plane, and the setters build only in-plane
 * values. applyTransform maps samples through the placement's 4x4 transform using rows and columns
 * 0, 2 and 3, because a PointXZ has no y.
 */
#include "optimization/IKeel.h"

#include "core/math/Tolerance.h"
#include "core/math/Units.h"

#include <mutex>

namespace velmora::optimization {

IKeel::IKeel()
{
    syncMatrix();
}

bool IKeel::validate(math::Vector3T<double>& value)
{
    return math::almostZero(value.y);
}

bool IKeel::validate(Orientation& value)
{
    // Roll and yaw are converted to degrees before the near-zero check, so the tolerance applies
    // in degrees rather than radians.
    return math::almostZero(value.roll * math::degreesPerRadian) && math::almostZero(value.yaw * math::degreesPerRadian);
}

void IKeel::setLocationXZ(PointXZ point)
{
    std::lock_guard<const Lock> guard(keelLock);
    // keelLock is taken before setLocation, following the lock order of keelLock, then the
    // placement's lock.
    setLocation({ point.x, 0.0, point.z });
}

void IKeel::setPitch(math::Angle pitch)
{
    std::lock_guard<const Lock> guard(keelLock);
    setOrientation(Orientation(0.0, pitch, 0.0));
}

math::Angle IKeel::getPitch() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return getOrientation().pitch;
}

std::vector<PointXZ> IKeel::applyTransform(const std::vector<PointXZ>& points) const
{
    std::lock_guard<const Lock> guard(keelLock);
    const math::Matrix4x4T<double> m = getTransform();
    std::vector<PointXZ> result;
    result.reserve(points.size());
    for (const PointXZ& p : points)
    {
        // This is the homogeneous weight of (x, 0, z, 1), and the y column drops out. For example,
        // a weight of 2 halves both output coordinates.
        const double w = m(3, 0) * p.x + m(3, 2) * p.z + m(3, 3);
        // With a weight of exactly zero the point becomes (0, 0) rather than being divided.
        if (w == 0.0)
            result.push_back({});
        else
            result.push_back({ (m(0, 0) * p.x + m(0, 2) * p.z + m(0, 3)) / w,
                               (m(2, 0) * p.x + m(2, 2) * p.z + m(2, 3)) / w });
    }
    return result;
}

std::vector<PointXZ> IKeel::returnKeel(std::vector<PointXZ> points, bool transformed) const
{
    if (!transformed)
        return points;
    return applyTransform(points);
}

} // namespace velmora::optimization
