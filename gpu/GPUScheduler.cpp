/*
 * Runs GPU jobs on a juce thread pool sized from the probed compute GPU count, keeps the jobs it
 * started in a map keyed by id, and times CPU-assist periods against an injectable millisecond
 * clock. registerJob and forgetJob share that map under jobsLock. The destructor sets stopping so
 * new jobs are refused, waits a bounded time for running ones, then ends the pool before the rest
 * goes.
 */
#include "gpu/GPUScheduler.h"

#include "core/concurrency/PoolWorkers.h"
#include "core/concurrency/ThreadRegistry.h"
#include "gpu/GPUCaps.h"
#include "gpu/GPUThreadsListener.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <thread>

namespace velmora::gpu {

namespace {
constexpr auto registryPoll = std::chrono::milliseconds(10);
}

std::uint64_t GPUScheduler::steadyNowMs()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Integer division truncates: 2,999,999 ns gives 2 ms.
    return static_cast<std::uint64_t>(ns.count()) / 1'000'000u;
}

// ---- GPUThreads ----

GPUScheduler::GPUThreads::GPUThreads(Clock clock)
    : gpuComputeCount(getGPUComputeCount()), now(clock ? std::move(clock) : Clock(steadyNowMs))
{
    concurrency::keepThreadRegistryAlive();
    // One thread more than the compute GPU count: two GPUs give three threads, none gives one.
    pool = std::make_unique<juce::ThreadPool>(static_cast<int>(getGPUComputeCount() + 1));
    // Start equals end at first, so the first maybeSetCPUAssistStart passes at once on a clock
    // that does not go backwards.
    cpuAssistStartMs = cpuAssistEndMs = now();
}

// The workers stop before the assist bookkeeping goes: a job still running may consult it.
GPUScheduler::GPUThreads::~GPUThreads()
{
    if (pool)
        concurrency::endIdleWorkers(*pool);
    pool.reset();
}

int GPUScheduler::GPUThreads::getNumThreads() const
{
    return pool ? pool->getNumThreads() : 0;
}

bool GPUScheduler::GPUThreads::maybeSetCPUAssistStart()
{
    std::lock_guard<const Lock> guard(assistLock);
    if (cpuAssisting.load())
        return false;
    const std::uint64_t t = now();
    // A new assist may start only after a pause twice the last assist's length. An assist from 100
    // to 150 ms allows the next at 250 ms or later.
    if (t < cpuAssistEndMs + 2 * (cpuAssistEndMs - cpuAssistStartMs))
        return false;
    cpuAssistStartMs = now();
    cpuAssisting.exchange(true);
    return true;
}

bool GPUScheduler::GPUThreads::setCPUAssistEnd()
{
    std::lock_guard<const Lock> guard(assistLock);
    if (!cpuAssisting.load())
        return false;
    cpuAssistEndMs = now();
    cpuAssisting.exchange(false);
    return true;
}

// ---- GPUScheduler ----

GPUScheduler::GPUScheduler(std::chrono::milliseconds waitLimit, Clock clock)
    : threads(std::make_unique<GPUThreads>(std::move(clock))), wait(waitLimit)
{
}

GPUScheduler::~GPUScheduler()
{
    stopping.exchange(true);
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        if (registeredJobs() == 0)
            break;
        // The wait is bounded; jobs still registered after it are dealt with by ending the pool
        // below.
        if (std::chrono::steady_clock::now() - start > wait)
            break;
        std::this_thread::sleep_for(registryPoll);
    }
    // The pool goes first: a job still running is asked to stop and waited for while the
    // registry, its lock and the assist bookkeeping still exist, so its listener's erase and its
    // last look at the bookkeeping land safely.
    if (threads->pool)
        concurrency::endIdleWorkers(*threads->pool);
    threads->pool.reset();
    threads.reset();
    std::lock_guard<const Lock> guard(jobsLock);
    jobs.clear();
}

std::uint64_t GPUScheduler::getGPUComputeCount()
{
    return GPUCaps().gpuCount;
}

std::unique_ptr<concurrency::JobListener> GPUScheduler::createJobListener()
{
    return std::make_unique<GPUThreadsListener>(this);
}

std::size_t GPUScheduler::registeredJobs() const
{
    std::lock_guard<const Lock> guard(jobsLock);
    return jobs.size();
}

void GPUScheduler::registerJob(std::unique_ptr<concurrency::JobWrapper> job)
{
    if (!job)
        return;
    juce::ThreadPoolJob* poolJob = nullptr;
    {
        std::lock_guard<const Lock> guard(jobsLock);
        const concurrency::JobId id = job->getId();
        if (stopping.load() || jobs.count(id) != 0)
        {
            // Dropped unrun. Its listener must not erase a live entry of the same id.
            if (auto* listener = dynamic_cast<GPUThreadsListener*>(job->getListener()))
                listener->detach();
            job.reset();
            return;
        }
        poolJob = job->releasePoolJob();
        jobs.emplace(id, std::move(job));
    }
    // With true, the pool deletes the job when it finishes. Adding outside jobsLock lets the pool
    // start the job without this thread still holding the lock that forgetJob needs.
    threads->pool->addJob(poolJob, true);
}

void GPUScheduler::forgetJob(concurrency::JobId id)
{
    // Declared before the guard, so the wrapper is destroyed after jobsLock is released.
    std::unique_ptr<concurrency::JobWrapper> gone;
    std::lock_guard<const Lock> guard(jobsLock);
    const auto found = jobs.find(id);
    if (found != jobs.end())
    {
        gone = std::move(found->second);
        jobs.erase(found);
    }
}

} // namespace velmora::gpu
