#pragma once

#include "core/Lock.h"
#include "core/concurrency/IGPUJobScheduler.h"
#include "core/concurrency/JobId.h"
#include "core/concurrency/JobWrapper.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace juce {
class ThreadPool;
}

namespace velmora::gpu {

// The engine's GPU job scheduler: a registry of GPU summation jobs keyed by job id, their own
// pool (one thread per compute GPU plus one), and the CPU-assist bookkeeping the summation
// stage consults when every GPU is busy. One per engine, owned by its engine thread.
//
// Locks: jobsLock guards `jobs`; the pool is never entered with it held. GPUThreads' assistLock
// guards the assist times. The two are never held together.
class GPUScheduler : public concurrency::IGPUJobScheduler
{
public:
    // Milliseconds of the monotonic clock.
    using Clock = std::function<std::uint64_t()>;
    static std::uint64_t steadyNowMs();

    class GPUThreads
    {
    public:
        explicit GPUThreads(Clock clock = steadyNowMs);
        ~GPUThreads();
        GPUThreads(const GPUThreads&) = delete;
        GPUThreads& operator=(const GPUThreads&) = delete;

        // A CPU assist may start: none is under way, and at least twice the last assist's length
        // has passed since it ended (at once on a new object). Starts it when true.
        bool maybeSetCPUAssistStart();
        // Ends the assist under way; false (nothing changed) when none is.
        bool setCPUAssistEnd();

        int getNumThreads() const;

        // Created after JUCE's thread record, so that the record outlives its workers.
        std::unique_ptr<juce::ThreadPool> pool;
        // GPU indices the summation stage tries; fixed at construction.
        const std::uint64_t gpuComputeCount;
        std::uint64_t cpuAssistStartMs = 0;
        std::uint64_t cpuAssistEndMs = 0;
        std::atomic<bool> cpuAssisting { false };
        Lock assistLock;

    private:
        Clock now;
    };

    // wait bounds how long destruction waits for registered jobs to end.
    explicit GPUScheduler(std::chrono::milliseconds wait = std::chrono::seconds(60), Clock clock = steadyNowMs);
    // Stops registration, waits (10 ms polls, at most `wait`) for the registry to empty, then
    // stops the pool before the registry and its lock go, so that a job outliving the wait
    // still finds them when it ends.
    ~GPUScheduler() override;
    GPUScheduler(const GPUScheduler&) = delete;
    GPUScheduler& operator=(const GPUScheduler&) = delete;

    // The number of GPUs a capability probe finds with a compute queue family (0 without).
    static std::uint64_t getGPUComputeCount();

    bool isStopping() const override { return stopping.load(); }
    std::unique_ptr<concurrency::JobListener> createJobListener() override;
    void registerJob(std::unique_ptr<concurrency::JobWrapper> job) override;
    std::uint64_t gpuComputeCount() const override { return threads->gpuComputeCount; }
    bool maybeSetCPUAssistStart() override { return threads->maybeSetCPUAssistStart(); }
    bool setCPUAssistEnd() override { return threads->setCPUAssistEnd(); }

    GPUThreads& getThreads() const { return *threads; }
    std::size_t registeredJobs() const;

private:
    friend class GPUThreadsListener;
    void forgetJob(concurrency::JobId id);

    std::unique_ptr<GPUThreads> threads;
    std::map<concurrency::JobId, std::unique_ptr<concurrency::JobWrapper>> jobs;
    Lock jobsLock;
    std::atomic<bool> stopping { false };
    const std::chrono::milliseconds wait;
};

} // namespace velmora::gpu
