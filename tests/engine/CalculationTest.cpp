/*
 * Tests of how the engine runs, cancels and stores calculations, built on the fixture's engine
 * with one amp rack, its event log and the pool gate. Each test sets up field-point sets and
 * measurements, calls Calculate with start and cancel lists, and checks the order of listener
 * events, the busy flag and what GetData and the data-set list hold afterwards. The pool gate
 * keeps jobs queued, so cancellations and model changes are checked against jobs that have not yet
 * run. The ResultsHeld tests watch records through weak pointers to show when the store lets them
 * go, including while a reader thread still holds one.
 */
#include "CalculationFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"
#include "hardware/model/FilterData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using Calculation = CalculationTest;
using Strings = std::vector<std::string>;

TEST_F(Calculation, StartedMeasurementRaisesStartCompleteEndAndStoresItsResults)
{
    // Three points on the x axis, so the stored record is expected to hold exactly three points.
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 }, { 2, 0 } });
    const uint64_t id = addMeasurement({ field });

    std::vector<uint64_t> start{ id };
    // The first argument true makes the call wait for the run, so the events can be read right
    // after it returns with no waiting.
    engine->Calculate(true, &start, nullptr);

    EXPECT_EQ(log.events(), (Strings{ "start", "data", complete(id), "end" }));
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

    // Null start and cancel lists mean every measurement: each is cancelled and then started. The
    // call does not wait, so the test waits for the run's "end".
    engine->Calculate(false, nullptr, nullptr);
    ASSERT_TRUE(log.waitFor("end"));
    // Waiting for the jobs as well lets every completion reach the log before it is read.
    engine->getEngineThread()->waitForJobs(10000);

    const Strings events = log.events();
    ASSERT_GE(events.size(), 4u);
    // The first two events are the two cancellations. They are sorted because nothing fixes
    // whether a or b is cancelled first.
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
    // A UID that no measurement has; it is still reported as a cancelled completion.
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
    // The gate holds every worker, so the job Calculate queues stays in the pool's queue.
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    std::vector<uint64_t> start{ id };
    engine->Calculate(false, &start, nullptr);
    // Busy while the job waits behind the gate.
    EXPECT_TRUE(engine->IsMeasurementBusy(id));
    // Clearing here leaves only the events of the cancelling call to compare.
    log.clear();

    std::vector<uint64_t> none;
    std::vector<uint64_t> cancel{ id };
    // An empty start list, unlike a null one, starts nothing, so this call only cancels.
    engine->Calculate(false, &none, &cancel);

    // The removed job ends the measurement and the run's step on the cancelling thread.
    EXPECT_EQ(log.events(), (Strings{ "end", complete(id, true), "start", "end" }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    gate.release();
    engine->getEngineThread()->waitForJobs(10000);
    // No result, because the job was removed from the queue before any worker took it.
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

    // Adding any surface changes the model; a polygon with one vertex is enough to trigger the
    // cancellation.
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
    // A system-scope filter, so that adding and removing it affects the whole calculation.
    acoustics::FilterDataSet eq;
    eq.scope = acoustics::FilterScope::System;
    eq.type = "EQ";
    // Three changes are tried, each on a fresh measurement started behind a fresh gate.
    const std::function<void()> changes[] = {
        [&] { ASSERT_TRUE(engine->AddSystemFilter(eq)); },
        [&] { ASSERT_TRUE(engine->RemoveSystemFilter("eq")); },
        [&] {
            ASSERT_TRUE(engine->AddSystemFilter(eq));
            // The clear keeps only the events raised by removing all filters, so the cancellation
            // checked below comes from that call.
            log.clear();
            engine->RemoveAllSystemFilters();
        },
    };
    for (std::size_t c = 0; c < std::size(changes); ++c)
    {
        const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
        const uint64_t id = addMeasurement({ field });
        // The gate lives only for this round; its destructor releases the workers again at the end
        // of the loop body.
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
        // Removing the round's measurement keeps the next round from finding it or its results.
        engine->RemoveAllMeasurements();
    }
}

TEST_F(Calculation, TwoCallersWaitingForTheRunBothReturn)
{
    const uint64_t a = addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    const uint64_t b = addMeasurement({ addFieldSet({ { 0, 0 }, { 0, 1 } }) });
    PoolGate gate(*engine);
    ASSERT_TRUE(gate.isHolding());

    // Each call waits for the run, so it blocks until the run's end or a cancellation wakes it.
    auto waitFor = [this](uint64_t id) {
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
    };
    auto first = std::async(std::launch::async, waitFor, a);
    auto second = std::async(std::launch::async, waitFor, b);
    // Polls for up to 1000 × 2 ms = 2 s until both measurements are busy.
    for (int i = 0; i < 1000 && !(engine->IsMeasurementBusy(a) && engine->IsMeasurementBusy(b)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // both are now waiting
    // With the workers held, no job has run, so the first waiter must still be blocked.
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "a waiter returned early";

    gate.release();
    // Each future gets up to 10 s after the release.
    const bool firstBack = first.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const bool secondBack = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(firstBack && secondBack) << "the end of the run must wake every waiter";
    // Without the extra step a missed wake-up would leave a waiter blocked and the test would hang
    // in the future's destructor.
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
    // Busy alone is not enough: the loop above waited for the queued job's id as well.
    ASSERT_TRUE(engine->IsMeasurementBusy(id));
    ASSERT_FALSE(engine->getSimulation().copyJobIds(id).empty());

    std::vector<uint64_t> cancel{ id };
    engine->Calculate(false, nullptr, &cancel); // the pool is still held: the job never runs
    const bool back = waiter.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(back) << "a removed job must end its calculation step";
    gate.release();
    // After the release the job can run and the waiter can return, so this wait ends.
    if (!back)
        waiter.wait();
}

TEST_F(Calculation, WaitReturnsAtOnceWhenNothingRuns)
{
    addMeasurement({ addFieldSet({ { 0, 0 }, { 1, 0 } }) });
    std::vector<uint64_t> nothing;
    // An empty, non-null start list starts nothing, yet the run still raises its start and end,
    // and the waiting call returns at once.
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
    // Removed while its job is still queued behind the gate, with no cancel list.
    engine->RemoveMeasurements({ id });
    EXPECT_FALSE(engine->IsMeasurementBusy(id)) << "an unknown UID is not busy";

    gate.release();
    ASSERT_TRUE(log.waitFor("end"));
    EXPECT_EQ(log.events(), (Strings{ "start", "end" })) << "the job ran to its end, without a cancellation";
    EXPECT_EQ(engine->GetData(id, field), nullptr) << "a removed measurement keeps no result";
    // The job ran but stored nothing, since its measurement no longer exists.
    EXPECT_EQ(engine->getDataSetList().resultCount(), 0u);
}

// What the engine holds for calculated measurements returns to nothing when they are removed or
// the model is reset, and stays at one record per field-point set when one is recalculated.
class ResultsHeld : public CalculationTest
{
protected:
    // Each test repeats its steps this many times, so results kept from earlier rounds would add
    // up.
    static constexpr int rounds = 6;
    // 20000 points laid out by addLargeFieldSet as 200 columns by 100 rows.
    static constexpr std::size_t points = 20000;

    uint64_t addLargeFieldSet()
    {
        std::vector<std::pair<double, double>> plan;
        plan.reserve(points);
        for (std::size_t i = 0; i < points; ++i)
            plan.emplace_back(static_cast<double>(i % 200), static_cast<double>(i / 200));
        return addFieldSet(plan);
    }

    // Calculates and waits; keeps a weak reference to the record and its data set.
    void calculate(uint64_t id, uint64_t field)
    {
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
        const auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->getPoints().size(), points);
        // Weak pointers let the test see whether the engine still keeps the record and its data
        // set without keeping them alive itself.
        held.emplace_back(record);
        heldData.emplace_back(record->getDataSet());
    }

    std::size_t liveRecords() const
    {
        // Counts records and data sets still alive across every calculation so far; after one live
        // record with its data set the sum is 2.
        return static_cast<std::size_t>(std::count_if(held.begin(), held.end(), [](const auto& w) { return !w.expired(); }))
               + static_cast<std::size_t>(
                   std::count_if(heldData.begin(), heldData.end(), [](const auto& w) { return !w.expired(); }));
    }

    std::vector<std::weak_ptr<simulation::FieldPointsData>> held;
    std::vector<std::weak_ptr<measurement::DataSet>> heldData;
};

TEST_F(ResultsHeld, RemovingACalculatedMeasurementReleasesItsResults)
{
    const uint64_t field = addLargeFieldSet();
    for (int round = 0; round < rounds; ++round)
    {
        const uint64_t id = addMeasurement({ field });
        calculate(id, field);
        // One field set in one measurement gives one result.
        EXPECT_EQ(engine->getDataSetList().resultCount(), 1u) << "round " << round;
        engine->RemoveMeasurements({ id });
        EXPECT_EQ(engine->getDataSetList().resultCount(), 0u) << "round " << round;
        // Both the record and its data set from every earlier round must have expired.
        EXPECT_EQ(liveRecords(), 0u) << "round " << round;
    }
}

TEST_F(ResultsHeld, ResetReleasesEveryResult)
{
    for (int round = 0; round < rounds; ++round)
    {
        const uint64_t field = addLargeFieldSet();
        const uint64_t a = addMeasurement({ field });
        const uint64_t b = addMeasurement({ field });
        calculate(a, field);
        calculate(b, field);
        // Two measurements over the same field set give two results.
        EXPECT_EQ(engine->getDataSetList().resultCount(), 2u) << "round " << round;
        engine->Clear();
        EXPECT_EQ(engine->getDataSetList().resultCount(), 0u) << "round " << round;
        // The reset lets go of every record and data set from both measurements.
        EXPECT_EQ(liveRecords(), 0u) << "round " << round;
        engine->CreateAmpRack(); // the reset took the model with it
    }
}

TEST_F(ResultsHeld, RecalculatingKeepsOnlyTheNewestResult)
{
    const uint64_t field = addLargeFieldSet();
    const uint64_t id = addMeasurement({ field });
    for (int round = 0; round < rounds; ++round)
    {
        calculate(id, field);
        EXPECT_EQ(engine->getDataSetList().resultCount(), 1u) << "round " << round;
        // Each recalculation replaces the previous record, so earlier rounds' records and data
        // sets have expired.
        EXPECT_EQ(liveRecords(), 2u) << "round " << round << ": only the newest record and its data set live";
    }
}

TEST_F(ResultsHeld, RecalculatingWithoutAFieldSetDropsItsResult)
{
    const uint64_t kept = addFieldSet({ { 0, 0 }, { 1, 0 } });
    const uint64_t dropped = addFieldSet({ { 0, 1 }, { 1, 1 } });
    const uint64_t keptGroup = addGroup({ kept });
    const uint64_t droppedGroup = addGroup({ dropped });
    const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
    ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { keptGroup, droppedGroup }));
    std::vector<uint64_t> start{ id };
    engine->Calculate(true, &start, nullptr);
    // One result for each of the two field sets.
    ASSERT_EQ(engine->getDataSetList().resultCount(), 2u);

    ASSERT_TRUE(engine->RemoveGroupsFromMeasurement(id, { droppedGroup }));
    engine->Calculate(true, &start, nullptr);
    EXPECT_NE(engine->GetData(id, kept), nullptr);
    // After the dropped group is removed, the recalculation drops its field set's result instead
    // of keeping the old one.
    EXPECT_EQ(engine->GetData(id, dropped), nullptr);
    EXPECT_EQ(engine->getDataSetList().resultCount(), 1u);
}

