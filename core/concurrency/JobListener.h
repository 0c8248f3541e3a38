#pragma once

#include "core/concurrency/JobId.h"

#include <cstdint>
#include <memory>

namespace velmora::concurrency {

enum class JobState : std::int32_t
{
    None = 0,           // listener attached, nothing reported yet
    Queued = 1,         // handed to a pool or to the GPU scheduler
    Started = 2,        // the job's run began
    ExitSignalSent = 3, // the pool asked the running job to stop; its cancel flag is raised
    Cancelled = 4,      // the body returned after an exit signal; the completion was skipped
    Finished = 5        // the body returned without an exit signal and the completion ran
};

// Observer of one job, owned by that job. The callbacks run on the thread that causes the
// transition (submitting thread, pool worker, or whichever thread destroys the job object) and
// do nothing by default. onStep is never called by the job machinery.
class JobListener
{
public:
    class Impl;

    JobListener();
    virtual ~JobListener();

    JobListener(const JobListener&) = delete;
    JobListener& operator=(const JobListener&) = delete;

    virtual void onCancel(std::uint64_t jobId);
    virtual void onQueuedJob(std::uint64_t jobId);
    virtual void onStartedJob(std::uint64_t jobId);
    virtual void onFinishedJob(std::uint64_t jobId);
    virtual void onJobDestroy(std::uint64_t jobId);
    virtual void onStep(std::uint64_t jobId);

    // The state the job machinery last recorded for the job.
    JobState getState() const;

    // The job machinery's side of the listener (state and stop signal); see JobListenerImpl.h.
    Impl& getImpl() const { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

} // namespace velmora::concurrency
