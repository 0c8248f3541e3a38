#include "GPUDoubles.h"
#include "PipelineFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/Measurement.h"
#include "engine/Polygon.h"
#include "tests/cluster/model/acoustics/AcousticRig.h"
#include "tests/engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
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

// One step of two runs of one measurement whose jobs wait for the test.
struct RunStep
{
    enum Kind
    {
        Start,        // run `run` is started and its start returns
        StartHeld,    // run `run` is started on another thread, which stays in the start once it
                      // has queued the run's first jobs
        ReturnStart,  // the held start returns
        Cancel,       // a cancel list naming the measurement
        Chain         // the jobs of run `run`'s field set `set` (0 the largest), to the end
    };
    Kind kind;
    int run = 0;
    std::size_t set = 0;
};

RunStep start(int run) { return { RunStep::Start, run }; }
RunStep startHeld(int run) { return { RunStep::StartHeld, run }; }
RunStep returnStart() { return { RunStep::ReturnStart }; }
RunStep cancelBoth() { return { RunStep::Cancel }; }
RunStep chain(int run, std::size_t set) { return { RunStep::Chain, run, set }; }

struct RunsCase
{
    const char* name;
    std::size_t sets;
    std::vector<RunStep> steps;
};

void PrintTo(const RunsCase& c, std::ostream* out)
{
    *out << c.name;
}

// A manual queue that knows every run's first jobs (one per field set, largest set first) and can
// keep a start call from returning once it has queued them.
class ChainView : public PipelineView
{
public:
    explicit ChainView(TAVOImpl& engine) : PipelineView(engine) { queue = Queue::Manual; }

    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        const bool first = job->getName() == "collectPointArrivalsWorkerFn";
        const concurrency::JobId id = PipelineView::addJob(std::move(job));
        if (!first)
            return id;
        std::unique_lock<std::mutex> guard(mutex);
        firstJobs.push_back(id);
        if (holdAt == firstJobs.size())
        {
            held = true;
            changed.notify_all();
            changed.wait(guard, [this] { return holdAt == 0; });
        }
        return id;
    }

    // The next start call stays in the start once the first jobs number `count`; returns when it is
    // there.
    void holdStartAt(std::size_t count, const std::function<void()>& startCall)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            holdAt = count;
            held = false;
        }
        holder = std::thread(startCall);
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return held; });
    }
    void returnStart()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            holdAt = 0;
        }
        changed.notify_all();
        if (holder.joinable())
            holder.join();
    }

    concurrency::JobId firstJob(std::size_t index) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return firstJobs.at(index);
    }
    std::size_t firstJobCount() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return firstJobs.size();
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<concurrency::JobId> firstJobs;
    std::size_t holdAt = 0;
    bool held = false;
    std::thread holder;
};

class TwoRuns : public PipelineTest, public ::testing::WithParamInterface<RunsCase>
{
protected:
    void SetUp() override
    {
        PipelineTest::SetUp();
        chains = std::make_shared<ChainView>(*engine);
        view = chains;
        engine->setCalcModel(view);
    }
    void TearDown() override
    {
        chains->returnStart();
        PipelineTest::TearDown();
    }

    std::shared_ptr<ChainView> chains;
};

// Two starts of one measurement, no cancel between them: the runs store the same field sets, the
// later store of a set replacing the earlier. Each run completes once, at the step after which
// its start has returned and all of its sets are stored - also when a set it stored was replaced
// by the other run. A run cancelled before the other starts never completes, whatever it stored
// before the cancel, and publishes nothing after it.
TEST_P(TwoRuns, EachUncancelledRunCompletesOnceAfterItsLastSetIsStored)
{
    const RunsCase& c = GetParam();
    addSource();
    std::vector<uint64_t> fields;
    for (std::size_t s = 0; s < c.sets; ++s)
        fields.push_back(linePoints(5 - s)); // one part each, largest first
    const uint64_t id = addMeasurement(fields);

    struct Run
    {
        std::size_t firstJob = 0;
        bool started = false;
        bool returned = false;
        bool cancelled = false;
        std::size_t chainsRun = 0;
    };
    Run runs[2];
    std::size_t cancels = 0;
    std::size_t published = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
    {
        const RunStep& step = c.steps[i];
        Run* const run = step.run > 0 ? &runs[step.run - 1] : nullptr;
        switch (step.kind)
        {
            case RunStep::Start:
                run->firstJob = chains->firstJobCount();
                run->started = true;
                calculate(id, false);
                run->returned = true;
                break;
            case RunStep::StartHeld:
                run->firstJob = chains->firstJobCount();
                run->started = true;
                chains->holdStartAt(run->firstJob + c.sets, [this, id] { calculate(id, false); });
                break;
            case RunStep::ReturnStart:
                chains->returnStart();
                for (Run& r : runs)
                    r.returned = true;
                break;
            case RunStep::Cancel:
            {
                std::vector<uint64_t> list{ id };
                engine->Calculate(false, nullptr, &list);
                ++cancels;
                for (Run& r : runs)
                    r.cancelled = r.cancelled || r.started;
                break;
            }
            case RunStep::Chain:
                ASSERT_TRUE(chains->runChain(chains->firstJob(run->firstJob + step.set))) << "step " << i;
                ++run->chainsRun;
                published += run->cancelled ? 0 : 1;
                break;
        }
        std::size_t completed = 0;
        for (const Run& r : runs)
            completed += r.returned && !r.cancelled && r.chainsRun == c.sets ? 1 : 0;
        EXPECT_EQ(eventCount("data"), published) << "after step " << i;
        EXPECT_EQ(eventCount(complete(id)), completed) << "after step " << i;
        EXPECT_EQ(eventCount(complete(id, true)), cancels) << "after step " << i;
    }
    for (const uint64_t field : fields)
        EXPECT_NE(engine->GetData(id, field), nullptr);
    EXPECT_EQ(chains->waiting(), 0u) << "a job left behind";
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    EXPECT_EQ(engine->getDataSetList().getSteps(), 0) << "a step left open";
}

