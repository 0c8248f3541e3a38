#pragma once

#include "core/math/Vector3T.h"

namespace velmora::math {

// A ray for hit tests; distances along it count in units of the direction's length.
struct Ray
{
    Ray() = default;
    Ray(const Vector3T<double>& originPoint, const Vector3T<double>& directionVector)
        : origin(originPoint), direction(directionVector)
    {
    }

    Vector3T<double> origin;
    Vector3T<double> direction;
};

} // namespace velmora::math
