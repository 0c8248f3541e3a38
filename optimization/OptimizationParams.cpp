#include "optimization/OptimizationParams.h"

#include <utility>

namespace velmora::optimization {

void OptimizationParams::setTopConstraint(bool lockTopValue, double overshoot)
{
    lockTop = lockTopValue;
    topOvershootCabinets = overshoot;
}

void OptimizationParams::setGrouping(std::vector<uint64_t> value)
{
    grouping = std::move(value);
}

} // namespace velmora::optimization