// Sets X > Y > Z; "1.X" is run 1's chain of set X.
INSTANTIATE_TEST_SUITE_P(
    Interleavings, TwoRuns,
    ::testing::Values(
        RunsCase{ "OneSetInStartOrder", 1, { start(1), start(2), chain(1, 0), chain(2, 0) } },
        RunsCase{ "OneSetReplacedBeforeItsStartReturned", 1,
                  { startHeld(1), chain(1, 0), start(2), chain(2, 0), returnStart() } },
        RunsCase{ "ThreeSets_2X_1X_1Y_2Y_1Z_2Z", 3,
                  { start(1), start(2), chain(2, 0), chain(1, 0), chain(1, 1), chain(2, 1), chain(1, 2), chain(2, 2) } },
        RunsCase{ "ThreeSets_1X_2X_2Y_1Y_1Z_2Z", 3,
                  { start(1), start(2), chain(1, 0), chain(2, 0), chain(2, 1), chain(1, 1), chain(1, 2), chain(2, 2) } },
        RunsCase{ "ThreeSets_2X_2Y_1X_1Y_1Z_2Z", 3,
                  { start(1), start(2), chain(2, 0), chain(2, 1), chain(1, 0), chain(1, 1), chain(1, 2), chain(2, 2) } },
        RunsCase{ "ThreeSetsSecondStartedAfter1X", 3,
                  { start(1), chain(1, 0), start(2), chain(2, 0), chain(2, 1), chain(2, 2), chain(1, 1), chain(1, 2) } },
        RunsCase{ "ThreeSetsCancelBetweenTheStarts", 3,
                  { start(1), cancelBoth(), start(2), chain(2, 0), chain(1, 0), chain(1, 1), chain(2, 1), chain(1, 2),
                    chain(2, 2) } },
        RunsCase{ "OneSetStoredThenCancelledBeforeItsStartReturned", 1,
                  { startHeld(1), chain(1, 0), cancelBoth(), start(2), chain(2, 0), returnStart() } }),
    [](const ::testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.name); });

// A cancel marks the run: a part's flag registered after it goes up at once; a run installed
// after the cancel is not touched by it.
TEST(MeasurementRun, CancelFlagRegisteredAfterTheCancelGoesUpAtOnce)
{
    Measurement measurement(MeasurementType::Coverage);
    const auto run = measurement.installJobIds(measurement.cancelCount());
    auto before = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(run, before);
    measurement.raiseCancelFlags();
    auto after = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(run, after);
    EXPECT_TRUE(before->load());
    EXPECT_TRUE(after->load()) << "registered after the cancel";

    const auto next = measurement.installJobIds(measurement.cancelCount());
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(next, fresh);
    EXPECT_FALSE(fresh->load()) << "a run that began after the cancel";
}

// A start that read the cancel count before a cancel came installs its run cancelled; a start
// that read it after the cancel is not touched by it.
TEST(MeasurementRun, RunInstalledAfterACancelItsStartMissedIsCancelled)
{
    Measurement measurement(MeasurementType::Coverage);
    const uint64_t seen = measurement.cancelCount();
    measurement.raiseCancelFlags();
    const auto missed = measurement.installJobIds(seen);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(missed, flag);
    EXPECT_TRUE(flag->load()) << "the cancel came after the start read the count";

    const auto later = measurement.installJobIds(measurement.cancelCount());
    auto fresh = std::make_shared<std::atomic<bool>>(false);
    measurement.addCancelFlag(later, fresh);
    EXPECT_FALSE(fresh->load()) << "a start that began after the cancel";
}

