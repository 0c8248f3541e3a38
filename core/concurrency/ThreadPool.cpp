#include "core/concurrency/ThreadPool.h"

#include "core/concurrency/JobListenerImpl.h"
#include "core/concurrency/JobWrapperImpl.h"
#include "core/concurrency/PoolWorkers.h"
#include "core/concurrency/ThreadPoolListener.h"
#include "core/concurrency/ThreadRegistry.h"

#include <chrono>
#include <mutex>
#include <new>
#include <thread>

namespace velmora::concurrency {

namespace {

constexpr int shutdownWaitMs = 60000;
constexpr auto shutdownPoll = std::chrono::milliseconds(10);

} // namespace

ThreadPool::ThreadPool(int numThreads)
    : pool((keepThreadRegistryAlive(), new (std::nothrow) juce::ThreadPool(numThreads < 1 ? 1 : numThreads)))
{
    if (pool == nullptr)
        throw std::bad_alloc();
}

ThreadPool::~ThreadPool()
{
    shuttingDown = true;
    waitForAll(shutdownWaitMs);

    const auto start = std::chrono::steady_clock::now();
    while (getNumTrackedJobs() > 0
           && std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(shutdownWaitMs))
        std::this_thread::sleep_for(shutdownPoll);

    // The workers stop, and the jobs still queued are destroyed, while `lock` and `jobs` are
    // still there for their onJobDestroy.
    endIdleWorkers(*pool);
    pool.reset();
}

JobId ThreadPool::addJob(std::unique_ptr<JobWrapper>&& job)
{
    if (shuttingDown || job == nullptr)
        return 0;

    auto& impl = job->getImpl();
    if (impl.listener == nullptr)
    {
        job->assignJobListener(std::make_unique<ThreadPoolListener>(this));
    }
    else
    {
        // A listener of the job's own does not know this pool; without the hook the wrapper
        // would stay in `jobs` for good and hold up the pool's destruction.
        auto* ours = dynamic_cast<ThreadPoolListener*>(impl.listener.get());
        if (ours == nullptr || ours->getPool() != this)
            impl.destroyHook = [this](JobId id) { forgetJob(id); };
    }
    impl.listener->getImpl().setQueuedJob(job->getId(), *impl.listener);

    std::lock_guard<const Lock> guard(lock);
    const JobId id = job->getId();
    juce::ThreadPoolJob* const poolJob = job->releasePoolJob();
    jobs[id] = std::move(job);
    pool->addJob(poolJob, true);
    return id;
}

void ThreadPool::moveJobToFront(std::uint64_t jobId)
{
    if (jobId == 0)
        return;
    std::lock_guard<const Lock> guard(lock);
    const auto found = jobs.find(jobId);
    if (found != jobs.end())
        pool->moveJobToFront(&found->second->getImpl());
}

void ThreadPool::waitForAll(int timeoutMs) const
{
    // Job pointers are only compared by the JUCE pool, never used, so a job that ends between
    // getJob and the wait is harmless.
    const int count = pool->getNumJobs();
    for (int i = 0; i < count; ++i)
        if (auto* job = pool->getJob(i))
            pool->waitForJobToFinish(job, timeoutMs);

    while (pool->getNumJobs() > 0)
        if (auto* job = pool->getJob(0))
            pool->waitForJobToFinish(job, timeoutMs);
}

int ThreadPool::getNumJobs() const
{
    return pool->getNumJobs();
}

void ThreadPool::removeJob(std::uint64_t jobId)
{
    if (jobId == 0)
        return;
    std::lock_guard<const Lock> guard(lock);
    const auto found = jobs.find(jobId);
    if (found == jobs.end())
        return;
    // A queued job is destroyed inside this call and forgets itself (recursive `lock`); the
    // iterator is not used afterwards.
    pool->removeJob(&found->second->getImpl(), true, 0);
}

void ThreadPool::removeAllJobs()
{
    std::lock_guard<const Lock> guard(lock);
    pool->removeAllJobs(true, 0);
}

std::size_t ThreadPool::getNumTrackedJobs() const
{
    std::lock_guard<const Lock> guard(lock);
    return jobs.size();
}

void ThreadPool::forgetJob(JobId jobId)
{
    std::lock_guard<const Lock> guard(lock);
    jobs.erase(jobId);
}

} // namespace velmora::concurrency
