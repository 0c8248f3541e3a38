#include "engine/Transducer2UIDs.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace velmora::hardware {

namespace {

// Halves are rounded away from zero (std::round). A NaN gives 0 and values beyond the int64 range
// saturate instead of converting with undefined behaviour.
int64_t toMillimetres(double metres)
{
    const double mm = std::round(metres * 1000.0);
    if (std::isnan(mm))
        return 0;
    if (mm <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    if (mm >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(mm);
}

} // namespace

TransducerCacheKey TransducerCacheKey::fromPosition(const math::Vector3T<double>& metres)
{
    return { toMillimetres(metres.x), toMillimetres(metres.y), toMillimetres(metres.z) };
}

TransducerCacheData Transducer2UIDs::find(const math::Vector3T<double>& metres) const
{
    const TransducerCacheKey key = TransducerCacheKey::fromPosition(metres);
    std::lock_guard<const Lock> guard(lock);
    const auto it = entries.find(key);
    return it != entries.end() ? it->second : TransducerCacheData{};
}

void Transducer2UIDs::clear()
{
    std::lock_guard<const Lock> guard(lock);
    entries.clear();
}

} // namespace velmora::hardware