// Where in a start call a cancel from another connection lands, in the order the call passes
// them. Each measurement of the call has one field set of three parts.
enum class CancelAt
{
    GpuPreparation,     // no step open, no run installed
    AfterCalcStart,     // the step open (OnCalcStart sent), no run installed yet
    FirstPart,          // the first measurement's run installed, none of its parts made
    FirstQueuedJob,     // the first measurement's first part queued, its later parts not yet made
    BetweenMeasurements // the first measurement's parts all queued, the second's run not yet installed
};

// What the cancel is: a cancel list naming every measurement of the call, a cancel-all, or a
// change of the model.
enum class CancelBy
{
    List,
    All,
    ModelChange
};

constexpr std::size_t partsPerMeasurement = 3;

// GPUs whose preparation calls the test back.
class PreparingGPUs : public StubGPUs
{
public:
    explicit PreparingGPUs(std::function<void()> hook) : StubGPUs(0), during(std::move(hook)) {}
    void prepare() override { during(); }

private:
    const std::function<void()> during;
};

// A view whose jobs wait for the test, and which cancels once, from another thread, when the start
// call reaches the chosen point: the GPU preparation, the GPU count (read once the step is open),
// the first measurement's part count (read once its run is installed), or its first or last
// queued part. The start call waits for the cancel to return, so the cancel lands in that window
// every time.
class CancellingView : public PipelineView
{
public:
    CancellingView(TAVOImpl& engine, CancelAt at) : PipelineView(engine), at(at)
    {
        queue = Queue::Manual;
        poolThreads = static_cast<int>(partsPerMeasurement);
        setGPUDevices(std::make_shared<PreparingGPUs>([this] { reached(CancelAt::GpuPreparation); }));
    }

    int getGPUCount() const override
    {
        reached(CancelAt::AfterCalcStart);
        return PipelineView::getGPUCount();
    }
    int getPoolThreads() const override
    {
        reached(CancelAt::FirstPart);
        return PipelineView::getPoolThreads();
    }
    concurrency::JobId addJob(std::unique_ptr<concurrency::JobWrapper> job) override
    {
        const concurrency::JobId id = PipelineView::addJob(std::move(job));
        const std::size_t queued = ++jobs;
        if (queued == 1)
            reached(CancelAt::FirstQueuedJob);
        if (queued == partsPerMeasurement)
            reached(CancelAt::BetweenMeasurements);
        return id;
    }

    bool cancelled() const { return fired.load(); }

    std::function<void()> cancel;

private:
    void reached(CancelAt point) const
    {
        if (point != at || !cancel || fired.exchange(true))
            return;
        std::thread other(cancel);
        other.join();
    }

    const CancelAt at;
    mutable std::atomic<bool> fired{ false };
    std::atomic<std::size_t> jobs{ 0 };
};

class CancellingTest : public PipelineTest
{
protected:
    void cancelAt(CancelAt at)
    {
        cancelling = std::make_shared<CancellingView>(*engine, at);
        view = cancelling;
        engine->setCalcModel(view);
    }

    std::shared_ptr<CancellingView> cancelling;
};

class CancelWindow : public CancellingTest,
                     public ::testing::WithParamInterface<std::tuple<CancelAt, CancelBy, std::size_t>>
{
protected:
    void SetUp() override
    {
        CancellingTest::SetUp();
        cancelAt(std::get<0>(GetParam()));
    }
};

