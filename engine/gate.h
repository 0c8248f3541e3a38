#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora::measurement {

// A one-shot countdown latch for jobs that run in parallel: each arrival counts down once, and
// exactly one caller of tryWait - the first to find the count drained - is let through to carry
// on. A gate is never reset; a new stage makes a new gate.
//
// The count and the fired flag each have their own mutex and the two are never held together, so
// countDown and tryWait may be called from any thread at any time.
class gate
{
public:
    explicit gate(int64_t count);
    gate(const gate&) = delete;
    gate& operator=(const gate&) = delete;

    // One arrival; the argument is not read. Counting past zero makes the count negative and
    // changes nothing else.
    void countDown(long unused = 0);
    // True for exactly one caller: the first that finds the count at or below zero.
    bool tryWait();
    // countDown, then tryWait.
    bool arriveAndTryWait(long unused = 0);

    // The arrivals still expected (negative once counted past zero).
    int64_t getCount() const;

private:
    std::mutex firedMutex;
    bool fired = false;
    mutable std::mutex countMutex;
    std::condition_variable drained; // notified when the count reaches zero; nothing waits on it
    int64_t count;
};

} // namespace velmora::measurement
