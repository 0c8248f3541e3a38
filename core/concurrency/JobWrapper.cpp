/*
 * JobWrapper packages a job function, an optional completion and an optional listener into a
 * juce::ThreadPoolJob (its Impl). The wrapper owns that pool job until releasePoolJob hands it to
 * a pool, after which only the pool deletes it. When run, the job reports Started, runs the
 * function, then either becomes Cancelled when an exit signal arrived during the run or runs the
 * completion and becomes Finished. Destroying the pool job tells the listener and the destroy
 * hook.
 */
#include "core/concurrency/JobWrapper.h"

#include "core/concurrency/JobListenerImpl.h"
#include "core/concurrency/JobWrapperImpl.h"

#include <new>

namespace velmora::concurrency {

namespace {

// Ids are never reused, unlike the addresses of job objects: cancelling by the id of a job
// that is long gone can never hit a later job.
JobId nextJobId()
{
    static std::atomic<JobId> counter { 1 };
    // Only uniqueness matters, so relaxed ordering suffices; fetch_add returns the value before
    // the increment, so the first id is 1.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

JobWrapper::Impl::Impl(const std::string& name, JobId jobId)
    : juce::ThreadPoolJob(juce::String::fromUTF8(name.c_str())),
      id(jobId),
      cancelFlag(std::make_shared<std::atomic<bool>>(false))
{
}

JobWrapper::Impl::~Impl()
{
    if (listener != nullptr)
    {
        // The listener leaves the stop-signal list before onJobDestroy, so no stop signal reaches
        // it from here on.
        removeListener(&listener->getImpl());
        listener->onJobDestroy(id);
    }
    if (destroyHook)
        destroyHook(id);
}

juce::ThreadPoolJob::JobStatus JobWrapper::Impl::runJob()
{
    JobListener* const observer = listener.get();
    if (observer != nullptr)
        observer->getImpl().setStartedJob(id, *observer);

    job();

    // Without a listener there is no state to consult, so the completion always runs.
    if (observer == nullptr)
    {
        if (completion)
            completion();
        return jobHasFinished;
    }

    auto& state = observer->getImpl();
    // Example: a stop signal during job() leaves ExitSignalSent, which becomes Cancelled and skips
    // the completion; a signal before the run was overwritten by Started, so the completion runs.
    if (state.getState() == static_cast<int>(JobState::ExitSignalSent))
        state.setCancelledJob(id, *observer);
    if (state.getState() != static_cast<int>(JobState::Cancelled))
    {
        if (completion)
            completion();
        state.setFinishedJob(id, *observer);
    }
    return jobHasFinished;
}

JobWrapper::JobWrapper(const std::string& jobName)
    : impl(nullptr),
      id(nextJobId()),
      name(jobName)
{
    // Allocated without throwing and turned into std::bad_alloc here, so a failed allocation
    // surfaces as that exception.
    impl = new (std::nothrow) Impl(jobName, id);
    if (impl == nullptr)
        throw std::bad_alloc();
}

JobWrapper::~JobWrapper()
{
    if (ownsJobObject)
        delete impl;
}

void JobWrapper::assignJob(std::function<void()> job)
{
    impl->job = std::move(job);
}

void JobWrapper::assignCompletion(std::function<void()> completion)
{
    impl->completion = std::move(completion);
}

void JobWrapper::assignJobListener(std::unique_ptr<JobListener>&& listener)
{
    // The old listener leaves the stop-signal list before it is destroyed.
    if (impl->listener != nullptr)
        impl->removeListener(&impl->listener->getImpl());

    impl->listener = std::move(listener);

    if (impl->listener != nullptr)
    {
        // The cancel flag is attached before the listener is registered for stop signals, so any
        // signal it receives finds the flag.
        impl->listener->getImpl().attachCancelFlag(impl->cancelFlag);
        impl->addListener(&impl->listener->getImpl());
    }
}

std::shared_ptr<std::atomic<bool>> JobWrapper::getCancelFlag() const
{
    return impl->cancelFlag;
}

JobListener* JobWrapper::getListener() const
{
    return impl->listener.get();
}

juce::ThreadPoolJob* JobWrapper::releasePoolJob()
{
    // From here the wrapper's destructor leaves impl alone; its accessors still reach impl, so
    // they work only while the new owner keeps the pool job alive.
    ownsJobObject = false;
    return impl;
}

} // namespace velmora::concurrency