// A cancel that lands anywhere in a start call stops every run the call makes, whether the run
// was installed before the cancel or after it: no group is prepared, nothing is published, no
// OnCalcData, and each measurement is reported cancelled once and never completed; it is idle,
// without records, once the first jobs already queued have seen their flags, and the call's step
// closes.
TEST_P(CancelWindow, CancelAnywhereInTheStartStopsEveryRunOfIt)
{
    const auto [at, by, count] = GetParam();
    addSource();
    std::vector<uint64_t> fields;
    std::vector<uint64_t> ids;
    for (std::size_t i = 0; i < count; ++i)
    {
        fields.push_back(linePoints(70)); // one group in each of three parts
        ids.push_back(addMeasurement({ fields.back() }));
    }

    bool startedAtCancel = false;
    std::vector<bool> busyAtCancel;
    std::size_t firstJobsAtCancel = 0;
    cancelling->cancel = [&, by = by] {
        startedAtCancel = !log.events().empty() && log.events().front() == "start";
        for (const uint64_t id : ids)
            busyAtCancel.push_back(engine->IsMeasurementBusy(id));
        firstJobsAtCancel = cancelling->jobsNamed("collectPointArrivalsWorkerFn");
        std::vector<uint64_t> list = by == CancelBy::List ? ids : std::vector<uint64_t>{};
        if (by == CancelBy::ModelChange)
            engine->AddSurface(std::make_shared<model::Polygon>(
                math::Vector3T<double>{}, Orientation{}, 0.0, std::vector<math::Vector3T<double>>{ { 0, 0, 0 } }));
        else
            engine->Calculate(false, nullptr, &list);
    };
    std::vector<uint64_t> start = ids;
    engine->Calculate(false, &start, nullptr);

    // The cancel came in its window.
    ASSERT_TRUE(cancelling->cancelled());
    EXPECT_EQ(startedAtCancel, at != CancelAt::GpuPreparation);
    EXPECT_EQ(busyAtCancel.front(), at >= CancelAt::FirstPart);
    if (count > 1)
        EXPECT_FALSE(busyAtCancel.back()) << "the second run not yet installed";
    const std::size_t queuedAtCancel =
        at == CancelAt::FirstQueuedJob ? 1 : at == CancelAt::BetweenMeasurements ? partsPerMeasurement : 0;
    ASSERT_EQ(firstJobsAtCancel, queuedAtCancel);
    ASSERT_EQ(cancelling->jobsNamed("collectPointArrivalsWorkerFn"), count * partsPerMeasurement);

    cancelling->runAll();
    EXPECT_EQ(cancelling->jobsNamed("arrivalChunkWorkerFn"), 0u) << "no group prepared after the cancel";
    EXPECT_EQ(cancelling->jobsNamed("sumArrivalsWorkerFn"), 0u);
    const auto events = log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "data"), 0) << "OnCalcData of a cancelled run";
    for (std::size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE("measurement " + std::to_string(i + 1) + " of the call");
        EXPECT_EQ(std::count(events.begin(), events.end(), complete(ids[i], true)), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), complete(ids[i])), 0) << "completed after the cancel";
        EXPECT_FALSE(engine->GetData(ids[i], fields[i])) << "nothing published";
        EXPECT_FALSE(engine->IsMeasurementBusy(ids[i])) << "idle once the queued first jobs have run";
        EXPECT_TRUE(engine->getSimulation().copyJobIds(ids[i]).empty()) << "the run dropped its records";
    }
    EXPECT_EQ(cancelling->waiting(), 0u) << "a job left behind";
    EXPECT_EQ(engine->getDataSetList().getSteps(), 0) << "a step left open";
}

std::string cancelWindowName(const ::testing::TestParamInfo<CancelWindow::ParamType>& info)
{
    static const char* const points[] = { "GpuPreparation", "AfterCalcStart", "FirstPart", "FirstQueuedJob",
                                          "BetweenMeasurements" };
    static const char* const kinds[] = { "CancelList", "CancelAll", "ModelChange" };
    const auto [at, by, count] = info.param;
    return std::string(points[static_cast<int>(at)]) + kinds[static_cast<int>(by)] + (count == 1 ? "A" : "AB");
}

INSTANTIATE_TEST_SUITE_P(PointsKindsAndLists, CancelWindow,
                         ::testing::Combine(::testing::Values(CancelAt::GpuPreparation, CancelAt::AfterCalcStart,
                                                              CancelAt::FirstPart, CancelAt::FirstQueuedJob,
                                                              CancelAt::BetweenMeasurements),
                                            ::testing::Values(CancelBy::List, CancelBy::All, CancelBy::ModelChange),
                                            ::testing::Values(std::size_t{ 1 }, std::size_t{ 2 })),
                         cancelWindowName);

// A start that cancels and starts the measurement, coming while an earlier start of it prepares,
// stops the earlier run and completes its own: its own cancel does not stop it.
TEST_F(CancellingTest, RestartDuringAnEarlierStartCompletesOnlyTheRestart)
{
    cancelAt(CancelAt::GpuPreparation);
    addSource();
    const uint64_t field = linePoints(70);
    const uint64_t id = addMeasurement({ field });
    cancelling->cancel = [&] {
        std::vector<uint64_t> list{ id };
        engine->Calculate(false, &list, &list);
    };
    calculate(id, false);
    ASSERT_TRUE(cancelling->cancelled());
    ASSERT_EQ(cancelling->jobsNamed("collectPointArrivalsWorkerFn"), 2 * partsPerMeasurement) << "both runs made parts";

    cancelling->runAll();
    EXPECT_EQ(cancelling->jobsNamed("sumArrivalsWorkerFn"), partsPerMeasurement) << "one group per part, one run";
    EXPECT_NE(engine->GetData(id, field), nullptr) << "the restart published";
    const auto events = log.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), complete(id, true)), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), complete(id)), 1) << "only the restart completes";
    EXPECT_LT(std::find(events.begin(), events.end(), complete(id, true)),
              std::find(events.begin(), events.end(), complete(id)));
    EXPECT_FALSE(engine->IsMeasurementBusy(id));
    EXPECT_TRUE(engine->getSimulation().copyJobIds(id).empty());
    EXPECT_EQ(engine->getDataSetList().getSteps(), 0);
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
