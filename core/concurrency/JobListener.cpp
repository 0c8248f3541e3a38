/*
 * Default listener callbacks do nothing; the job machinery drives a listener through its Impl,
 * whose set... methods record the new state and call the matching callback only when the state
 * actually changes, so repeating a transition reports it once. exitSignalSent is the one
 * transition without a callback: it records the stop request and raises the job's shared cancel
 * flag.
 */
#include "core/concurrency/JobListener.h"

#include "core/concurrency/JobListenerImpl.h"

#include <new>

namespace velmora::concurrency {

JobListener::JobListener()
    : impl(new (std::nothrow) Impl())
{
    if (impl == nullptr)
        throw std::bad_alloc();
}

JobListener::~JobListener() = default;

void JobListener::onCancel(std::uint64_t) {}
void JobListener::onQueuedJob(std::uint64_t) {}
void JobListener::onStartedJob(std::uint64_t) {}
void JobListener::onFinishedJob(std::uint64_t) {}
void JobListener::onJobDestroy(std::uint64_t) {}
void JobListener::onStep(std::uint64_t) {}

JobState JobListener::getState() const
{
    return static_cast<JobState>(impl->getState());
}

void JobListener::Impl::exitSignalSent()
{
    state.store(static_cast<int>(JobState::ExitSignalSent));
    // The flag is null until the listener has been given to a job, so a stop signal before then
    // only changes the state.
    if (cancelFlag != nullptr)
        cancelFlag->store(true);
}

void JobListener::Impl::setQueuedJob(std::uint64_t jobId, JobListener& listener)
{
    moveTo(JobState::Queued, [&] { listener.onQueuedJob(jobId); });
}

void JobListener::Impl::setStartedJob(std::uint64_t jobId, JobListener& listener)
{
    moveTo(JobState::Started, [&] { listener.onStartedJob(jobId); });
}

void JobListener::Impl::setFinishedJob(std::uint64_t jobId, JobListener& listener)
{
    moveTo(JobState::Finished, [&] { listener.onFinishedJob(jobId); });
}

void JobListener::Impl::setCancelledJob(std::uint64_t jobId, JobListener& listener)
{
    moveTo(JobState::Cancelled, [&] { listener.onCancel(jobId); });
}

} // namespace velmora::concurrency
