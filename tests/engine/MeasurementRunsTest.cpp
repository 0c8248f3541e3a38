#include "PipelineFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/Measurement.h"
#include "tests/cluster/model/acoustics/AcousticRig.h"
#include "tests/engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velmora::testing {
namespace {

using MeasurementRuns = PipelineTest;

// A compute list cancels nothing, so one measurement can have two runs at once; both stay
// reachable by a later cancel.
TEST_F(MeasurementRuns, CancelReachesEveryRunOfTheMeasurement)
{
    addSource();
    view->queue = PipelineView::Queue::Manual;
    const uint64_t field = linePoints(3);
    const uint64_t id = addMeasurement({ field });
    calculate(id, false);
    calculate(id, false);
    EXPECT_TRUE(engine->IsMeasurementBusy(id));
    EXPECT_EQ(engine->getSimulation().copyJobIds(id).size(), 2u) << "each run's first job";

    std::vector<uint64_t> cancel{ id };
    engine->Calculate(false, nullptr, &cancel);
    view->runAll();
    EXPECT_EQ(engine->GetData(id, field), nullptr) << "neither run may publish";
    EXPECT_EQ(eventCount(complete(id)), 0u);
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    EXPECT_TRUE(engine->getSimulation().copyJobIds(id).empty()) << "each run dropped its records";
}

TEST_F(MeasurementRuns, MeasurementStaysBusyUntilItsLastRunEnds)
{
    addSource();
    view->queue = PipelineView::Queue::Manual;
    const uint64_t field = linePoints(3);
    const uint64_t id = addMeasurement({ field });
    calculate(id, false);
    calculate(id, false);
    ASSERT_EQ(view->waiting(), 2u);

    // The first run alone to its end: its first job, then always the newest, until only the
    // second run's first job waits.
    ASSERT_TRUE(view->runOldest());
    while (view->waiting() > 1)
        ASSERT_TRUE(view->runNewest());
    EXPECT_NE(engine->GetData(id, field), nullptr);
    EXPECT_EQ(eventCount(complete(id)), 1u);
    EXPECT_TRUE(engine->IsMeasurementBusy(id)) << "the second run still goes on";
    EXPECT_EQ(engine->getSimulation().copyJobIds(id).size(), 1u) << "the second run's records stay";

    view->runAll();
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    EXPECT_EQ(eventCount(complete(id)), 2u);
}

// A cancel marks the run: a part's flag registered after it goes up at once; a run installed
// after the cancel is not touched by it.
TEST(MeasurementRun, CancelFlagRegisteredAfterTheCancelGoesUpAtOnce)
{
    Measurement measurement(MeasurementType::Coverage);
    const auto run = measurement.installJobIds();
    auto before = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(run, before);
    measurement.raiseCancelFlags();
    auto after = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(run, after);
    EXPECT_TRUE(before->load());
    EXPECT_TRUE(after->load()) << "registered after the cancel";

    const auto next = measurement.installJobIds();
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(next, fresh);
    EXPECT_FALSE(fresh->load()) << "a run that began after the cancel";
}

// Where in the start call a cancel from another connection lands: once the run is installed but
// before any part's cancel flag exists, or at the first part's first job, before the later parts
// have their flags.
enum class CancelAt
{
    BeforeAnyFlag,
    FirstQueuedJob
};

// A view whose jobs wait for the test, and which cancels once, from another thread, while the
// start call is making the measurement's parts: when it sizes them, or when it queues its first
// job. The start call waits for the cancel to return, so the cancel lands in that window every
// time.
class CancellingView : public PipelineView
{
public:
    CancellingView(TAVOImpl& engine, CancelAt at) : PipelineView(engine), at(at) { queue = Queue::Manual; }

    int getPoolThreads() const override
    {
        if (at == CancelAt::BeforeAnyFlag)
            cancelOnce();
        return PipelineView::getPoolThreads();
    }
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        const concurrency::JobId id = PipelineView::addJob(std::move(job));
        if (at == CancelAt::FirstQueuedJob)
            cancelOnce();
        return id;
    }

    std::function<void()> cancel;

private:
    void cancelOnce() const
    {
        if (!cancel || fired.exchange(true))
            return;
        std::thread other(cancel);
        other.join();
    }

    const CancelAt at;
    mutable std::atomic<bool> fired{ false };
};

class CancelWindow : public PipelineTest, public ::testing::WithParamInterface<std::tuple<std::size_t, CancelAt>>
{
protected:
    void SetUp() override
    {
        CalculationTest::SetUp();
        cancelling = std::make_shared<CancellingView>(*engine, std::get<1>(GetParam()));
        view = cancelling;
        engine->setCalcModel(view);
    }

    std::shared_ptr<CancellingView> cancelling;
};

