#pragma once

#include "acoustics/ArrivalRows.h"
#include "acoustics/PointArrivals.h"

#include <memory>
#include <vector>

namespace velmora::measurement {

// What the point groups of one part are collected into when they are summed from rows: the
// group's points (their ids; their arrival lists stay empty) and one block of rows per source
// that takes part, in the order the arrival jobs were queued. A part has one group in collection
// or summation at a time, so each of its groups in turn reuses this storage, which keeps the size
// of the largest group; it is freed with the part's record.
struct GroupRows
{
    std::shared_ptr<std::vector<acoustics::PointArrivals>> points;
    std::vector<acoustics::ArrivalRows> blocks;
    // blocks[i] for the summation, set when the group is set up.
    std::vector<const acoustics::ArrivalRows*> view;
};

} // namespace velmora::measurement
