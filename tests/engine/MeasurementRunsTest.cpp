#include "PipelineFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "tests/cluster/model/acoustics/AcousticRig.h"
#include "tests/engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
