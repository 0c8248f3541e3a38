#pragma once

// What the calculation tests share: an engine with a model to calculate, a listener that keeps
// the calculation events in the order they came, and a gate that holds every worker of the
// engine's pool so that the jobs of a calculation stay queued until the test lets them run.

#include "CpuSummation.h"

#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "engine/CalcListener.h"
#include "engine/FieldPoints.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

// Events as text: "start", "end", "end canceled", "complete <id>", "complete <id> canceled".
class EventLog : public measurement::CalcListener
{
public:
    void OnCalcStart() override { record("start"); }
    void OnCalcEnd(bool canceled) override { record(canceled ? "end canceled" : "end"); }
    void OnCalcData(unsigned long long) override { record("data"); }
    void OnMeasurementComplete(unsigned long long id, bool canceled) override
    {
        record("complete " + std::to_string(id) + (canceled ? " canceled" : ""));
    }

    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return log;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        log.clear();
    }
    // Waits up to 10 s for the event; true when it came.
    bool waitFor(const std::string& event) const
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] {
            for (const auto& e : log)
                if (e == event)
                    return true;
            return false;
        });
    }

private:
    void record(std::string event)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            log.push_back(std::move(event));
        }
        changed.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> log;
};

// Occupies every worker of the engine's CPU pool until released (or until its jobs are told to
// stop), so that jobs queued meanwhile wait in the pool's queue.
class PoolGate
{
public:
    explicit PoolGate(TAVOImpl& engine) : state(std::make_shared<State>())
    {
        engine.StartEngine();
        const int workers = engine.getCpuPoolSize();
        for (int i = 0; i < workers; ++i)
            engine.getEngineThread()->addJob(
                concurrency::JobWrapper::wrapCancelable(&PoolGate::hold, "poolGate", state), true);
        std::unique_lock<std::mutex> guard(state->mutex);
        holding = state->changed.wait_for(guard, std::chrono::seconds(10),
                                          [&] { return state->holding == workers; });
    }
    ~PoolGate() { release(); }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    // Whether every worker was taken.
    bool isHolding() const { return holding; }

    void release()
    {
        {
            std::lock_guard<std::mutex> guard(state->mutex);
            state->open = true;
        }
        state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool open = false;
    };

    static void hold(std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<State> state)
    {
        std::unique_lock<std::mutex> guard(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        while (!state->open && !cancel->load())
            state->changed.wait_for(guard, std::chrono::milliseconds(5));
    }

    std::shared_ptr<State> state;
    bool holding = false;
};

// A fresh engine with one amp rack, so that it has something to calculate, and helpers that
// build measurements of field-point sets. Its calculations sum on the CPU: the pool gate, the job
// counts and the levels these tests expect are the CPU's, whatever GPUs the machine has. Tests of
// the GPU route set their own view.
class CalculationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pinCpuSummation(*engine);
        engine->CreateAmpRack();
        engine->AddListener(&log);
    }
    void TearDown() override
    {
        engine->getEngineThread()->waitForJobs(10000);
        engine->RemoveListener(&log);
    }

    // Stores a set of points under a fresh UID and returns the UID.
    uint64_t addFieldSet(const std::vector<std::pair<double, double>>& planPoints)
    {
        auto set = std::make_shared<simulation::FieldPoints>();
        for (const auto& [x, y] : planPoints)
            set->emplace_back(x, y, 1.2);
        const uint64_t uid = set->getUid();
        EXPECT_TRUE(engine->AddFieldPoints(uid, set));
        return uid;
    }

    // A group holding the members.
    uint64_t addGroup(const std::vector<uint64_t>& members)
    {
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, members);
        return group;
    }

    // A measurement of the given type over one group of the given field sets.
    uint64_t addMeasurement(const std::vector<uint64_t>& fieldSets, MeasurementType type = MeasurementType::Coverage)
    {
        const uint64_t measurement = engine->CreateMeasurement(type);
        EXPECT_TRUE(engine->AddGroupsToMeasurement(measurement, { addGroup(fieldSets) }));
        return measurement;
    }

    static std::string complete(uint64_t id, bool canceled = false)
    {
        return "complete " + std::to_string(id) + (canceled ? " canceled" : "");
    }

    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
    EventLog log;
};

} // namespace velmora::testing
