#pragma once

#include "core/concurrency/IGPUJobScheduler.h"
#include "core/concurrency/JobId.h"
#include "core/concurrency/JobWrapper.h"

#include <cstdint>
#include <memory>

namespace velmora::concurrency {

class ThreadPool;

// The engine's dispatcher thread "engineThread". Submitting threads append jobs to a pending
// list and wake it; each time it wakes it hands the whole list to its CPU ThreadPool, moving
// every job marked toFront to the head of the pool's queue, so the pool works newest first.
// GPU jobs go straight to the GPU scheduler (or, without one, to the CPU pool).
//
// Lock order: the engine thread's lock, then the CPU pool's lock, then the JUCE pool's lock.
class EngineThread
{
public:
    // A CPU pool sized by cpuPoolSize from this machine's processor counts, no GPU scheduler.
    EngineThread();
    // gpuScheduler may be null. The thread is not started. Throws std::bad_alloc when the pool
    // cannot be created.
    explicit EngineThread(int numCpuThreads, std::unique_ptr<IGPUJobScheduler> gpuScheduler = nullptr);
    // Drops the pending jobs, waits without limit for the CPU pool's jobs, stops the thread,
    // then destroys the GPU scheduler and finally the CPU pool.
    ~EngineThread();

    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Worker threads for physical and logical processor counts: the physical count when the
    // logical one exceeds it by more than one, otherwise one fewer than the physical count, at
    // least 1.
    static int cpuPoolSize(int physicalProcessors, int logicalProcessors);

    // Queues the job for the CPU pool and returns its id; starts the thread if needed and returns
    // only once its loop runs. Returns 0, destroying the job, when job is null, while paused or
    // while the engine thread is being torn down.
    JobId addJob(std::unique_ptr<JobWrapper> job, bool toFront);

    // Hands a job to the GPU scheduler at once (not pending, not moved to the front, accepted
    // while paused). A job refused by a stopping scheduler is destroyed without running.
    void addGPUJob(std::unique_ptr<JobWrapper> job);

    // Destroys the pending jobs; removes the CPU pool's queued jobs and signals its running ones
    // to stop, without waiting. GPU jobs are not touched.
    void cancelAllJobs();

    // Starts the thread if it does not run; ends a pause and hands over what is pending.
    void start();
    // New jobs are refused until start(); the thread keeps running.
    void pause();

    bool hasJobs() const;

    // Waits (2 ms polls) until nothing is pending, then for every job of the CPU pool, each wait
    // bounded by timeoutMs. Returns without waiting on the pool when the pending list has not
    // drained after timeoutMs.
    void waitForJobs(int timeoutMs) const;

    // Destroys the job if it is pending; removes it from the CPU pool if it is queued there, or
    // signals it to stop if it runs. Returns at once; an unknown id changes nothing.
    void removeJob(std::uint64_t jobId);

    // The scheduler given at construction, for the GPU summation stage; null without one.
    IGPUJobScheduler* getGPUScheduler() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace velmora::concurrency
