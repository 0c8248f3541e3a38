#pragma once

#include "core/concurrency/JobListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace velmora::concurrency {

// The state a JobListener keeps for the job machinery. It is registered as a stop-signal
// listener of its job's pool job object, so that a pool's request to stop the job raises the
// job's shared cancel flag.
//
// Each set... operation compares only with its own target state, so a later transition
// overwrites an earlier one (a stop signal that came before the run began is overwritten by
// Started).
class JobListener::Impl : public juce::Thread::Listener
{
public:
    Impl() = default;
    ~Impl() override = default;

    // The pool asked the job to stop: state ExitSignalSent, cancel flag raised. No callback.
    void exitSignalSent() override;

    void setQueuedJob(std::uint64_t jobId, JobListener& listener);
    void setStartedJob(std::uint64_t jobId, JobListener& listener);
    void setFinishedJob(std::uint64_t jobId, JobListener& listener);
    void setCancelledJob(std::uint64_t jobId, JobListener& listener);
    int getState() const { return state.load(); }

    // Set once, when the listener is given to a job, before the job can be queued.
    void attachCancelFlag(std::shared_ptr<std::atomic<bool>> flag) { cancelFlag = std::move(flag); }

private:
    // Moves to target and calls notify unless the state already was target.
    template <typename Notify>
    void moveTo(JobState target, Notify&& notify)
    {
        if (state.exchange(static_cast<int>(target)) != static_cast<int>(target))
            notify();
    }

    std::shared_ptr<std::atomic<bool>> cancelFlag;
    std::atomic<int> state { static_cast<int>(JobState::None) };
};

} // namespace velmora::concurrency
