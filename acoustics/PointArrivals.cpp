/*
 * Keeps one field point's arrival list and id under its lock. Appends extend the list in place,
 * and getArrivals hands out that same list.
 */
#include "acoustics/PointArrivals.h"

#include <mutex>

namespace velmora::acoustics {

// The list starts empty, so appendArrivals and getArrivalCount never meet a null list.
PointArrivals::PointArrivals() : arrivals(std::make_shared<ArrivalList>()) {}

PointArrivals::~PointArrivals() = default;

void PointArrivals::appendArrivals(const std::shared_ptr<ArrivalList>& list)
{
    if (!list)
        return;
    std::lock_guard<const Lock> guard(lock);
    // std::vector::insert must not be given a range taken from the vector itself, so this case
    // copies the elements first.
    if (list == arrivals)
    {
        const ArrivalList copy(*list); // appending a list to itself
        arrivals->insert(arrivals->end(), copy.begin(), copy.end());
        return;
    }
    arrivals->insert(arrivals->end(), list->begin(), list->end());
}

std::shared_ptr<ArrivalList> PointArrivals::getArrivals() const
{
    std::lock_guard<const Lock> guard(lock);
    return arrivals;
}

std::size_t PointArrivals::getArrivalCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return arrivals->size();
}

std::uint64_t PointArrivals::getPointId() const
{
    std::lock_guard<const Lock> guard(lock);
    return pointId;
}

void PointArrivals::setPointId(std::uint64_t id)
{
    std::lock_guard<const Lock> guard(lock);
    pointId = id;
}

} // namespace velmora::acoustics
