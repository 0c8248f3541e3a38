/*
 * Tests how the calculation pipeline on the PipelineTest fixture splits a point set into parts,
 * walks each part in groups of up to 32 points and sums them in chunk jobs. It also tests which
 * points receive each source's arrivals. The static sizing helpers on CalcPipeline and
 * CollectAndSum are checked on tables of cases. The fixture tests count three things: the chunk
 * calls a source records as (set size, first point, count), the jobs a PipelineView runs by name,
 * and the logged events. StallingSource holds chunk calls past a set number, so a cancel can land
 * while parts are still in flight.
 */
#include "PipelineFixture.h"

#include "engine/CalcPipeline.h"
#include "engine/CollectAndSum.h"
#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velmora::testing {
namespace {

using Range = std::tuple<std::size_t, std::size_t, std::size_t>;

using Pipeline = PipelineTest;

// With one part, 70 points are walked as groups of 32, 32 and 6, one chunk call per group.
TEST_F(Pipeline, PartOf70PointsIsWalkedInGroupsOf32_32_6)
{
    const auto source = addSource();
    view->poolThreads = 1; // one part
    const uint64_t field = linePoints(70);
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    EXPECT_EQ(source->chunkCalls(), (std::vector<Range>{ { 70, 0, 32 }, { 70, 32, 32 }, { 70, 64, 6 } }));
    ASSERT_NE(dataOf(id, field), nullptr);
}

TEST_F(Pipeline, PartOf5PointsIsOneGroup)
{
    const auto source = addSource();
    view->poolThreads = 1; // one part
    calculate(addMeasurement({ linePoints(5) }));
    EXPECT_EQ(source->chunkCalls(), (std::vector<Range>{ { 5, 0, 5 } }));
}

TEST_F(Pipeline, FieldSetsAreCalculatedLargestFirst)
{
    const auto source = addSource();
    // The manual queue holds every job until runAll. The first chunk call for each set size
    // therefore shows the order in which the sets were taken: largest first.
    view->queue = PipelineView::Queue::Manual;
    const uint64_t id = addMeasurement({ linePoints(10), linePoints(300), linePoints(40) });
    calculate(id, false);
    view->runAll();
    std::vector<std::size_t> order;
    // Keeps each set size only at its first appearance.
    for (const auto& [size, first, count] : source->chunkCalls())
        if (std::find(order.begin(), order.end(), size) == order.end())
            order.push_back(size);
    EXPECT_EQ(order, (std::vector<std::size_t>{ 300, 40, 10 }));
}

TEST(PipelineChunks, ChunkSizeFollowsThePoolAndTheMode)
{
    struct Case
    {
        std::size_t n;
        int threads;
        std::size_t chunk;
        std::size_t chunks;
    };
    // 10 points on 4 threads give chunks of 2, which makes five chunks. Zero points still give a
    // chunk size of 1 and no chunks, and zero threads give a chunk size of 1.
    const Case cases[] = {
        { 32, 8, 4, 8 }, { 6, 8, 1, 6 }, { 10, 4, 2, 5 }, { 32, 1, 32, 1 }, { 0, 8, 1, 0 }, { 7, 0, 1, 7 },
    };
    for (const Case& c : cases)
    {
        const std::size_t chunk = measurement::CalcPipeline::chunkSize(c.n, c.threads);
        EXPECT_EQ(chunk, c.chunk) << c.n << " points on " << c.threads;
        EXPECT_EQ(measurement::CalcPipeline::countOf(c.n, chunk), c.chunks) << c.n << " points on " << c.threads;
    }
}

// Chunk jobs per group, and each point summed once: the broadband level of one unit arrival
// over 28 bands at every point.
TEST_F(Pipeline, GroupIsSummedInOneChunkJobPerPoolThreadOrInOneInMode2)
{
    struct Case
    {
        std::size_t points;
        int threads;
        int accelMode;
        std::size_t chunkJobs;
    };
    // 70 points on 8 threads are three parts of 24, 24 and 22 points, one group each: chunks of
    // 3, 3 and 2 points.
    const Case cases[] = { { 32, 8, 1, 8 }, { 6, 8, 1, 6 }, { 10, 4, 1, 5 }, { 32, 8, 2, 1 }, { 70, 8, 1, 8 + 8 + 11 } };
    // One unit arrival over 28 bands sums to a power of 28, about 14.47 dB.
    const double expected = 10.0 * std::log10(28.0);
    addSource();
    for (const Case& c : cases)
    {
        // A fresh view for each case shares the fixture's sources, so its job count covers this
        // case alone.
        auto counted = std::make_shared<PipelineView>(*engine);
        counted->setSources(view->getSources());
        counted->poolThreads = c.threads;
        counted->gpuCount = c.accelMode == 1 ? 0 : 1; // the engine's mode is read only with GPUs
        engine->SetAccelMode(c.accelMode);
        engine->setCalcModel(counted);
        const uint64_t field = linePoints(c.points);
        const uint64_t id = addMeasurement({ field });
        calculate(id);
        // On 8 threads in mode 1, 32 points take one chunk job per thread and 6 points one per
        // point. Mode 2 sums 32 points in a single chunk job.
        EXPECT_EQ(counted->jobsNamed("sumChunkWorkerFn"), c.chunkJobs) << c.points << " points, mode " << c.accelMode;
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr);
        const auto levels = broadband(*data);
        ASSERT_EQ(levels.size(), c.points);
        for (const auto& [pointId, values] : levels)
            EXPECT_NEAR(values.at(0), expected, 1e-9) << c.points << " points, mode " << c.accelMode;
    }
}