// Removal races the jobs that store the results: whichever comes first, nothing is left.
// A reader that took a record before the store let it go (a query that holds the GetData
// pointer) reads the points and the data set intact while and after the store releases them;
// a reader thread queries throughout, and ASan sees any read of freed memory.
TEST_F(ResultsHeld, ReaderKeepsItsResultsWhileTheStoreReleasesThem)
{
    const uint64_t field = addLargeFieldSet();
    // Three ways for the store to let go of a result. Reset is last because it also removes the
    // shared field set that the other rounds need.
    const struct
    {
        const char* name;
        std::function<void(uint64_t)> release;
    } releases[] = {
        { "remove", [this](uint64_t id) { engine->RemoveMeasurements({ id }); } },
        { "recalculate", [this](uint64_t id) {
             std::vector<uint64_t> start{ id };
             engine->Calculate(true, &start, nullptr);
         } },
        { "reset (last: it takes the field set too)", [this](uint64_t) { engine->Clear(); } },
    };
    for (const auto& r : releases)
    {
        const uint64_t id = addMeasurement({ field });
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
        auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr) << r.name;
        // Compares addresses: the record refers to the same points object the engine stores for
        // the field set, not to a copy.
        EXPECT_EQ(&record->getPoints(), engine->getEnginePoints().getPoints(field).get())
            << r.name << ": the record shares the stored points";

        std::atomic<bool> releasing{ true };
        std::atomic<int> reads{ 0 };
        std::atomic<bool> intact{ true };
        // Reads the levels and points through the held record; any mismatch clears intact.
        auto read = [&] {
            measurement::DataSet::PointLevels out;
            const auto dataSet = record->getDataSet();
            dataSet->GetSPL(out, acoustics::Bandwidth::AllBands, {}, "", "", true);
            const auto& points = record->getPoints();
            // The level count must match the point count, and the last point must still carry its
            // x, e.g. (20000 − 1) % 200 = 199.
            if (out.size() != points.size() || points.back().x != static_cast<double>((points.size() - 1) % 200))
                intact = false;
            ++reads;
        };
        std::thread reader([&] {
            // Loops while the release runs, and at least once, so a read happens even if the
            // release finishes before the thread starts.
            while (releasing.load() || reads.load() == 0)
                read();
        });
        r.release(id);
        releasing = false;
        reader.join();
        // One more read after the store has let go, with only this test's pointer keeping the
        // record alive.
        read();
        EXPECT_TRUE(intact.load()) << r.name;
        // The lambdas capture by reference, so the local record is the only owner left.
        EXPECT_EQ(record.use_count(), 1) << r.name << ": only the reader holds the record now";
        // Clears the measurement so the next round starts from nothing.
        engine->RemoveMeasurements({ id });
    }
}

