#pragma once

#include "core/Lock.h"
#include "core/concurrency/JobId.h"
#include "core/concurrency/JobWrapper.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace juce {
class ThreadPool;
}

namespace velmora::concurrency {

// A fixed set of worker threads (a juce::ThreadPool) that owns the jobs it accepted: the JUCE
// pool owns each job object until it has run or was removed while queued, and `jobs` keeps each
// job's wrapper until then. A worker takes the first queued job that is not running.
//
// Lock order: `lock`, then the JUCE pool's own lock. Job objects are destroyed outside the JUCE
// pool's lock, and their destruction takes `lock` (forgetJob).
class ThreadPool
{
public:
    // Throws std::bad_alloc when the JUCE pool cannot be created.
    explicit ThreadPool(int numThreads);
    // Refuses new jobs, waits for the queued and running ones (each wait bounded by 60 s), waits
    // up to 60 s more for their wrappers to go, then stops the workers, waiting for each one to
    // leave however long the machine keeps it waiting (endIdleWorkers).
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Marks the job queued (giving it a ThreadPoolListener when it has no listener) and appends
    // it to the queue. Returns its id, or 0 when the pool is shutting down or job is null; a
    // refused wrapper stays with the caller.
    JobId addJob(std::unique_ptr<JobWrapper>&& job);

    // Moves a queued, not running job to the head of the queue; the others keep their order.
    void moveJobToFront(std::uint64_t jobId);

    // Returns once the JUCE pool holds no job; timeoutMs (-1: no limit) bounds each wait for a
    // single job, not the whole call.
    void waitForAll(int timeoutMs) const;

    // Jobs queued or running, read under the JUCE pool's lock.
    int getNumJobs() const;

    // Removes one job without waiting: a queued job is destroyed at once, a running one gets the
    // stop signal (its cancel flag is raised) and ends on its own. An unknown id changes nothing.
    void removeJob(std::uint64_t jobId);

    // removeJob for every job of the pool.
    void removeAllJobs();

    // Wrappers held for jobs that were accepted and whose job object still exists.
    std::size_t getNumTrackedJobs() const;

private:
    friend class ThreadPoolListener;

    // Called when a job object of this pool is destroyed.
    void forgetJob(JobId jobId);

    std::map<JobId, std::unique_ptr<JobWrapper>> jobs;
    std::unique_ptr<juce::ThreadPool> pool;
    Lock lock;
    std::atomic<bool> shuttingDown { false };
};

} // namespace velmora::concurrency