TEST_F(Pipeline, TwoGPUsSplit33PointsInTwoPartsAndPublishOnce)
{
    const auto source = addSource();
    view->gpuCount = 2;
    engine->SetAccelMode(0);
    const uint64_t field = linePoints(33);
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    auto calls = source->chunkCalls();
    // The two parts may be walked in either order, so the calls are sorted before comparing: 17
    // points from 0 and 16 from 17.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<Range>{ { 33, 0, 17 }, { 33, 17, 16 } }));
    // Both parts together publish one data event and one completion.
    EXPECT_EQ(eventCount("data"), 1u);
    EXPECT_EQ(eventCount(complete(id)), 1u);
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    const auto levels = broadband(*data);
    const auto& points = engine->GetData(id, field)->getPoints();
    ASSERT_EQ(levels.size(), 33u);
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        // Levels come back in the set's point order, each with its point's id.
        EXPECT_EQ(levels[i].first, points[i].id) << i;
        EXPECT_NEAR(levels[i].second.at(0), 10.0 * std::log10(28.0), 1e-9) << i;
    }
}

TEST(PipelineParts, PartsFollowTheGpuCountAndLeaveNoEmptyPart)
{
    using Parts = std::vector<std::pair<std::size_t, std::size_t>>;
    // Each part takes the point count divided by the part count, rounded up, and the last part
    // takes the rest: 100 over 3 gives 34, 34 and 32.
    EXPECT_EQ(measurement::CollectAndSum::splitParts(33, 2), (Parts{ { 0, 17 }, { 17, 16 } }));
    EXPECT_EQ(measurement::CollectAndSum::splitParts(100, 3), (Parts{ { 0, 34 }, { 34, 34 }, { 68, 32 } }));
    EXPECT_EQ(measurement::CollectAndSum::splitParts(20, 1), (Parts{ { 0, 20 } }));
    // Five points over four give 2, 2 and 1, so the part that would be empty is dropped; no points
    // give no parts.
    EXPECT_EQ(measurement::CollectAndSum::splitParts(5, 4), (Parts{ { 0, 2 }, { 2, 2 }, { 4, 1 } }));
    EXPECT_TRUE(measurement::CollectAndSum::splitParts(0, 2).empty());
}

