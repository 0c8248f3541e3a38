#include "CalculationFixture.h"

#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"
#include "hardware/model/FilterData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>

namespace velmora::testing {
namespace {

using Calculation = CalculationTest;
using Strings = std::vector<std::string>;

TEST_F(Calculation, StartedMeasurementRaisesStartCompleteEndAndStoresItsResults)
{
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 }, { 2, 0 } });
    const uint64_t id = addMeasurement({ field });

    std::vector<uint64_t> start{ id };
    engine->Calculate(true, &start, nullptr);

    EXPECT_EQ(log.events(), (Strings{ "start", complete(id), "end" }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    const auto record = engine->GetData(id, field);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getPoints().size(), 3u);
    EXPECT_NE(record->getDataSet(), nullptr);
}

TEST_F(Calculation, CalculateAllCancelsEveryMeasurementThenStartsThemAll)
{
    const uint64_t a = addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    const uint64_t b = addMeasurement({ addFieldSet({ { 0, 0 }, { 0, 1 } }) });

    engine->Calculate(false, nullptr, nullptr);
    ASSERT_TRUE(log.waitFor("end"));
    engine->getEngineThread()->waitForJobs(10000);

    const Strings events = log.events();
    ASSERT_GE(events.size(), 4u);
    Strings cancelled(events.begin(), events.begin() + 2);
    std::sort(cancelled.begin(), cancelled.end());
    Strings expected{ complete(a, true), complete(b, true) };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cancelled, expected) << "each measurement is cancelled before anything starts";
    EXPECT_EQ(events[2], "start");
    EXPECT_EQ(events.back(), "end");
    EXPECT_NE(std::find(events.begin(), events.end(), complete(a)), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), complete(b)), events.end());
}

TEST_F(Calculation, CancelListReportsEveryListedUidKnownOrNot)
{
    addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    const uint64_t unknown = 424242;
    std::vector<uint64_t> cancel{ unknown };
    engine->Calculate(true, nullptr, &cancel);
    // The run that starts nothing still has its step.
    EXPECT_EQ(log.events(), (Strings{ complete(unknown, true), "start", "end" }));
}

