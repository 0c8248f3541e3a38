#pragma once

#include "optimization/PointXZ.h"

namespace velmora::optimization {

class RayXZ;

// A segment of the cluster's vertical plane.
struct SegmentXZ
{
    PointXZ first;
    PointXZ second;

    // The ray from the midpoint along the segment's direction turned by +90 degrees: out of the
    // front for a front edge running down from the upper to the lower corner.
    RayXZ getSegmentRay() const;
};

} // namespace velmora::optimization
