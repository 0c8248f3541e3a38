#pragma once

#include "optimization/PointXZ.h"

namespace velmora::optimization {

// A segment of the cluster's vertical plane.
struct SegmentXZ
{
    PointXZ first;
    PointXZ second;
};

} // namespace velmora::optimization
