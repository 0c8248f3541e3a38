#pragma once

#include "core/math/Vector3T.h"

namespace velmora::math {

// A plane through a point with a unit normal.
class Plane
{
public:
    Plane() = default;
    // Keeps the point as given and normalises the normal; a normal that counts as zero is stored
    // as (0, 0, 0).
    Plane(const Vector3T<double>& pointOnPlane, const Vector3T<double>& normalVector)
        : point(pointOnPlane), normal(normalVector.normalized())
    {
    }

    const Vector3T<double>& getPoint() const { return point; }
    const Vector3T<double>& getNormal() const { return normal; }

private:
    Vector3T<double> point;
    Vector3T<double> normal;
};

} // namespace velmora::math
