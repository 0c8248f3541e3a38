#pragma once

#include "acoustics/Arrival.h"
#include "core/Lock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::acoustics {

using ArrivalList = std::vector<std::shared_ptr<Arrival>>;

// The arrivals collected for one field point. The lock guards the list and the point id; several
// arrival jobs append to one point at once, and the summation reads the list only after every
// append of its point group has finished.
class PointArrivals
{
public:
    PointArrivals();
    virtual ~PointArrivals();

    // Appends every element of *list in order, null elements included; an absent list is ignored.
    void appendArrivals(const std::shared_ptr<ArrivalList>& list);

    // The list itself, for readers that run after the appends (no copy, no lock held).
    std::shared_ptr<ArrivalList> getArrivals() const;
    std::size_t getArrivalCount() const;

    std::uint64_t getPointId() const;
    void setPointId(std::uint64_t id);

    const Lock& getLock() const noexcept { return lock; }

private:
    std::shared_ptr<ArrivalList> arrivals;
    std::uint64_t pointId = 0;
    Lock lock;
};

} // namespace velmora::acoustics
