#include "optimization/AutoSplayResult.h"

#include "core/ScopedLockPair.h"

#include <mutex>

namespace velmora::optimization {

AutoSplayResult::AutoSplayResult(const AutoSplayResult& other)
    : state(other.getState())
{
}

AutoSplayResult& AutoSplayResult::operator=(const AutoSplayResult& other)
{
    ScopedLockPair both(other.lock, lock);
    state = other.state;
    return *this;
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

} // namespace velmora::optimization
