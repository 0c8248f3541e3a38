/*
 * Holds the outcome of an auto-splay run: a state code, a cluster uid, a pitch, one configuration
 * per cabinet and a bottom-of-coverage arc length. Each getter and setter holds the object's lock
 * for one field only. A field is never read half-written, but fields read one after another may
 * come from different writes. Getters return copies, the cabinet list included.
 */
#include "optimization/AutoSplayResult.h"

#include "core/ScopedLockPair.h"

#include <mutex>
#include <utility>

namespace velmora::optimization {

AutoSplayResult::AutoSplayResult(const AutoSplayResult& other)
{
    // Both locks are held for the whole copy, because copyFrom takes none itself.
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
}

AutoSplayResult& AutoSplayResult::operator=(const AutoSplayResult& other)
{
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
    return *this;
}

// Copies every field but the lock; callers must hold both objects' locks.
void AutoSplayResult::copyFrom(const AutoSplayResult& other)
{
    state = other.state;
    clusterUid = other.clusterUid;
    pitch = other.pitch;
    cabinets = other.cabinets;
    bottomOfCoverageS = other.bottomOfCoverageS;
}

AutoSplayResultCode AutoSplayResult::getState() const
{
    std::lock_guard<const Lock> guard(lock);
    return state;
}

void AutoSplayResult::setState(AutoSplayResultCode value)
{
    std::lock_guard<const Lock> guard(lock);
    state = value;
}

uint64_t AutoSplayResult::getClusterUid() const
{
    std::lock_guard<const Lock> guard(lock);
    return clusterUid;
}

void AutoSplayResult::setClusterUid(uint64_t value)
{
    std::lock_guard<const Lock> guard(lock);
    clusterUid = value;
}

double AutoSplayResult::getPitch() const
{
    std::lock_guard<const Lock> guard(lock);
    return pitch;
}

void AutoSplayResult::setPitch(double value)
{
    std::lock_guard<const Lock> guard(lock);
    pitch = value;
}

std::vector<CabinetConfig> AutoSplayResult::getCabinets() const
{
    std::lock_guard<const Lock> guard(lock);
    return cabinets;
}

void AutoSplayResult::setCabinets(std::vector<CabinetConfig> value)
{
    std::lock_guard<const Lock> guard(lock);
    cabinets = std::move(value);
}

double AutoSplayResult::getBottomOfCoverageS() const
{
    std::lock_guard<const Lock> guard(lock);
    return bottomOfCoverageS;
}

void AutoSplayResult::setBottomOfCoverageS(double value)
{
    std::lock_guard<const Lock> guard(lock);
    bottomOfCoverageS = value;
}

} // namespace velmora::optimization
