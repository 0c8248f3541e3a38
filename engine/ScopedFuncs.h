#pragma once

#include <functional>

namespace velmora::measurement {

// Runs one function when it is made and another when it is destroyed. Held through shared
// pointers it turns the moment the last holder lets go into an event (the end of a calculation
// step, of a measurement's run). No lock: it is made on one thread and destroyed on one thread;
// its functions take the locks they need.
class ScopedFuncs
{
public:
    // Runs enter (when not empty) before returning. An exception from enter leaves the
    // constructor; exit is then not run.
    ScopedFuncs(std::function<void()> enter, std::function<void()> exit);
    // Runs exit (when not empty), then destroys exit, then enter. Exit functions run wherever the
    // last holder lets go - also inside the engine thread's lock when a cancel removes a job - so
    // an exception from one is swallowed here rather than taking the process down.
    ~ScopedFuncs();

    ScopedFuncs(const ScopedFuncs&) = delete;
    ScopedFuncs& operator=(const ScopedFuncs&) = delete;

private:
    std::function<void()> enter;
    std::function<void()> exit;
};

} // namespace velmora::measurement
