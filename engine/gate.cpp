/*
 * Implements the countdown latch declared in gate.h. countDown and tryWait each take one of its
 * two mutexes in turn and release it before taking the other.
 */
#include "engine/gate.h"

namespace velmora::measurement {

gate::gate(int64_t initialCount) : count(initialCount) {}

void gate::countDown(long)
{
    int64_t before = 0;
    {
        std::lock_guard<std::mutex> guard(countMutex);
        before = count;
        count = before - 1;
    }
    // before <= 1 means the count is now zero or below, so every arrival from the last one on
    // notifies, not only the one that reaches zero.
    if (before <= 1)
        drained.notify_all();
}

bool gate::tryWait()
{
    {
        std::lock_guard<std::mutex> guard(countMutex);
        if (count > 0)
            return false;
    }
    std::lock_guard<std::mutex> guard(firedMutex);
    if (fired)
        return false;
    fired = true;
    return true;
}

bool gate::arriveAndTryWait(long)
{
    countDown();
    return tryWait();
}

int64_t gate::getCount() const
{
    std::lock_guard<std::mutex> guard(countMutex);
    return count;
}

} // namespace velmora::measurement