TEST_F(Pipeline, ResponseAndArrivalMeasurementsStayInOnePartWhateverTheGpus)
{
    const auto source = addSource();
    view->poolThreads = 1; // the CPU path's parts follow the pool
    view->gpuCount = 2;
    engine->SetAccelMode(0);
    // Both types, the type cast from 4 included, must stay in one part: the first chunk call
    // covers 32 of the 40 points even with two GPUs in mode 0.
    for (const auto type : { MeasurementType::FrequencyResponse, static_cast<MeasurementType>(4) })
    {
        const uint64_t field = linePoints(40);
        calculate(addMeasurement({ field }, type));
        EXPECT_EQ(std::get<2>(source->chunkCalls().at(0)), 32u) << static_cast<int>(type);
    }
}

// Which points get a cluster's arrivals: a square surface at height 1 over x, y in 0 .. 10; point
// "under" (5, 5, 0) lies below it, point "beside" (15, 5, 0) does not.
TEST_F(Pipeline, HitTestMuteAndSourcesDecideWhichPointsGetArrivals)
{
    engine->AddSurface(std::make_shared<model::Polygon>(
        Vec{}, Orientation{}, 0.0, std::vector<Vec>{ { 0, 0, 1 }, { 10, 0, 1 }, { 10, 10, 1 }, { 0, 10, 1 } }));
    const Vec above{ 5, 5, 5 };   // blocked from "under"
    const Vec aside{ 20, 5, 0.5 }; // sees both points
    using Mode = ITAVO::HitTestMode;
    struct Case
    {
        const char* name;
        Mode mode;
        std::vector<Vec> cabinets;
        bool muted;
        bool ignoreMute;
        int sources; // 0: none named, 1: the double named, 2: only another cluster named
        std::size_t under;
        std::size_t beside;
    };
    // under and beside count the arrivals each point receives: 2 means both of the source's
    // arrivals, 0 means none.
    const Case cases[] = {
        { "None ignores surfaces", Mode::None, { above }, false, false, 0, 2, 2 },
        { "ClusterMid blocked at the centre", Mode::ClusterMid, { aside }, false, false, 0, 0, 2 },
        { "PerCabinet, every cabinet blocked", Mode::PerCabinet, { above }, false, false, 0, 0, 2 },
        { "PerCabinet, one cabinet sees", Mode::PerCabinet, { above, aside }, false, false, 0, 2, 2 },
        { "PerCabinet, every loudspeaker muted", Mode::PerCabinet, {}, false, false, 0, 0, 0 },
        { "muted cluster", Mode::None, { above }, true, false, 0, 0, 0 },
        { "muted but ignored", Mode::None, { above }, true, true, 0, 2, 2 },
        { "named as source", Mode::None, { above }, false, false, 1, 2, 2 },
        { "another cluster named", Mode::None, { above }, false, false, 2, 0, 0 },
    };
    // The source has two flat arrivals, 1 and 0.5. Its centre stays above the surface, so the
    // ClusterMid case is blocked at the point under it.
    const auto source = addSource({ 1.0, 0.5 });
    source->centre = above;
    // A second, empty cluster, named as the only source in the last case so that the double is
    // left out.
    const uint64_t other = engine->CreateCluster();
    for (const Case& c : cases)
    {
        engine->setHitTestMode(c.mode);
        source->cabinets = c.cabinets;
        source->muted = c.muted;
        // Each case gets its own point set and measurement, so results never mix between cases.
        const uint64_t field = addPoints({ { 5, 5, 0 }, { 15, 5, 0 } });
        std::vector<uint64_t> members{ field };
        if (c.sources == 1)
            members.push_back(source->getUid());
        if (c.sources == 2)
            members.push_back(other);
        const uint64_t id = addMeasurement(members, static_cast<MeasurementType>(4));
        // With ignoreMute set, the spec lists the source's UID, which the muted-but-ignored case
        // expects to bring its arrivals back.
        engine->SetMeasurementSpec(id, MeasurementSpec{ 0.0, 0, c.ignoreMute ? std::vector<uint64_t>{ source->getUid() }
                                                                              : std::vector<uint64_t>{} });
        calculate(id);
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr) << c.name;
        measurement::DataSet::PointArrivalData lists;
        data->GetArrivalData(lists);
        // The arrival lists follow the set's point order, each paired with that point's id.
        ASSERT_EQ(lists.size(), 2u) << c.name;
        EXPECT_EQ(lists[0].second.size(), c.under) << c.name;
        EXPECT_EQ(lists[1].second.size(), c.beside) << c.name;
        const auto& points = engine->GetData(id, field)->getPoints();
        EXPECT_EQ(lists[0].first, points[0].id) << c.name;
        EXPECT_EQ(lists[1].first, points[1].id) << c.name;
    }
}

