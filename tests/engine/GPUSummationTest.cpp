#include "GPUDoubles.h"
#include "PipelineFixture.h"

#include "engine/CalcPipeline.h"
#include "engine/DataSetImpl.h"
#include "engine/FieldCalcMembers.h"
#include "engine/FieldPointsData.h"
#include "engine/gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using measurement::CalcPipeline;
using SteadyClock = std::chrono::steady_clock;

double cpuLevel()
{
    return 10.0 * std::log10(28.0); // one unit arrival in each of 28 bands
}

// The stub's power for group point j, over 28 bands.
double gpuLevel(std::size_t j)
{
    return 10.0 * std::log10(28.0 * StubGPUs::basePower * static_cast<double>(j + 1));
}

long long msSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// The pipeline offers groups to stub GPUs in acceleration mode 0; the stage reads a stub
// scheduler's GPU count and CPU-assist rule, and its jobs run on the engine's GPU pool.
class GPUSummation : public PipelineTest
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        use(1);
        engine->SetAccelMode(0);
    }
    void TearDown() override
    {
        for (std::size_t g = 0; g < gpuCountInUse; ++g)
            stub->release(g);
        stub->openRuns();
        PipelineTest::TearDown();
        // The engine goes before the stub scheduler its jobs may still consult.
        engine.reset();
    }

    void use(std::size_t gpus)
    {
        gpuCountInUse = gpus;
        stub = std::make_shared<StubGPUs>(gpus);
        scheduler = std::make_unique<StubScheduler>(*engine->getEngineThread()->getGPUScheduler(), gpus);
        view->setGPUDevices(stub);
        view->scheduler = scheduler.get();
        view->gpuCount = static_cast<int>(gpus);
    }

    // A record over a set of n points of the view, for calling the GPU stage directly.
    std::shared_ptr<measurement::FieldCalcMembers> record(std::size_t n, uint64_t totalArrivals)
    {
        auto points = std::make_shared<simulation::FieldPoints>();
        for (std::size_t i = 0; i < n; ++i)
            points->emplace_back(1.0 + static_cast<double>(i), 0.0, 1.2);
        auto fieldPoints = std::make_shared<simulation::FieldPointsData>(*points);
        auto result = std::make_shared<measurement::DataSetImpl>(n, 0, 0.0, nullptr);
        auto made = std::make_shared<measurement::FieldCalcMembers>(view, result, fieldPoints, 0, n, n,
                                                                     std::make_shared<measurement::gate>(1));
        std::lock_guard<const Lock> guard(made->getLock());
        made->totalArrivals = totalArrivals;
        made->accelMode = 0;
        return made;
    }

    struct Attempt
    {
        unsigned char fallback = 0;
        bool assisted = false;
        long long ms = 0;
        int64_t gateLeft = 0;
    };

    // One "gpuSumFn" body over a group of n points of the record, on this thread.
    Attempt attempt(const std::shared_ptr<measurement::FieldCalcMembers>& made, std::size_t n)
    {
        auto arrivals = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
        auto fallback = std::make_shared<unsigned char>(0);
        auto assist = std::make_shared<std::shared_ptr<measurement::ScopedFuncs>>();
        auto groupGate = std::make_shared<measurement::gate>(1);
        const auto start = SteadyClock::now();
        CalcPipeline::gpuSum(made, arrivals, 0, n, fallback, groupGate, assist);
        Attempt a;
        a.ms = msSince(start);
        a.fallback = *fallback;
        a.assisted = *assist != nullptr;
        a.gateLeft = groupGate->tryWait() ? 0 : 1;
        return a;
    }

    // Runs the view's queued jobs until the measurement has data or 10 s pass.
    bool runUntilData(uint64_t id, uint64_t field)
    {
        const auto start = SteadyClock::now();
        while (msSince(start) < 10000)
        {
            view->runAll();
            if (dataOf(id, field))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::shared_ptr<StubGPUs> stub;
    std::unique_ptr<StubScheduler> scheduler;
    std::size_t gpuCountInUse = 0;
};

TEST_F(GPUSummation, Mode0SumsEveryGroupInOneGPUJobWithTheStubsBases)
{
    addSource();
    const uint64_t field = linePoints(70);
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    EXPECT_EQ(view->jobsNamed("gpuSumFn"), 3u) << "groups of 32, 32 and 6";
    EXPECT_EQ(view->jobsNamed("sumChunkWorkerFn"), 0u);
    EXPECT_EQ(stub->totalRuns(), 3);
    EXPECT_EQ(stub->prepares.load(), 1) << "the devices are prepared once per calculation";
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    const auto levels = broadband(*data);
    ASSERT_EQ(levels.size(), 70u);
    for (std::size_t k = 0; k < levels.size(); ++k)
        EXPECT_NEAR(levels[k].second.at(0), gpuLevel(k % 32), 1e-9) << k;
}

// What keeps a group off the GPU route altogether: mode 1, or no GPU made ready yet.
TEST_F(GPUSummation, Mode1OrNoReadyGPUSumsOnTheCPUWithoutAGPUJob)
{
    struct Case
    {
        int mode;
        bool ready;
    };
    addSource();
    for (const Case c : { Case{ 1, true }, Case{ 0, false } })
    {
        engine->SetAccelMode(c.mode);
        stub->isReady = c.ready;
        const uint64_t field = linePoints(40);
        const uint64_t id = addMeasurement({ field });
        calculate(id);
        EXPECT_EQ(view->jobsNamed("gpuSumFn"), 0u) << c.mode;
        EXPECT_EQ(stub->totalRuns(), 0) << c.mode;
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr);
        for (const auto& [point, values] : broadband(*data))
            EXPECT_NEAR(values.at(0), cpuLevel(), 1e-9) << c.mode;
    }
}

