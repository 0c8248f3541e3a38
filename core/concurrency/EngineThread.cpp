#include "core/concurrency/EngineThread.h"

#include "core/Lock.h"
#include "core/concurrency/JobListenerImpl.h"
#include "core/concurrency/JobWrapperImpl.h"
#include "core/concurrency/ThreadPool.h"
#include "core/concurrency/ThreadPoolListener.h"
#include "core/platform/MachineInfo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace velmora::concurrency {

namespace {

constexpr auto pendingPoll = std::chrono::milliseconds(2);
constexpr int threadStopMs = 5000;

void markQueued(JobWrapper& job)
{
    if (JobListener* listener = job.getListener())
        listener->getImpl().setQueuedJob(job.getId(), *listener);
}

} // namespace

class EngineThread::Impl : public juce::Thread
{
public:
    Impl(int numCpuThreads, std::unique_ptr<IGPUJobScheduler> scheduler)
        : juce::Thread("engineThread"),
          cpuPool(std::make_unique<ThreadPool>(numCpuThreads)),
          gpuScheduler(std::move(scheduler))
    {
    }

    ~Impl() override
    {
        {
            std::lock_guard<const Lock> guard(lock);
            dropPending();
        }

        if (cpuPool != nullptr)
        {
            // Another thread's addJob can refill `pending` while the loop still runs. A loop that
            // is paused or not running would never drain it: those jobs are dropped instead.
            while (!pendingEmpty())
            {
                if (paused || !isThreadRunning())
                {
                    std::lock_guard<const Lock> guard(lock);
                    dropPending();
                }
                else
                {
                    std::this_thread::sleep_for(pendingPoll);
                }
            }
            cpuPool->waitForAll(-1);
        }

        // From here on addJob refuses, so a job submitted during the teardown (a GPU job's
        // completion, say) cannot restart the thread.
        exitRequested = true;
        if (getThreadId() != getCurrentThreadId())
            stopThread(threadStopMs);
        // Members go in reverse order: pending, lock, started, GPU scheduler, CPU pool.
    }

    void run() override
    {
        if (cpuPool == nullptr)
            return;
        started.signal();

        while (!threadShouldExit() && !exitRequested)
        {
            wait(-1);
            if (paused)
                continue;
            handOverPending();
        }
    }

    // Under `lock`: every pending job goes to the CPU pool in arrival order, each one marked
    // toFront moved to the queue's head, so a batch ends up ahead of every older job, its last
    // job first.
    void handOverPending()
    {
        std::lock_guard<const Lock> guard(lock);
        for (auto& job : pending)
        {
            const bool toFront = job->getToFront();
            const JobId id = cpuPool->addJob(std::move(job));
            if (id != 0 && toFront)
                cpuPool->moveJobToFront(id);
        }
        // A wrapper the pool refused still owns its job object and destroys it here.
        pending.clear();
    }

    // Caller holds `lock`. The newest job goes first.
    void dropPending()
    {
        while (!pending.empty())
            pending.pop_back();
    }

    bool pendingEmpty() const
    {
        std::lock_guard<const Lock> guard(lock);
        return pending.empty();
    }

    std::atomic<bool> paused { false };
    std::atomic<bool> exitRequested { false };
    std::unique_ptr<ThreadPool> cpuPool;
    std::unique_ptr<IGPUJobScheduler> gpuScheduler;
    // Manual reset: signalled once when the loop begins, never reset.
    juce::WaitableEvent started { true };
    Lock lock;
    std::vector<std::unique_ptr<JobWrapper>> pending;
};

int EngineThread::cpuPoolSize(int physicalProcessors, int logicalProcessors)
{
    if (logicalProcessors > physicalProcessors + 1)
        return physicalProcessors < 1 ? 1 : physicalProcessors;
    return physicalProcessors >= 2 ? physicalProcessors - 1 : 1;
}

EngineThread::EngineThread()
    : EngineThread(cpuPoolSize(platform::MachineInfo::physicalProcessorCount(),
                               platform::MachineInfo::logicalProcessorCount()))
{
}

EngineThread::EngineThread(int numCpuThreads, std::unique_ptr<IGPUJobScheduler> gpuScheduler)
    : impl(new (std::nothrow) Impl(numCpuThreads, std::move(gpuScheduler)))
{
    if (impl == nullptr)
        throw std::bad_alloc();
}

EngineThread::~EngineThread() = default;

JobId EngineThread::addJob(std::unique_ptr<JobWrapper> job, bool toFront)
{
    if (job == nullptr || impl->paused || impl->exitRequested)
        return 0;

    if (!job->hasListener())
    {
        job->assignJobListener(std::make_unique<ThreadPoolListener>(impl->cpuPool.get()));
        markQueued(*job);
    }
    job->setToFront(toFront);

    const JobId id = job->getId();
    {
        std::lock_guard<const Lock> guard(impl->lock);
        impl->pending.push_back(std::move(job));
    }

    if (impl->paused)
        return id;

    if (!impl->isThreadRunning())
    {
        impl->startThread();
        impl->started.wait(-1);
    }
    impl->notify();
    return id;
}

void EngineThread::addGPUJob(std::unique_ptr<JobWrapper> job)
{
    if (job == nullptr)
        return;

    IGPUJobScheduler* const scheduler = impl->gpuScheduler.get();
    if (scheduler == nullptr)
    {
        // No GPU scheduler: the CPU pool takes it; a refused job is destroyed here.
        impl->cpuPool->addJob(std::move(job));
        return;
    }

    if (scheduler->isStopping())
        return;
    if (!job->hasListener())
        job->assignJobListener(scheduler->createJobListener());
    markQueued(*job);
    scheduler->registerJob(std::move(job));
}

void EngineThread::cancelAllJobs()
{
    std::lock_guard<const Lock> guard(impl->lock);
    impl->dropPending();
    if (impl->cpuPool != nullptr)
        impl->cpuPool->removeAllJobs();
}

void EngineThread::start()
{
    if (!impl->isThreadRunning())
        impl->startThread();
    if (impl->paused.exchange(false))
        impl->notify();
}

void EngineThread::pause()
{
    impl->paused = true;
}

bool EngineThread::hasJobs() const
{
    std::lock_guard<const Lock> guard(impl->lock);
    if (!impl->pending.empty())
        return true;
    return impl->cpuPool != nullptr && impl->cpuPool->getNumJobs() > 0;
}

void EngineThread::waitForJobs(int timeoutMs) const
{
    if (impl->cpuPool == nullptr)
        return;

    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        // The pool is waited on without `lock`: running jobs may submit further jobs.
        if (impl->pendingEmpty())
        {
            impl->cpuPool->waitForAll(timeoutMs);
            return;
        }
        if (timeoutMs >= 0
            && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            return;
        std::this_thread::sleep_for(pendingPoll);
    }
}

void EngineThread::removeJob(std::uint64_t jobId)
{
    std::lock_guard<const Lock> guard(impl->lock);
    auto& pending = impl->pending;
    for (auto it = pending.begin(); it != pending.end();)
        it = (*it)->getId() == jobId ? pending.erase(it) : it + 1;

    if (impl->cpuPool != nullptr)
        impl->cpuPool->removeJob(jobId);
}

IGPUJobScheduler* EngineThread::getGPUScheduler() const
{
    return impl->gpuScheduler.get();
}

} // namespace velmora::concurrency
