/*
 * Turns the list forms of getArrivals into rows, for sources that do not override getArrivalRows.
 * Null lists and null arrivals add nothing.
 */
#include "engine/ArrivalSource.h"

namespace velmora::measurement {

void ArrivalSource::getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                   std::size_t first, std::size_t count, const std::vector<char>& visible,
                                   acoustics::ArrivalRows& rows) const
{
    const auto addList = [&rows](std::size_t i, const std::shared_ptr<ArrivalList>& list) {
        if (!list)
            return;
        for (const auto& arrival : *list)
            if (arrival)
                rows.add(i, *arrival);
    };
    // Without a mask, one chunk call serves all count points. With a mask, each visible point is
    // queried alone, bounded by the sizes of the mask and of the points.
    if (visible.empty())
    {
        const auto lists = getArrivals(points, cancel, first, count);
        for (std::size_t i = 0; i < count && i < lists.size(); ++i)
            addList(i, lists[i]);
        return;
    }
    for (std::size_t i = 0; i < count && i < visible.size() && first + i < points.size(); ++i)
        if (visible[i] != 0)
            addList(i, getArrivals(points[first + i], cancel));
}

} // namespace velmora::measurement
