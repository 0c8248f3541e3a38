#pragma once

// Stand-ins for the GPUs and for the GPU job scheduler's bookkeeping, so that the GPU summation
// stage's device wait, CPU assist and fallback run without Vulkan.

#include "acoustics/CepstralBasis.h"
#include "acoustics/PointArrivals.h"
#include "core/concurrency/IGPUJobScheduler.h"
#include "engine/GPUDevices.h"
#include "gpu/GPUScheduler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::testing {

// GPUs that are ready, unready or lost as a test says; a run gives point i of a group the power
// basePower * (i + 1) in every band, or fails. A test may hold a GPU (as if another job ran on
// it) and may make runs wait until it opens them.
class StubGPUs : public measurement::GPUDevices
{
public:
    static constexpr double basePower = 100.0;

    explicit StubGPUs(std::size_t count) : devices(count) {}

    void prepare() override { ++prepares; }
    std::size_t probeCount() override { return devices.size(); }
    bool ready() const override { return isReady.load(); }
    bool shaderReady(std::size_t gpu) const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        return gpu < devices.size() && devices[gpu].ready;
    }
    bool deviceLost(std::size_t gpu) const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        return gpu >= devices.size() || devices[gpu].lost;
    }
    bool lockForCompute(std::size_t gpu) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (gpu >= devices.size() || devices[gpu].taken)
            return false;
        devices[gpu].taken = true;
        return true;
    }
    std::optional<std::vector<acoustics::CepstralBasis>> sumGroup(std::size_t gpu, std::size_t n,
                                                                 const GroupArrivals& arrivals) override
    {
        std::vector<std::uint64_t> points;
        for (std::size_t i = 0; arrivals && i < n && i < arrivals->size(); ++i)
            points.push_back((*arrivals)[i].getPointId());
        std::unique_lock<std::mutex> guard(mutex);
        ++devices.at(gpu).runs;
        groups.push_back(std::move(points));
        ++running;
        changed.notify_all();
        changed.wait(guard, [&] { return !blockRuns; });
        --running;
        devices[gpu].taken = false;
        changed.notify_all();
        if (!deliver)
            return std::nullopt;
        std::vector<acoustics::CepstralBasis> bases;
        for (std::size_t i = 0; i < n; ++i)
            bases.emplace_back(acoustics::CepstralBasis::power, acoustics::CepstralBasis::delay,
                               basePower * static_cast<double>(i + 1), 0.0);
        return bases;
    }

    void setReady(std::size_t gpu, bool value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices.at(gpu).ready = value;
    }
    void setLost(std::size_t gpu, bool value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices.at(gpu).lost = value;
    }
    // Busy as if another job ran on it, until released.
    void hold(std::size_t gpu)
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices.at(gpu).taken = true;
    }
    void release(std::size_t gpu)
    {
        std::lock_guard<std::mutex> guard(mutex);
        devices.at(gpu).taken = false;
    }
    void setDeliver(bool value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        deliver = value;
    }
    // Runs wait (holding their GPU) until openRuns.
    void closeRuns()
    {
        std::lock_guard<std::mutex> guard(mutex);
        blockRuns = true;
    }
    void openRuns()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            blockRuns = false;
        }
        changed.notify_all();
    }
    // Waits up to 10 s until that many runs wait in closed runs.
    bool waitRunning(int count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return running >= count; });
    }
    int runs(std::size_t gpu) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return devices.at(gpu).runs;
    }
    // The point ids of each group a run was given, in the order of the runs.
    std::vector<std::vector<std::uint64_t>> groupsRun() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return groups;
    }
    int totalRuns() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        int total = 0;
        for (const Device& d : devices)
            total += d.runs;
        return total;
    }

    std::atomic<bool> isReady{ true };
    std::atomic<int> prepares{ 0 };

private:
    struct Device
    {
        bool ready = true;
        bool lost = false;
        bool taken = false;
        int runs = 0;
    };

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Device> devices;
    std::vector<std::vector<std::uint64_t>> groups;
    bool deliver = true;
    bool blockRuns = false;
    int running = 0;
};

// The engine's scheduler for registration, with a chosen GPU count and the real CPU-assist rule
// of a scheduler's bookkeeping, counting what the stage asked of it.
class StubScheduler : public concurrency::IGPUJobScheduler
{
public:
    struct Assist
    {
        std::uint64_t startMs = 0;
        std::uint64_t endMs = 0;
    };

    StubScheduler(concurrency::IGPUJobScheduler& engineScheduler, std::uint64_t count)
        : gpus(count), real(engineScheduler)
    {
    }

    bool isStopping() const override { return real.isStopping(); }
    std::unique_ptr<concurrency::JobListener> createJobListener() override { return real.createJobListener(); }
    void registerJob(std::unique_ptr<concurrency::JobWrapper> job) override { real.registerJob(std::move(job)); }
    std::uint64_t gpuComputeCount() const override { return gpus.load(); }
    bool maybeSetCPUAssistStart() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++asked;
        if (!rule.maybeSetCPUAssistStart())
            return false;
        std::lock_guard<const Lock> ruleGuard(rule.assistLock);
        assists.push_back({ rule.cpuAssistStartMs, 0 });
        return true;
    }
    bool setCPUAssistEnd() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!rule.setCPUAssistEnd())
            return false;
        std::lock_guard<const Lock> ruleGuard(rule.assistLock);
        assists.back().endMs = rule.cpuAssistEndMs;
        return true;
    }

    std::vector<Assist> granted() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return assists;
    }
    int timesAsked() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return asked;
    }
    bool assisting() const { return rule.cpuAssisting.load(); }

    std::atomic<std::uint64_t> gpus;

private:
    concurrency::IGPUJobScheduler& real;
    mutable std::mutex mutex;
    gpu::GPUScheduler::GPUThreads rule;
    std::vector<Assist> assists;
    int asked = 0;
};

} // namespace velmora::testing