TEST_F(Pipeline, PointWithANaNCoordinateGetsZeroPowerTheOthersTheirs)
{
    // One unit arrival, so each finite point sums to 10·log10(28).
    addSource({ 1.0 });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const uint64_t field = addPoints({ { 1, 0, 1 }, { nan, 0, 1 }, { 2, 0, 1 } });
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    const auto levels = broadband(*data);
    const auto& points = engine->GetData(id, field)->getPoints();
    ASSERT_EQ(levels.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(levels[i].first, points[i].id) << i;
    EXPECT_NEAR(levels[0].second.at(0), 10.0 * std::log10(28.0), 1e-9);
    // The NaN point gets minus infinity, meaning zero power, while its neighbours keep their
    // levels.
    EXPECT_EQ(levels[1].second.at(0), -std::numeric_limits<double>::infinity());
    EXPECT_NEAR(levels[2].second.at(0), 10.0 * std::log10(28.0), 1e-9);
}

TEST_F(Pipeline, ModelWithoutTakingPartClusterPublishesSilenceWithIds)
{
    const auto source = addSource();
    // The only source is muted, so no cluster takes part.
    source->muted = true;
    const uint64_t field = linePoints(70);
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    // No arrival jobs run, yet data is published once within the usual event sequence, and every
    // point keeps its id with a level of minus infinity.
    EXPECT_EQ(view->jobsNamed("arrivalChunkWorkerFn"), 0u);
    EXPECT_EQ(log.events(), (std::vector<std::string>{ "start", "data", complete(id), "end" }));
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    const auto levels = broadband(*data);
    const auto& points = engine->GetData(id, field)->getPoints();
    ASSERT_EQ(levels.size(), 70u);
    for (std::size_t i = 0; i < 70; ++i)
    {
        EXPECT_EQ(levels[i].first, points[i].id) << i;
        EXPECT_EQ(levels[i].second.at(0), -std::numeric_limits<double>::infinity()) << i;
    }
}

// Level measurements summed on the CPU read the sources' arrivals as rows: the surfaces decide
// in every hit-test mode which points get a source's arrivals, as with the arrival lists. The
// double's two flat arrivals (1 and 0.5) add coherently: 28 bands of 2.25.
TEST_F(Pipeline, HitTestDecidesWhichPointsGetArrivalsInLevelSums)
{
    engine->AddSurface(std::make_shared<model::Polygon>(
        Vec{}, Orientation{}, 0.0, std::vector<Vec>{ { 0, 0, 1 }, { 10, 0, 1 }, { 10, 10, 1 }, { 0, 10, 1 } }));
    const Vec above{ 5, 5, 5 };
    const Vec aside{ 20, 5, 0.5 };
    using Mode = ITAVO::HitTestMode;
    // Two arrivals of 1 and 0.5 add to 1.5 per band, a power of 2.25; over 28 bands that is 63,
    // about 17.99 dB.
    const double heard = 10.0 * std::log10(28.0 * 2.25);
    const double silent = -std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        Mode mode;
        Vec centre;
        std::vector<Vec> cabinets;
        double under;
    };
    // Each case moves the centre or the cabinets so that only the mode under test decides the
    // point under the surface. The point beside it is expected to be heard in every case.
    const Case cases[] = {
        { "None ignores surfaces", Mode::None, above, { above }, heard },
        { "ClusterMid blocked at the centre", Mode::ClusterMid, above, { aside }, silent },
        { "ClusterMid clear", Mode::ClusterMid, aside, { above }, heard },
        { "PerCabinet, every cabinet blocked", Mode::PerCabinet, aside, { above }, silent },
        { "PerCabinet, one cabinet sees", Mode::PerCabinet, above, { above, aside }, heard },
    };
    const auto source = addSource({ 1.0, 0.5 });
    for (const Case& c : cases)
    {
        engine->setHitTestMode(c.mode);
        source->centre = c.centre;
        source->cabinets = c.cabinets;
        const uint64_t field = addPoints({ { 5, 5, 0 }, { 15, 5, 0 } });
        const uint64_t id = addMeasurement({ field });
        calculate(id);
        const auto data = dataOf(id, field);
        ASSERT_NE(data, nullptr) << c.name;
        const auto levels = broadband(*data);
        ASSERT_EQ(levels.size(), 2u) << c.name;
        // The difference of two infinities is not a number, so the silent case is compared exactly
        // rather than with a tolerance.
        if (std::isinf(c.under))
            EXPECT_EQ(levels[0].second.at(0), c.under) << c.name;
        else
            EXPECT_NEAR(levels[0].second.at(0), c.under, 1e-9) << c.name;
        EXPECT_NEAR(levels[1].second.at(0), heard, 1e-9) << c.name;
    }
}

