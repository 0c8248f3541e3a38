/*
 * Holds a free keel's points under keelLock. getKeelXZ drops the running lengths and, when asked,
 * passes x and z through the placement transform via returnKeel.
 */
#include "optimization/Keel.h"

#include <mutex>
#include <utility>

namespace velmora::optimization {

std::vector<PointXZ> Keel::getKeelXZ(bool transformed) const
{
    std::lock_guard<const Lock> guard(keelLock);
    std::vector<PointXZ> samples;
    samples.reserve(points.size());
    for (const KeelPoint& point : points)
        samples.push_back({ point.x, point.z });
    return returnKeel(std::move(samples), transformed);
}

void Keel::setPoints(std::vector<KeelPoint> newPoints)
{
    std::lock_guard<const Lock> guard(keelLock);
    points = std::move(newPoints);
}

std::vector<Keel::KeelPoint> Keel::getPoints() const
{
    std::lock_guard<const Lock> guard(keelLock);
    // Returns a copy, so callers can use it after the lock is released.
    return points;
}

} // namespace velmora::optimization
