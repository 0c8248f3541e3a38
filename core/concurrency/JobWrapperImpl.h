#pragma once

#include "core/concurrency/JobListener.h"
#include "core/concurrency/JobWrapper.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora::concurrency {

// The pool job object of a JobWrapper, run and deleted by a JUCE pool.
class JobWrapper::Impl : public juce::ThreadPoolJob
{
public:
    Impl(const std::string& name, JobId id);
    // Tells the listener (onJobDestroy) and then the owning pool's hook before the listener,
    // the cancel flag, the completion and the body go.
    ~Impl() override;

    // On a pool worker: Started, body, then either Cancelled (stop signal seen) or the
    // completion and Finished. An exception from the body or the completion leaves at once; the
    // JUCE worker swallows it and deletes the job.
    JobStatus runJob() override;

    const JobId id;
    std::function<void()> job;
    std::function<void()> completion;
    std::shared_ptr<std::atomic<bool>> cancelFlag;
    std::unique_ptr<JobListener> listener;
    // Set by a pool whose map must forget the job although the job's listener is not the
    // pool's own; called last from the destructor.
    std::function<void(JobId)> destroyHook;
};

} // namespace velmora::concurrency