TEST_F(GPUSummation, TotalArrivalsAbove1535GoToTheCPU)
{
    struct Case
    {
        uint64_t total;
        unsigned char fallback;
        int runs;
    };
    int runs = 0;
    for (const Case c : { Case{ 1535, 0, 1 }, Case{ 1536, CalcPipeline::notDelivered, 0 } })
    {
        const Attempt a = attempt(record(8, c.total), 8);
        runs += c.runs;
        EXPECT_EQ(a.fallback, c.fallback) << c.total;
        EXPECT_EQ(a.gateLeft, c.fallback == 0 ? 0 : 1) << c.total << ": a delivered group counts its gate down";
        EXPECT_EQ(stub->totalRuns(), runs) << c.total;
    }
}

TEST_F(GPUSummation, FallbackSumsTheSameGroupInCPUChunks)
{
    view->queue = PipelineView::Queue::Manual;
    const auto made = record(8, 1536);
    auto arrivals = std::make_shared<std::vector<acoustics::PointArrivals>>(8);
    auto fallback = std::make_shared<unsigned char>(0);
    auto assist = std::make_shared<std::shared_ptr<measurement::ScopedFuncs>>();
    auto groupGate = std::make_shared<measurement::gate>(1);
    auto jobIds = std::make_shared<SaferVector<uint64_t>>();
    CalcPipeline::gpuSum(made, arrivals, 0, 8, fallback, groupGate, assist);
    ASSERT_EQ(*fallback, CalcPipeline::notDelivered);
    CalcPipeline::gpuSumNext(std::make_shared<std::atomic<bool>>(false), arrivals, fallback, 0, 8, made, jobIds,
                             groupGate, assist);
    EXPECT_GT(view->jobsNamed("sumChunkWorkerFn"), 0u);
    view->runAll();
    std::shared_ptr<simulation::FieldPointsData> fieldPoints;
    {
        std::lock_guard<const Lock> guard(made->getLock());
        fieldPoints = made->fieldPoints;
    }
    EXPECT_NE(fieldPoints->getDataSet(), nullptr) << "the chunks summed the group and the part was handed off";
}

TEST_F(GPUSummation, RejectedRunSumsTheWholeGroupOnTheCPU)
{
    stub->setDeliver(false);
    addSource();
    const uint64_t field = linePoints(40);
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    EXPECT_EQ(stub->totalRuns(), 2);
    EXPECT_GT(view->jobsNamed("sumChunkWorkerFn"), 0u);
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    for (const auto& [point, values] : broadband(*data))
        EXPECT_NEAR(values.at(0), cpuLevel(), 1e-9);
}

TEST_F(GPUSummation, OneOfTwoGPUsHeldTheOtherIsTakenAtOnce)
{
    use(2);
    stub->hold(0);
    const Attempt a = attempt(record(4, 1), 4);
    EXPECT_EQ(a.fallback, 0);
    EXPECT_EQ(stub->runs(0), 0);
    EXPECT_EQ(stub->runs(1), 1);
    EXPECT_EQ(scheduler->timesAsked(), 0) << "no assist is asked for while a GPU is free";
}

// Every GPU unusable (unready, lost, none counted): the group goes to the CPU at once, without
// waiting and without asking for an assist.
TEST_F(GPUSummation, NoUsableGPUGoesToTheCPUAtOnce)
{
    struct Case
    {
        const char* what;
        bool ready0, lost0, ready1, lost1;
        uint64_t count;
    };
    const Case cases[] = {
        { "all unready", false, false, false, false, 2 },
        { "all lost", true, true, true, true, 2 },
        { "one unready, one lost", false, false, true, true, 2 },
        { "count 0", true, false, true, false, 0 },
    };
    use(2);
    for (const Case& c : cases)
    {
        stub->setReady(0, c.ready0);
        stub->setLost(0, c.lost0);
        stub->setReady(1, c.ready1);
        stub->setLost(1, c.lost1);
        scheduler->gpus = c.count;
        const Attempt a = attempt(record(4, 1), 4);
        EXPECT_EQ(a.fallback, CalcPipeline::notDelivered) << c.what;
        EXPECT_LT(a.ms, 1000) << c.what;
        EXPECT_EQ(stub->totalRuns(), 0) << c.what;
        EXPECT_EQ(scheduler->timesAsked(), 0) << c.what;
    }
}