TEST_F(ResultsHeld, RemovingWhileCalculatingLeavesNoResult)
{
    std::vector<uint64_t> fields;
    for (int i = 0; i < 4; ++i)
        fields.push_back(addFieldSet({ { 0, double(i) }, { 1, double(i) }, { 2, double(i) } }));
    for (int round = 0; round < 40; ++round)
    {
        // A new measurement over all four sets in each round; the call does not wait.
        std::vector<uint64_t> start{ addMeasurement(fields) };
        engine->Calculate(false, &start, nullptr);
        // Odd rounds yield before removing, so the removal lands at varying points of the running
        // jobs.
        if (round % 2 == 1)
            std::this_thread::yield();
        engine->RemoveMeasurements(start);
    }
    // Waits for the data-set list itself, so any store that raced the removal has finished before
    // the count is read.
    engine->getDataSetList().waitUntilDone();
    EXPECT_EQ(engine->getDataSetList().resultCount(), 0u);
}

TEST_F(ResultsHeld, RemovingOneMeasurementKeepsTheOthersResults)
{
    const uint64_t field = addFieldSet({ { 0, 0 }, { 1, 0 } });
    const uint64_t a = addMeasurement({ field });
    const uint64_t b = addMeasurement({ field });
    std::vector<uint64_t> start{ a, b };
    engine->Calculate(true, &start, nullptr);

    // Both measurements share one field set; removing a must leave b's result for that set.
    engine->RemoveMeasurements({ a });
    EXPECT_EQ(engine->GetData(a, field), nullptr);
    EXPECT_NE(engine->GetData(b, field), nullptr);
}

