#pragma once

// How long a test waits for another process (a server's reply, a child's exit, a server coming
// up): for a given time, and past it for as long as that process keeps working. A wall clock
// alone measures how busy the machine is, not whether the process hangs: on a loaded machine a
// working server is slow but keeps using the processor, while a hung one waits idle.

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace velmora::test {

// Processor time the process has used so far, all its threads (ended ones included); for the
// calling process without the calling thread's own, which only waits. Zero when it cannot be
// read (the process has gone).
inline std::chrono::nanoseconds processorTimeOf(pid_t pid)
{
    const auto read = [](clockid_t clock) {
        timespec t{};
        if (::clock_gettime(clock, &t) != 0)
            return std::chrono::nanoseconds(0);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    clockid_t clock{};
    if (::clock_getcpuclockid(pid, &clock) != 0)
        return std::chrono::nanoseconds(0);
    const auto total = read(clock);
    return pid == ::getpid() ? total - read(CLOCK_THREAD_CPUTIME_ID) : total;
}

// Passes `idle` after the start, unless the watched process is at work then: from that moment
// on it passes once the process has been idle for `idle`, that is in none of the checks since
// (one per checkInterval) did it use more than busyShare of one processor. An idle server's own
// housekeeping (the timed waits of its pools and of its accept thread) stays far below that
// share; a server at work on a machine with several times more runnable threads than cores gets
// far more. The process is looked for only when the first `idle` has passed, so that a wait that
// ends sooner, which a test may time, never spends anything on it. Without a process (nullptr or
// a lookup that finds none) it is a plain deadline.
class IdleDeadline
{
public:
    static constexpr std::chrono::milliseconds checkInterval{250};
    static constexpr double busyShare = 0.05;

    IdleDeadline(std::function<pid_t()> watched, std::chrono::milliseconds idle)
        : watched(std::move(watched)), idle(idle), lastWork(Clock::now()), lastCheck(lastWork)
    {
    }
    // A plain deadline, `idle` from now.
    explicit IdleDeadline(std::chrono::milliseconds idle) : IdleDeadline(nullptr, idle) {}

    bool passed()
    {
        const auto now = Clock::now();
        if (pid > 0 && now - lastCheck >= checkInterval)
            check(now);
        if (now - lastWork < idle)
            return false;
        if (!watched || pid != 0)
            return true;
        // The first idle is over: one more interval tells whether the process is at work.
        pid = watched();
        if (pid <= 0)
        {
            pid = -1;
            return true;
        }
        lastTime = processorTimeOf(pid);
        lastCheck = now;
        lastWork = now - idle + checkInterval;
        return false;
    }

    // How long to wait before asking passed() again, in whole milliseconds (0: ask now).
    int untilNextCheckMs() const
    {
        auto next = lastWork + idle;
        if (pid > 0)
            next = std::min(next, lastCheck + checkInterval);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // Rounded up, so that a wait of the whole time is never cut a millisecond short.
        return left > 0 ? static_cast<int>(left) + 1 : 0;
    }

private:
    using Clock = std::chrono::steady_clock;

    void check(Clock::time_point now)
    {
        const auto time = processorTimeOf(pid);
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - lastCheck);
        if (static_cast<double>((time - lastTime).count()) >= busyShare * static_cast<double>(elapsed.count()))
            lastWork = now;
        lastCheck = now;
        lastTime = time;
    }

    const std::function<pid_t()> watched;
    const std::chrono::milliseconds idle;
    pid_t pid = 0; // 0: not looked for yet; -1: none found
    Clock::time_point lastWork;
    Clock::time_point lastCheck;
    std::chrono::nanoseconds lastTime{0};
};

} // namespace velmora::test
