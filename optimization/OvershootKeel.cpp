/*
 * Guards the kept top's overshoot sample count with the inherited keelLock, so reads and writes
 * never interleave.
 */
#include "optimization/OvershootKeel.h"

#include <mutex>

namespace velmora::optimization {

uint64_t OvershootKeel::getOvershootSamples() const
{
    std::lock_guard<const Lock> guard(keelLock);
    return overshootSamples;
}

void OvershootKeel::setOvershootSamples(uint64_t value)
{
    std::lock_guard<const Lock> guard(keelLock);
    overshootSamples = value;
}

} // namespace velmora::optimization