// Nothing is left to calculate, so nothing is missing.
TEST_F(Calculation, MeasurementWithoutFieldSetsCompletesAtOnce)
{
    const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
    // The group holds a cluster rather than a field set, so the measurement has no field points to
    // calculate.
    ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { addGroup({ engine->CreateCluster() }) }));
    std::vector<uint64_t> start{ id };
    engine->Calculate(true, &start, nullptr);
    EXPECT_EQ(log.events(), (Strings{ "start", complete(id), "end" }));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// A cluster whose sound reaches every place after a fixed delay.
struct ReferenceCluster : model::LoudspeakerClusterImpl
{
    // Returns the same delay for every position.
    double getPropagationDelay(math::Vector3T<double>) const override { return 0.004; }
};

TEST_F(Calculation, EachFieldSetGetsASilentDataSetOfTheMeasurementsKind)
{
    // 70 points: more than two groups of 32.
    std::vector<std::pair<double, double>> plan;
    for (int i = 0; i < 70; ++i)
        plan.emplace_back(i, 0.0);
    const uint64_t field = addFieldSet(plan);
    const auto reference = std::make_shared<ReferenceCluster>();
    engine->AddCluster(reference);

    // These type values are checked one by one; by the expectations below, only types up to 2
    // carry level data and only type 4 carries arrival data.
    for (const int32_t type : { 0, 1, 2, 4, 7 })
    {
        const uint64_t id = addMeasurement({ field }, static_cast<MeasurementType>(type));
        // Ties the measurement to the reference cluster by its UID.
        engine->SetMeasurementSpec(id, MeasurementSpec{ 0.5, reference->getUid(), {} });
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);

        const auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr) << type;
        const auto dataSet = record->getDataSet();
        ASSERT_NE(dataSet, nullptr) << type;
        // Expected true only for types 0, 1 and 2.
        EXPECT_EQ(dataSet->HasData(static_cast<MeasurementType>(type)), type <= 2) << type;

        measurement::DataSet::PointLevels out;
        // Type 2 is read as a frequency response in third-octave bands; the others as levels over
        // all bands.
        if (type == 2)
            dataSet->GetFreqResponse(out, acoustics::Bandwidth::ThirdOctave, "", true);
        else
            dataSet->GetSPL(out, acoustics::Bandwidth::AllBands, {}, "", "", false);
        measurement::DataSet::PointArrivalData arrivals;
        dataSet->GetArrivalData(arrivals);
        // Types up to 2 give one entry for each of the 70 points; the others give none.
        const std::size_t expected = type <= 2 ? 70u : 0u;
        ASSERT_EQ(out.size(), expected) << type;
        EXPECT_EQ(arrivals.size(), type == 4 ? 70u : 0u);
        const auto& points = record->getPoints();
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            // Entries follow the stored point order, each keyed by its point's id.
            EXPECT_EQ(out[i].first, points[i].id) << type << " point " << i;
            ASSERT_FALSE(out[i].second.empty());
            // Negative infinity is the level of silence; with no sources summed, the first band is
            // expected to carry it.
            EXPECT_EQ(out[i].second.front(), -std::numeric_limits<double>::infinity()) << "silent";
        }
        for (std::size_t i = 0; i < arrivals.size(); ++i)
        {
            EXPECT_EQ(arrivals[i].first, points[i].id);
            // Each point of type 4 has an entry but no arrivals.
            EXPECT_TRUE(arrivals[i].second.empty());
        }
    }
}

} // namespace
} // namespace velmora::testing
