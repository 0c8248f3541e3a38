#pragma once

#include "core/concurrency/JobListener.h"
#include "core/concurrency/JobWrapper.h"

#include <cstdint>
#include <memory>

namespace velmora::concurrency {

// Where the engine thread hands GPU summation jobs. The GPU subsystem implements it (its
// scheduler keeps a stopping flag, a map from job id to wrapper under its own lock, and a JUCE
// pool of its own) and gives it to the EngineThread constructor; an engine thread without one
// runs GPU jobs on its CPU pool. The summation stage reaches it again through
// EngineThread::getGPUScheduler.
//
// EngineThread::addGPUJob calls, in this order:
//   isStopping()        - when true, the job is dropped with its job object and never runs;
//   createJobListener() - only for a job without a listener: a listener whose onJobDestroy
//                         erases the job's id from the scheduler's map under the scheduler's lock;
//   then marks the job Queued through its listener, and hands it over:
//   registerJob(job)    - takes poolJob = job->releasePoolJob() and moves the wrapper into the
//                         map under job->getId(), both under the scheduler's lock; after
//                         releasing the lock, adds poolJob to its juce::ThreadPool as a job the
//                         pool deletes when finished (addJob(poolJob, true)).
//
// The summation stage also reads the scheduler's GPU bookkeeping: how many GPU indices to try,
// and the CPU-assist rule it consults when every usable GPU is busy.
//
// The destructor runs after the engine thread has stopped and before the CPU pool goes: it sets
// the stopping flag, waits up to 60 s for the map to empty, and stops its workers before its map
// and lock are destroyed.
class IGPUJobScheduler
{
public:
    virtual ~IGPUJobScheduler() = default;

    virtual bool isStopping() const = 0;
    virtual std::unique_ptr<JobListener> createJobListener() = 0;
    virtual void registerJob(std::unique_ptr<JobWrapper> job) = 0;

    // GPU indices the summation stage tries; fixed when the scheduler is made.
    virtual std::uint64_t gpuComputeCount() const = 0;
    // True when a CPU assist may start now, and then starts it; setCPUAssistEnd ends it (false
    // when none was under way).
    virtual bool maybeSetCPUAssistStart() = 0;
    virtual bool setCPUAssistEnd() = 0;
};

} // namespace velmora::concurrency
