#pragma once

// Doubles for the calculation pipeline: a cluster that delivers set arrivals, and a view of the
// engine whose sources, pool size, GPU count, GPUs and job queue a test chooses.

#include "acoustics/Arrival.h"
#include "core/concurrency/JobWrapper.h"
#include "core/concurrency/JobWrapperImpl.h"
#include "engine/ArrivalSource.h"
#include "engine/CalcModelView.h"
#include "engine/GPUDevices.h"
#include "engine/TAVOImpl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::testing {

// Every finite point gets one flat arrival (delay 0) per magnitude; a point with a coordinate that
// is not finite gets none. Records the point ranges it was asked for.
class SetArrivalSource : public measurement::ArrivalSource
{
public:
    explicit SetArrivalSource(uint64_t uid, std::vector<double> magnitudes = { 1.0 })
        : id(uid), levels(std::move(magnitudes))
    {
    }

    uint64_t getUid() const override { return id; }
    bool getMute() const override { return muted.load(); }
    math::Vector3T<double> getCentre() const override { return centre; }
    std::vector<math::Vector3T<double>> getCabinetPositions() const override { return cabinets; }

    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint& point, CancelFlag) const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++singleCalls;
        return listFor(point);
    }

    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag,
                                                          std::size_t first, std::size_t count) const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ranges.emplace_back(points.size(), first, count);
        std::vector<std::shared_ptr<ArrivalList>> lists;
        for (std::size_t i = first; i < first + count && i < points.size(); ++i)
            lists.push_back(listFor(points[i]));
        if (muteAfterCalls > 0 && static_cast<int>(ranges.size()) >= muteAfterCalls)
            muted.store(true);
        return lists;
    }

    // (size of the point list, first, count) of every chunk call, in call order.
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> chunkCalls() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return ranges;
    }
    int pointCalls() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return singleCalls;
    }

    mutable std::atomic<bool> muted{ false };
    std::shared_ptr<ArrivalList> fixed; // when set: the arrivals of every finite point
    int muteAfterCalls = 0; // > 0: the cluster mutes itself after that many chunk calls
    math::Vector3T<double> centre;
    std::vector<math::Vector3T<double>> cabinets;

private:
    std::shared_ptr<ArrivalList> listFor(const simulation::FieldPoint& p) const
    {
        auto list = std::make_shared<ArrivalList>();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return list;
        if (fixed)
            return std::make_shared<ArrivalList>(*fixed);
        for (const double m : levels)
            list->push_back(std::make_shared<acoustics::Arrival>(
                math::Vector3T<double>{}, math::Vector3T<double>{ p.x, p.y, p.z },
                acoustics::CepstralBasis(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay, m, 0.0), 1,
                "d", nullptr));
        return list;
    }

    const uint64_t id;
    const std::vector<double> levels;
    mutable std::mutex mutex;
    mutable std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> ranges;
    mutable int singleCalls = 0;
};

// The engine's own view with chosen sources, pool size and GPU count. Jobs go to the engine's
// pool (Engine), wait in a queue the test runs (Manual), or run at once on the queuing thread
// (Inline: a job that finishes before its caller's next statement).
class PipelineView : public measurement::CalcModelView
{
public:
    enum class Queue
    {
        Engine,
        Manual,
        Inline
    };

    explicit PipelineView(TAVOImpl& engine) : real(engine.getCalcModel()) {}

    bool isLive() const override { return real->isLive(); }
    std::vector<std::shared_ptr<measurement::ArrivalSource>> getSources() const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        return sources;
    }
    bool isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const override
    {
        return real->isOccluded(from, to);
    }
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            names.push_back(job->getName());
        }
        if (queue == Queue::Engine)
            return real->addJob(std::move(job));
        const concurrency::JobId id = job->getId();
        if (queue == Queue::Inline)
        {
            job->getImpl().runJob();
            return id;
        }
        std::lock_guard<std::mutex> guard(mutex);
        pending.push_back(std::move(job));
        return id;
    }
    int getPoolThreads() const override { return poolThreads >= 0 ? poolThreads : real->getPoolThreads(); }
    int getGPUCount() const override { return gpuCount; }
    std::shared_ptr<measurement::GPUDevices> getGPUDevices() const override
    {
        std::lock_guard<std::mutex> guard(mutex);
        return gpus;
    }
    concurrency::IGPUJobScheduler* getGPUScheduler() const override
    {
        return scheduler ? scheduler : real->getGPUScheduler();
    }
    // GPU jobs always run on the engine's GPU job pool.
    void addGPUJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            names.push_back(job->getName());
        }
        real->addGPUJob(std::move(job));
    }
    void setGPUDevices(std::shared_ptr<measurement::GPUDevices> devices)
    {
        std::lock_guard<std::mutex> guard(mutex);
        gpus = std::move(devices);
    }
    measurement::DataSetList& getResultStore() override { return real->getResultStore(); }

    void setSources(std::vector<std::shared_ptr<measurement::ArrivalSource>> list)
    {
        std::lock_guard<std::mutex> guard(mutex);
        sources = std::move(list);
    }
    std::size_t jobsNamed(const std::string& name) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
    }
    std::vector<std::string> jobNames() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return names;
    }

    // Manual queue: runs the oldest (or newest) waiting job; false when none waits.
    bool runOldest() { return runOne(true); }
    bool runNewest() { return runOne(false); }
    void runAll()
    {
        while (runOldest())
        {
        }
    }
    // Manual queue: runs the waiting job of that id, then every job it queues in turn (newest
    // first) until none of them waits: one part's chain of jobs, with no job of another part in
    // between. False when no job of that id waits.
    bool runChain(concurrency::JobId id)
    {
        std::unique_ptr<concurrency::JobWrapper> job;
        std::size_t others = 0;
        {
            std::lock_guard<std::mutex> guard(mutex);
            const auto found = std::find_if(pending.begin(), pending.end(),
                                            [id](const auto& waiting) { return waiting->getId() == id; });
            if (found == pending.end())
                return false;
            job = std::move(*found);
            pending.erase(found);
            others = pending.size();
        }
        job->getImpl().runJob();
        job.reset();
        while (waiting() > others)
            runNewest();
        return true;
    }
    std::size_t waiting() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return pending.size();
    }

    Queue queue = Queue::Engine;
    int poolThreads = -1; // < 0: the engine's
    int gpuCount = 0;
    // Set before a calculation starts; null: the engine's own scheduler.
    concurrency::IGPUJobScheduler* scheduler = nullptr;

private:
    bool runOne(bool oldest)
    {
        std::unique_ptr<concurrency::JobWrapper> job;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (pending.empty())
                return false;
            if (oldest)
            {
                job = std::move(pending.front());
                pending.pop_front();
            }
            else
            {
                job = std::move(pending.back());
                pending.pop_back();
            }
        }
        job->getImpl().runJob();
        return true;
    }

    const std::shared_ptr<measurement::CalcModelView> real;
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<measurement::ArrivalSource>> sources;
    std::shared_ptr<measurement::GPUDevices> gpus;
    std::vector<std::string> names;
    std::deque<std::unique_ptr<concurrency::JobWrapper>> pending;
};

} // namespace velmora::testing