// Ten clusters on a pool of four threads: the group's clusters go out in four arrival jobs of
// neighbouring clusters (3, 3, 3 and 1), and every cluster is collected once. Ten unit arrivals
// of delay 0 add as pressures: 28 bands of 100.
TEST_F(Pipeline, ClustersOfAGroupGoOutInOneArrivalJobPerPoolThread)
{
    std::vector<std::shared_ptr<SetArrivalSource>> sources;
    for (int i = 0; i < 10; ++i)
        sources.push_back(addSource());
    view->poolThreads = 4;
    const uint64_t field = linePoints(32); // one part, one group
    const uint64_t id = addMeasurement({ field });
    calculate(id);
    EXPECT_EQ(view->jobsNamed("arrivalChunkWorkerFn"), 4u);
    // Each cluster gets one chunk call covering all 32 points, so no cluster is collected twice or
    // skipped.
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(sources[i]->chunkCalls(), (std::vector<Range>{ { 32, 0, 32 } })) << "cluster " << i;
    const auto data = dataOf(id, field);
    ASSERT_NE(data, nullptr);
    const auto levels = broadband(*data);
    ASSERT_EQ(levels.size(), 32u);
    for (const auto& [pointId, values] : levels)
        EXPECT_NEAR(values.at(0), 10.0 * std::log10(2800.0), 1e-9) << pointId;
}

