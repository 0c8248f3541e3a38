#pragma once

#include "optimization/AimPoint.h"

#include <cstdint>

namespace velmora::optimization {

// A point on one particular segment of a list, where a group may be cut.
struct TrimPoint : AimPoint
{
    uint64_t segmentIndex = 0; // position of the segment in the list
    double ratio = 0.0; // along the segment: 0 at its start, 1 at its end
    bool keepAfter = false; // when cutting: keep the part after the point, else the part before
    uint64_t newGroup = 0; // when cutting and not 0: the group of the kept segments
};

} // namespace velmora::optimization
