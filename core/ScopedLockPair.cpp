#include "core/ScopedLockPair.h"

#include <mutex>
#include <stdexcept>

namespace velmora {

ScopedLockPair::ScopedLockPair(const ILock& firstLock, const ILock& secondLock)
    : first(firstLock), second(secondLock)
{
    if (&first == &second)
        throw std::invalid_argument("ScopedLockPair cctor");
    // std::lock never holds one lock while it waits for the other: lock one, try the other,
    // back off and yield, then start from the other side.
    std::lock(first, second);
}

ScopedLockPair::~ScopedLockPair()
{
    first.unlock();
    second.unlock();
}

} // namespace velmora