TEST_F(GPUSummation, ADeviceLostWhileWaitingIsSeenAtTheNextPoll)
{
    ASSERT_TRUE(scheduler->maybeSetCPUAssistStart()) << "an assist under way: no new one while waiting";
    stub->hold(0);
    auto waiting = std::async(std::launch::async, [&] { return attempt(record(4, 1), 4); });
    const auto start = SteadyClock::now();
    while (scheduler->timesAsked() < 3 && msSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stub->setLost(0, true);
    const Attempt a = waiting.get();
    EXPECT_EQ(a.fallback, CalcPipeline::notDelivered);
    EXPECT_LT(a.ms, CalcPipeline::longestDeviceWait.count());
    EXPECT_EQ(stub->totalRuns(), 0);
}

TEST_F(GPUSummation, WaitForABusyGPUEndsAfterTheLongestWait)
{
    ASSERT_TRUE(scheduler->maybeSetCPUAssistStart());
    stub->hold(0);
    const Attempt a = attempt(record(4, 1), 4);
    EXPECT_EQ(a.fallback, CalcPipeline::notDelivered);
    EXPECT_GE(a.ms, CalcPipeline::longestDeviceWait.count());
    EXPECT_LT(a.ms, CalcPipeline::longestDeviceWait.count() + 2000);
    // 5 ms polls: about one question per poll, not a spin.
    const int polls = scheduler->timesAsked();
    EXPECT_GE(polls, 100);
    EXPECT_LE(polls, static_cast<int>(CalcPipeline::longestDeviceWait.count() / 5) + 2);
}

// Both GPUs busy: the first attempt gets an assist at once and goes to the CPU; the assist ends
// when that CPU sum has ended; the next attempt polls every 5 ms meanwhile and gets its assist
// only after twice the first one's length.
TEST_F(GPUSummation, BothGPUsBusyAGrantedAssistSumsOnTheCPUAndEnds)
{
    use(2);
    stub->hold(0);
    stub->hold(1);
    view->queue = PipelineView::Queue::Manual;
    const auto made = record(8, 1);
    auto arrivals = std::make_shared<std::vector<acoustics::PointArrivals>>(8);
    auto fallback = std::make_shared<unsigned char>(0);
    auto assist = std::make_shared<std::shared_ptr<measurement::ScopedFuncs>>();
    auto groupGate = std::make_shared<measurement::gate>(1);
    CalcPipeline::gpuSum(made, arrivals, 0, 8, fallback, groupGate, assist);
    ASSERT_EQ(*fallback, CalcPipeline::notDelivered);
    ASSERT_NE(*assist, nullptr);
    EXPECT_TRUE(scheduler->assisting());
    CalcPipeline::gpuSumNext(std::make_shared<std::atomic<bool>>(false), arrivals, fallback, 0, 8, made,
                             std::make_shared<SaferVector<uint64_t>>(), groupGate, assist);
    EXPECT_TRUE(scheduler->assisting()) << "the assist lasts while its CPU chunks wait";

    // The first assist lasts 60 ms at least, and until the next attempt has asked twice: how
    // often it asks in that time depends on the load, but never more than once per poll.
    const auto waiting = SteadyClock::now();
    auto next = std::async(std::launch::async, [&] { return attempt(record(8, 1), 8); });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    while (scheduler->timesAsked() < 1 + 2 && msSince(waiting) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int asked = scheduler->timesAsked();
    const long long waited = msSince(waiting);
    EXPECT_GE(asked, 1 + 2) << "polls while the assist runs";
    EXPECT_LE(asked, 1 + waited / 5 + 3) << "one question per 5 ms poll in " << waited << " ms, not a spin";
    view->runAll();
    EXPECT_FALSE(scheduler->assisting()) << "the CPU sum ended the assist";

    const Attempt second = next.get();
    EXPECT_EQ(second.fallback, CalcPipeline::notDelivered);
    EXPECT_TRUE(second.assisted);
    const auto granted = scheduler->granted();
    ASSERT_EQ(granted.size(), 2u);
    const uint64_t d = granted[0].endMs - granted[0].startMs;
    EXPECT_GE(d, 50u);
    EXPECT_GE(granted[1].startMs, granted[0].endMs + 2 * d);
    EXPECT_EQ(stub->totalRuns(), 0);
}

TEST_F(GPUSummation, CancelWhileWaitingEndsTheJobAndPublishesNothing)
{
    ASSERT_TRUE(scheduler->maybeSetCPUAssistStart());
    stub->hold(0);
    addSource();
    const uint64_t field = linePoints(10);
    const uint64_t id = addMeasurement({ field });
    calculate(id, false);
    const auto start = SteadyClock::now();
    while (scheduler->timesAsked() < 3 && msSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(scheduler->timesAsked(), 3);
    std::vector<uint64_t> cancel{ id };
    const auto cancelled = SteadyClock::now();
    engine->Calculate(false, nullptr, &cancel);
    ASSERT_TRUE(log.waitFor("end"));
    EXPECT_LT(msSince(cancelled), CalcPipeline::longestDeviceWait.count());
    EXPECT_EQ(dataOf(id, field), nullptr);
    EXPECT_EQ(stub->totalRuns(), 0);
    EXPECT_EQ(view->jobsNamed("sumChunkWorkerFn"), 0u);
}

// Two calculations at once on one GPU. A group whose job finds the GPU taken by the other
// calculation waits for it or, when the assist rule allows, is summed on the CPU: which of them
// happens depends on how the machine schedules the two, so the test accepts either and checks what
// holds in every schedule: each group is offered to the GPU once and summed exactly once, whole,
// by the GPU or by the CPU, and its levels are those of the path that summed it.
TEST_F(GPUSummation, TwoCallersCalculatingAtOnceShareOneGPU)
{
    addSource();
    const uint64_t fieldA = linePoints(64);
    const uint64_t fieldB = linePoints(40, 2.0);
    const uint64_t a = addMeasurement({ fieldA });
    const uint64_t b = addMeasurement({ fieldB });
    auto other = std::async(std::launch::async, [&] { calculate(b); });
    calculate(a);
    other.get();
    ASSERT_TRUE(log.waitFor("end"));
    engine->getEngineThread()->waitForJobs(10000);
    EXPECT_EQ(view->jobsNamed("gpuSumFn"), 4u) << "groups of 32 and 32, 32 and 8";

    // A group goes to the CPU only while another holds the GPU, so the GPU sums one group at least.
    const auto runs = stub->groupsRun();
    EXPECT_GE(runs.size(), 1u);
    std::set<uint64_t> summedOnGPU;
    for (const auto& group : runs)
        for (const uint64_t point : group)
            EXPECT_TRUE(summedOnGPU.insert(point).second) << "point " << point << " summed twice on the GPU";

    std::size_t onGPU = 0;
    std::size_t cpuChunks = 0;
    for (const auto& [id, field] : { std::pair{ a, fieldA }, std::pair{ b, fieldB } })
    {
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr);
        const auto levels = broadband(*data);
        for (std::size_t first = 0; first < levels.size(); first += 32)
        {
            const std::size_t n = std::min<std::size_t>(32, levels.size() - first);
            const bool gpu = summedOnGPU.count(levels[first].first) != 0;
            if (gpu)
                onGPU += n;
            else
                cpuChunks += CalcPipeline::countOf(n, CalcPipeline::chunkSize(n, view->getPoolThreads()));
            for (std::size_t k = first; k < first + n; ++k)
            {
                EXPECT_EQ(summedOnGPU.count(levels[k].first) != 0, gpu) << "group at " << first << " split at " << k;
                EXPECT_NEAR(levels[k].second.at(0), gpu ? gpuLevel(k - first) : cpuLevel(), 1e-9)
                    << (gpu ? "GPU" : "CPU") << " group at " << first << ", point " << k;
            }
        }
    }
    EXPECT_EQ(summedOnGPU.size(), onGPU) << "the GPU summed points of no measurement";
    EXPECT_EQ(view->jobsNamed("sumChunkWorkerFn"), cpuChunks)
        << "the groups the GPU did not sum, each summed once in CPU chunks";
}

TEST_F(GPUSummation, EngineDestroyedWhileJobsWaitEndsWithinTheLongestWait)
{
    ASSERT_TRUE(scheduler->maybeSetCPUAssistStart());
    stub->hold(0);
    addSource();
    const uint64_t id = addMeasurement({ linePoints(64) });
    calculate(id, false);
    const auto start = SteadyClock::now();
    while (scheduler->timesAsked() < 3 && msSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(scheduler->timesAsked(), 3);
    engine->RemoveListener(&log);
    const auto destroying = SteadyClock::now();
    view.reset();
    engine.reset();
    EXPECT_LT(msSince(destroying), CalcPipeline::longestDeviceWait.count());
    // TearDown works on a fresh engine.
    engine = std::make_shared<TAVOImpl>();
    view = std::make_shared<PipelineView>(*engine);
    engine->setCalcModel(view);
    engine->AddListener(&log);
    use(1);
}

} // namespace
} // namespace velmora::testing
