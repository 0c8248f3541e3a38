#pragma once

#include "core/math/Vector3T.h"

namespace velmora::math {

// The extreme points of a flat surface in the three coordinate planes, in world coordinates.
class ISurfacePlane
{
public:
    virtual ~ISurfacePlane() = default;
    virtual Vector3T<double> getMaxPointOnXY() const = 0;
    virtual Vector3T<double> getMinPointOnXY() const = 0;
    virtual Vector3T<double> getMaxPointOnXZ() const = 0;
    virtual Vector3T<double> getMinPointOnXZ() const = 0;
    virtual Vector3T<double> getMaxPointOnYZ() const = 0;
    virtual Vector3T<double> getMinPointOnYZ() const = 0;
};

} // namespace velmora::math