TEST(PipelineParts, TheCPUPathHasOnePartPerPoolThreadTheGPUPathOnePerGPU)
{
    struct Case
    {
        std::size_t points;
        int mode;
        int gpus;
        int threads;
        std::size_t parts;
    };
    // The CPU modes give one part per pool thread for large sets and fewer for small ones: 70
    // points on 8 threads give 3 parts, 5 points give 1, and zero threads give 1. Mode 0 gives one
    // part per GPU, yet 20 points on three GPUs give only 1. Mode 1 with GPUs follows its 2
    // threads.
    const Case cases[] = {
        { 20000, 1, 0, 8, 8 }, { 20000, 2, 0, 8, 8 }, { 70, 1, 0, 8, 3 }, { 5, 1, 0, 8, 1 },  { 100, 1, 0, 0, 1 },
        { 100, 0, 3, 8, 3 },   { 33, 0, 2, 8, 2 },    { 20, 0, 3, 8, 1 }, { 100, 1, 3, 2, 2 }, { 1, 1, 0, 1, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(measurement::CollectAndSum::partCount(c.points, c.mode, c.gpus, c.threads), c.parts)
            << c.points << " points, mode " << c.mode << ", " << c.gpus << " GPUs, " << c.threads << " threads";
}

// A source that, once it has served `free` chunk calls, holds every further call until released.
class StallingSource : public SetArrivalSource
{
public:
    // free sets how many chunk calls pass before later calls start to be held.
    StallingSource(uint64_t uid, int free) : SetArrivalSource(uid), free(free) {}

    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>& points,
                                                          CancelFlag cancel, std::size_t first,
                                                          std::size_t count) const override
    {
        // The arrivals are computed before the call is counted, so a held call already has its
        // results and only its return is delayed.
        auto lists = SetArrivalSource::getArrivals(points, std::move(cancel), first, count);
        std::unique_lock<std::mutex> guard(mutex);
        // Every call past free counts as held and wakes waitHeld. It then waits for release,
        // bounded at 10 s so that a missing release cannot hang the test.
        if (++calls > free)
        {
            ++held;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; });
        }
        return lists;
    }
    using SetArrivalSource::getArrivals;

    // Waits up to 10 s until n calls are held.
    bool waitHeld(int n) const
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return held >= n; });
    }
    void release() const
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // open is set under the lock and the wake-up is sent after it, so a held call either
            // sees open before waiting or is woken by the notify.
            open = true;
        }
        changed.notify_all();
    }

private:
    const int free;
    // These members are mutable because getArrivals, waitHeld and release are all const.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable int calls = 0;
    mutable int held = 0;
    mutable bool open = false;
};

// A field set split over four parts, cancelled while their groups are being collected: nothing
// is published, the measurement ends cancelled, and no job or record of it is left.
TEST_F(Pipeline, CancelMidWayThroughSeveralPartsPublishesNothingAndLeavesNoJob)
{
    // Four chunk calls pass and later ones are held, so the calculation stalls at its fifth group.
    auto source = std::make_shared<StallingSource>(engine->CreateCluster(), 4);
    view->setSources({ source });
    view->poolThreads = 4;
    const uint64_t field = linePoints(400); // four parts of 100 points, four groups each
    const uint64_t id = addMeasurement({ field });
    calculate(id, false);
    ASSERT_TRUE(source->waitHeld(1)) << "the calculation never reached its fifth group";

    std::vector<std::size_t> partsSeen;
    // first / 100 names the part of 100 points that a call fell in.
    for (const auto& [size, first, count] : source->chunkCalls())
        if (std::find(partsSeen.begin(), partsSeen.end(), first / 100) == partsSeen.end())
            partsSeen.push_back(first / 100);
    EXPECT_GE(partsSeen.size(), 2u) << "the set was not split";
    const std::size_t callsAtCancel = source->chunkCalls().size();

    std::vector<uint64_t> none;
    std::vector<uint64_t> cancel{ id };
    // The measurement is cancelled with nothing new to calculate. The held calls are released only
    // after this, so the cancel lands while groups are in flight.
    engine->Calculate(false, &none, &cancel);
    source->release();
    engine->getEngineThread()->waitForJobs(10000);

    EXPECT_FALSE(engine->getEngineThread()->hasJobs());
    // The measurement stays busy while any record of it is held; the last job lets go of its
    // record only after its body has returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 2 ms until the deadline.
    while (engine->IsMeasurementBusy(id) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(engine->IsMeasurementBusy(id)) << "a record of the measurement is still held";
    // A cancelled measurement keeps no data and logs no data event and no normal completion, only
    // one cancelled completion.
    EXPECT_EQ(engine->GetData(id, field), nullptr);
    EXPECT_EQ(eventCount("data"), 0u);
    EXPECT_EQ(eventCount(complete(id)), 0u);
    EXPECT_EQ(eventCount(complete(id, true)), 1u);
    // At most the four parts' arrival jobs then under way can still have asked for arrivals.
    EXPECT_LE(source->chunkCalls().size(), callsAtCancel + 4) << "groups went on after the cancel";
}

} // namespace
} // namespace velmora::testing
