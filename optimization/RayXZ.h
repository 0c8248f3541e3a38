#pragma once

#include "core/Lock.h"
#include "optimization/PointXZ.h"

namespace velmora::optimization {

// A ray of the cluster's vertical plane: an origin and a unit direction, or the direction (0, 0)
// when the one given cannot be normalised.
class RayXZ
{
public:
    RayXZ() = default;
    RayXZ(PointXZ origin, PointXZ direction);
    // Under both locks, so copying a ray onto itself throws std::invalid_argument.
    RayXZ(const RayXZ& other);
    RayXZ& operator=(const RayXZ& other);

    PointXZ getOrigin() const;
    PointXZ getDirection() const;
    void setOrigin(PointXZ value);
    // Stores the direction normalised.
    void setDirection(PointXZ value);

private:
    PointXZ origin;
    PointXZ direction;
    Lock lock;
};

} // namespace velmora::optimization
