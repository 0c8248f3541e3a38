#include "engine/FieldPoints.h"

#include <chrono>

namespace velmora::simulation {

FieldPoints::FieldPoints() : created(nowMilliseconds())
{
}

// The guard argument is built before the delegated-to constructor starts, so the source stays
// locked while its points are copied.
FieldPoints::FieldPoints(const FieldPoints& other)
    : FieldPoints(other, std::unique_lock<const Lock>(other.lock))
{
}

FieldPoints::FieldPoints(const FieldPoints& other, std::unique_lock<const Lock>)
    : std::vector<FieldPoint>(other), Uid(), created(other.created)
{
}

FieldPoints::~FieldPoints() = default;

int64_t FieldPoints::getCreated() const
{
    std::lock_guard<const Lock> guard(lock);
    return created;
}

int64_t FieldPoints::nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace velmora::simulation