// A cancel acknowledged while the start call is still making parts stops every part: no group is
// prepared, nothing is published, no OnCalcData or completion follows the cancelled completion,
// and the measurement is idle once the first jobs already queued have seen their flags.
TEST_P(CancelWindow, CancelDuringTheStartStopsEveryPart)
{
    const auto [parts, at] = GetParam();
    addSource();
    cancelling->poolThreads = static_cast<int>(parts);
    const uint64_t field = linePoints(70); // three groups in one part, or one group in each of three
    const uint64_t id = addMeasurement({ field });

    bool busyAtCancel = false;
    std::size_t firstJobsAtCancel = 0;
    cancelling->cancel = [&] {
        busyAtCancel = engine->IsMeasurementBusy(id);
        firstJobsAtCancel = cancelling->jobsNamed("collectPointArrivalsWorkerFn");
        std::vector<uint64_t> list{ id };
        engine->Calculate(false, nullptr, &list);
    };
    calculate(id, false);
    ASSERT_TRUE(busyAtCancel) << "the cancel found the run installed";
    ASSERT_EQ(firstJobsAtCancel, at == CancelAt::FirstQueuedJob ? 1u : 0u) << "the cancel came in its window";
    ASSERT_EQ(cancelling->jobsNamed("collectPointArrivalsWorkerFn"), parts);

    cancelling->runAll();
    EXPECT_EQ(cancelling->jobsNamed("arrivalChunkWorkerFn"), 0u) << "no group prepared after the cancel";
    EXPECT_EQ(cancelling->jobsNamed("sumArrivalsWorkerFn"), 0u);
    EXPECT_FALSE(engine->GetData(id, field)) << "nothing published";
    EXPECT_FALSE(engine->IsMeasurementBusy(id)) << "idle once the queued first jobs have run";

    const auto events = log.events();
    const auto cancelled = std::find(events.begin(), events.end(), complete(id, true));
    ASSERT_NE(cancelled, events.end());
    EXPECT_EQ(std::count(cancelled, events.end(), "data"), 0) << "OnCalcData after the cancelled completion";
    EXPECT_EQ(std::count(cancelled, events.end(), complete(id)), 0) << "completed after the cancel";

    EXPECT_EQ(cancelling->waiting(), 0u) << "a job left behind";
    EXPECT_TRUE(engine->getSimulation().copyJobIds(id).empty()) << "the run dropped its records";
    EXPECT_EQ(engine->getDataSetList().getSteps(), 0);
}

INSTANTIATE_TEST_SUITE_P(PartsAndWindows, CancelWindow,
                         ::testing::Combine(::testing::Values(std::size_t{ 1 }, std::size_t{ 3 }),
                                            ::testing::Values(CancelAt::BeforeAnyFlag, CancelAt::FirstQueuedJob)),
                         [](const ::testing::TestParamInfo<CancelWindow::ParamType>& info) {
                             return std::to_string(std::get<0>(info.param)) + "Parts"
                                    + (std::get<1>(info.param) == CancelAt::BeforeAnyFlag ? "BeforeAnyFlag"
                                                                                          : "AtFirstQueuedJob");
                         });

// Two callers start, repeat and cancel calculations at random over three clusters of the model.
TEST_F(CalculationTest, TwoCallersStartingRepeatingAndCancellingAtRandom)
{
    for (int c = 0; c < 3; ++c)
    {
        const auto cluster =
            std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
        ASSERT_NE(cluster, nullptr);
        for (int s = 0; s < 2; ++s)
        {
            DriverSpec driver;
            driver.channel = "HF";
            driver.at = { 0.5 * c, 0.0, 3.0 - 0.4 * s };
            cluster->addChild(acousticSpeaker("LA", flatPolar(), { driver }));
        }
    }
    doubles::RecordingCalcListener counts;
    engine->AddListener(&counts);

    struct Caller
    {
        uint64_t field = 0;
        uint64_t measurement = 0;
        unsigned seed = 0;
        int publishedAfterCancel = 0;
        int stuck = 0;
    };
    std::vector<Caller> callers(2);
    for (std::size_t i = 0; i < callers.size(); ++i)
    {
        std::vector<std::pair<double, double>> plan;
        for (int p = 0; p < 40; ++p)
            plan.emplace_back(2.0 + p * 0.5, static_cast<double>(i));
        callers[i].field = addFieldSet(plan);
        callers[i].measurement = addMeasurement({ callers[i].field });
        callers[i].seed = 17u + static_cast<unsigned>(i);
    }

    auto run = [this](Caller& caller) {
        std::mt19937 random(caller.seed);
        std::vector<uint64_t> own{ caller.measurement };
        for (int step = 0; step < 30; ++step)
        {
            switch (random() % 4)
            {
                case 0:
                case 1: engine->Calculate(false, &own, nullptr); break;
                case 2: engine->Calculate(true, &own, nullptr); break;
                default:
                {
                    engine->Calculate(false, nullptr, &own);
                    // Only this caller starts its measurement: once the cancelled runs have
                    // ended, what is stored must be what was stored at the cancel.
                    const auto atCancel = engine->GetData(caller.measurement, caller.field);
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (engine->IsMeasurementBusy(caller.measurement) && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    caller.stuck += engine->IsMeasurementBusy(caller.measurement) ? 1 : 0;
                    caller.publishedAfterCancel += engine->GetData(caller.measurement, caller.field) != atCancel ? 1 : 0;
                }
            }
        }
    };
    std::thread first(run, std::ref(callers[0]));
    std::thread second(run, std::ref(callers[1]));
    first.join();
    second.join();
    engine->getDataSetList().waitUntilDone();
    engine->getEngineThread()->waitForJobs(10000);

    for (const Caller& caller : callers)
    {
        EXPECT_EQ(caller.stuck, 0) << "every run ends";
        EXPECT_EQ(caller.publishedAfterCancel, 0) << "a cancelled run publishes nothing";
        EXPECT_FALSE(engine->IsMeasurementBusy(caller.measurement));
    }
    EXPECT_GT(counts.starts.load(), 0);
    EXPECT_EQ(counts.ends.load(), counts.starts.load()) << "one end per start";
    EXPECT_EQ(engine->getDataSetList().getSteps(), 0) << "no record outlives its run";
    EXPECT_TRUE(engine->getDataSetList().isDone());
    engine->RemoveListener(&counts);
}

} // namespace
} // namespace velmora::testing