TEST_F(Calculation, CancelRemovesTheQueuedJobsOfTheMeasurement)
{
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
    const uint64_t id = addMeasurement({ field });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    std::vector<uint64_t> start{ id };
    engine->Calculate(false, &start, nullptr);
    EXPECT_TRUE(engine->IsMeasurementBusy(id));
    log.clear();

    std::vector<uint64_t> none;
    std::vector<uint64_t> cancel{ id };
    engine->Calculate(false, &none, &cancel);

    // The removed job ends the measurement and the run's step on the cancelling thread.
    EXPECT_EQ(log.events(), (Strings{ "end", complete(id, true), "start", "end" }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    gate.release();
    engine->getEngineThread()->waitForJobs(10000);
    EXPECT_EQ(engine->GetData(id, field), nullptr) << "the cancelled job must not have run";
}

TEST_F(Calculation, ModelChangeCancelsARunningMeasurement)
{
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
    const uint64_t id = addMeasurement({ field });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    std::vector<uint64_t> start{ id };
    engine->Calculate(false, &start, nullptr);
    ASSERT_TRUE(engine->IsMeasurementBusy(id));

    engine->AddSurface(std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                        std::vector<math::Vector3T<double>>{ { 0, 0, 0 } }));

    // The removed job ends the run's step inside the cancellation, after the cancelled end.
    EXPECT_EQ(log.events(), (Strings{ "start", "end canceled", "end", complete(id, true) }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    gate.release();
    engine->getEngineThread()->waitForJobs(10000);
    EXPECT_EQ(engine->GetData(id, field), nullptr);
}

// Adding a system filter, and removing one, both change what a running calculation would sum.
TEST_F(Calculation, SystemFilterAddedOrRemovedCancelsARunningMeasurement)
{
    acoustics::FilterDataSet eq;
    eq.scope = acoustics::FilterScope::System;
    eq.type = "EQ";
    const std::function<void()> changes[] = {
        [&] { ASSERT_TRUE(engine->AddSystemFilter(eq)); },
        [&] { ASSERT_TRUE(engine->RemoveSystemFilter("eq")); },
        [&] {
            ASSERT_TRUE(engine->AddSystemFilter(eq));
            log.clear();
            engine->RemoveAllSystemFilters();
        },
    };
    for (std::size_t c = 0; c < std::size(changes); ++c)
    {
        const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
        const uint64_t id = addMeasurement({ field });
        PoolGate gate(*engine);
        ASSERT_TRUE(gate.isHolding());
        std::vector<uint64_t> start{ id };
        engine->Calculate(false, &start, nullptr);
        ASSERT_TRUE(engine->IsMeasurementBusy(id)) << "change " << c;
        log.clear();

        changes[c]();

        const Strings events = log.events();
        EXPECT_NE(std::find(events.begin(), events.end(), complete(id, true)), events.end()) << "change " << c;
        EXPECT_FALSE(engine->IsMeasurementBusy(id)) << "change " << c;
        gate.release();
        engine->getEngineThread()->waitForJobs(10000);
        EXPECT_EQ(engine->GetData(id, field), nullptr) << "change " << c;
        engine->RemoveAllMeasurements();
    }
}

TEST_F(Calculation, TwoCallersWaitingForTheRunBothReturn)
{
    const uint64_t a = addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    const uint64_t b = addMeasurement({ addFieldSet({ { 0, 0 }, { 0, 1 } }) });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    auto waitFor = [this](uint64_t id) {
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
    };
    auto first = std::async(std::launch::async, waitFor, a);
    auto second = std::async(std::launch::async, waitFor, b);
    for (int i = 0; i < 1000 && !(engine->IsMeasurementBusy(a) && engine->IsMeasurementBusy(b)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // both are now waiting
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "a waiter returned early";

    gate.release();
    const bool firstBack = first.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const bool secondBack = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(firstBack && secondBack) << "the end of the run must wake every waiter";
    if (!(firstBack && secondBack))
    {
        // Wake the one left behind, so the test can end.
        engine->getDataSetList().onCalcStepStart();
        engine->getDataSetList().onCalcStepEnd();
    }
}

TEST_F(Calculation, WaiterReturnsWhenItsRunIsCancelledBeforeAnyJobRan)
{
    const uint64_t id = addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    auto waiter = std::async(std::launch::async, [this, id] {
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
    });
    // Busy comes before the job is queued; wait until its id is recorded, so the cancel finds it.
    for (int i = 0; i < 1000 && engine->getSimulation().copyJobIds(id).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(engine->IsMeasurementBusy(id));
    ASSERT_FALSE(engine->getSimulation().copyJobIds(id).empty());

    std::vector<uint64_t> cancel{ id };
    engine->Calculate(false, nullptr, &cancel); // the pool is still held: the job never runs
    const bool back = waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(back) << "a removed job must end its calculation step";
    gate.release();
    if (!back)
        waiter.wait();
}

TEST_F(Calculation, WaitReturnsAtOnceWhenNothingRuns)
{
    addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    std::vector<uint64_t> nothing;
    engine->Calculate(true, &nothing, nullptr);
    EXPECT_EQ(log.events(), (Strings{ "start", "end" }));
}

TEST_F(Calculation, RemovedMeasurementKeepsItsJobsRunning)
{
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
    const uint64_t id = addMeasurement({ field });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    std::vector<uint64_t> start{ id };
    engine->Calculate(false, &start, nullptr);
    engine->RemoveMeasurements({ id });
    EXPECT_FALSE(engine->IsMeasurementBusy(id)) << "an unknown UID is not busy";

    gate.release();
    ASSERT_TRUE(log.waitFor("end"));
    EXPECT_NE(engine->GetData(id, field), nullptr) << "the job ran to its end";
}

TEST_F(Calculation, MeasurementWithoutFieldSetsEndsWithoutComplete)
{
    const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
    ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { addGroup({ engine->CreateCluster() }) }));
    std::vector<uint64_t> start{ id };
    engine->Calculate(true, &start, nullptr);
    EXPECT_EQ(log.events(), (Strings{ "start", "end" }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
}

} // namespace
} // namespace velmora::testing
