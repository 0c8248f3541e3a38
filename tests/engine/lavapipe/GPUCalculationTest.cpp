// A calculation summed on lavapipe (acceleration mode 0) against the same calculation on the CPU
// (mode 1): per point and band the powers agree within 1e-5 (sum of the arrivals' magnitudes)^2
// plus what the single-precision periods can move, as the golden arrival script bounds it. And a
// point with more arrivals than a CPU device sums sends its group to the CPU.

#include "CalculationFixture.h"
#include "PipelineDoubles.h"
#include "tests/cluster/model/ArrivalScript.h"

#include "engine/CalcPipeline.h"
#include "engine/DataSet.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

// One band per entry of nominalCentres, 31.5 Hz to 16 kHz in third octaves; bandPowers asks for
// each in turn.
constexpr std::size_t bandCount = 28;
constexpr std::size_t cabinets = 24;
// Three arrivals per cabinet, 72 per point; the source, the script input and the in-phase scale
// all loop over this count.
constexpr std::size_t arrivalsPerPoint = 3 * cabinets;
// A multiple of 32: the first test expects one GPU job per 32 points, 96 / 32 = 3.
constexpr std::size_t pointCount = 96;

const double nominalCentres[bandCount] = { 31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,
                                           315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                           3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };

// The band magnitudes and delays of arrival i at point p: a 24-cabinet cluster's spread of
// levels and path lengths, different at every point.
double magnitudeOf(std::size_t p, std::size_t i, std::size_t k)
{
    // Offsetting the index by 7 per point shifts the sine's phase, so each point gets its own
    // pattern. Every magnitude stays within 0.05 to 1.05 and is never zero; p = 0, i = 0, k = 0
    // gives 0.05 + 0.5 * (1 + 0) = 0.55.
    const double d = static_cast<double>(i + 7 * p);
    return 0.05 + 0.5 * (1.0 + std::sin(0.37 * d + 0.2 * static_cast<double>(k)));
}

double delayOf(std::size_t p, std::size_t i)
{
    const double d = static_cast<double>(i + 7 * p);
    // Starting at 12 ms, the delay grows 0.19 ms per arrival, with a wobble of at most 0.4 ms. It
    // does not depend on the band, so every band of an arrival gets the same time; arrival 71 lies
    // near 0.012 + 0.0135 = 0.0255 s plus its wobble.
    return 0.012 + 0.00019 * static_cast<double>(i) + 0.0004 * std::sin(0.9 * d);
}

// Point p of the set gets its own 72 arrivals.
class ClusterOf24 : public measurement::ArrivalSource
{
public:
    explicit ClusterOf24(uint64_t uid) : id(uid) {}
    uint64_t getUid() const override { return id; }
    bool getMute() const override { return false; }
    math::Vector3T<double> getCentre() const override { return {}; }
    std::vector<math::Vector3T<double>> getCabinetPositions() const override { return {}; }
    // This overload returns an empty pointer, so arrivals come only from the batched overload
    // below.
    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint&, CancelFlag) const override { return {}; }
    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>&, CancelFlag,
                                                          std::size_t first, std::size_t count) const override
    {
        std::vector<std::shared_ptr<ArrivalList>> out;
        // The point values are ignored: the indices first to first + count alone choose the
        // arrivals, so exactly count lists come back in point order.
        for (std::size_t p = first; p < first + count; ++p)
        {
            auto list = std::make_shared<ArrivalList>();
            for (std::size_t i = 0; i < arrivalsPerPoint; ++i)
            {
                // Every band gets its magnitudeOf value and the arrival's one delay, the same
                // numbers scriptBound writes for the script.
                acoustics::CepstralBasis response(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay);
                for (std::size_t k = 0; k < bandCount; ++k)
                {
                    response.getGains()[k] = magnitudeOf(p, i, k);
                    response.getTimes()[k] = delayOf(p, i);
                }
                // The arrival carries zero vectors, its index, an empty string and a null pointer;
                // its response holds the band values.
                list->push_back(std::make_shared<acoustics::Arrival>(math::Vector3T<double>{}, math::Vector3T<double>{},
                                                                     response, i, "", nullptr));
            }
            out.push_back(std::move(list));
        }
        return out;
    }

private:
    const uint64_t id;
};

// powers[point][band] of a published level result.
std::vector<std::vector<double>> bandPowers(measurement::DataSet& data)
{
    // Starting at zero, a point the data set does not report keeps power 0 rather than reading out
    // of range.
    std::vector<std::vector<double>> powers(pointCount, std::vector<double>(bandCount, 0.0));
    for (std::size_t k = 0; k < bandCount; ++k)
    {
        measurement::DataSet::PointLevels levels;
        // One third-octave band per query, chosen by its nominal centre; the first value per point
        // is a level in decibels.
        EXPECT_TRUE(data.GetSPL(levels, acoustics::Bandwidth::ThirdOctave, { nominalCentres[k] }, "", "", false));
        EXPECT_EQ(levels.size(), pointCount);
        // Bounded by both sizes, so a short result only leaves zeros. Power is 10^(L/10): 60 dB
        // gives 1e6.
        for (std::size_t p = 0; p < levels.size() && p < pointCount; ++p)
            powers[p][k] = std::pow(10.0, levels[p].second.at(0) / 10.0);
    }
    return powers;
}

// The script's term A of the single-precision bound, per point and band, for the cluster's arrivals.
std::vector<std::vector<double>> scriptBound()
{
    // The lambda writes a line "point" per point, then one line per arrival with its 28 band
    // magnitudes followed by 28 delays; the caller checks that a row of bandCount bounds comes
    // back per point.
    return test::runArrivalScript("--bound", "gpu_calculation_bound", [](std::ostream& in) {
        for (std::size_t p = 0; p < pointCount; ++p)
        {
            in << "point\n";
            for (std::size_t i = 0; i < arrivalsPerPoint; ++i)
            {
                for (std::size_t k = 0; k < bandCount; ++k)
                    in << magnitudeOf(p, i, k) << ' ';
                for (std::size_t k = 0; k < bandCount; ++k)
                    in << delayOf(p, i) << ' ';
                in << '\n';
            }
        }
    });
}

// A view of the engine that sums on lavapipe, on at most gpuCount devices; the test gives it its
// sources and hands it to the engine.
std::shared_ptr<PipelineView> lavapipeView(TAVOImpl& engine, int gpuCount)
{
    // The view starts from the engine's own device list, and gpuCount caps how many of those it
    // may sum on.
    auto view = std::make_shared<PipelineView>(engine);
    view->setGPUDevices(engine.getCalcModel()->getGPUDevices());
    view->gpuCount = gpuCount;
    return view;
}

TEST(GPUCalculation, Mode0OnLavapipeEqualsMode1)
{
    auto engine = std::make_shared<TAVOImpl>();
    engine->CreateAmpRack();
    const auto own = engine->getCalcModel();
    // Without a device in the engine's own model there is nothing to compare, so the test stops
    // here.
    ASSERT_GT(own->getGPUCount(), 0) << "lavapipe with the CPU-device switch";
    auto view = lavapipeView(*engine, own->getGPUCount());
    // One source of 72 arrivals per point, under the uid the engine gave a new cluster.
    view->setSources({ std::make_shared<ClusterOf24>(engine->CreateCluster()) });
    // From here the engine calculates through the view; its own model is put back at the end,
    // which a failed ASSERT before then skips.
    engine->setCalcModel(view);

    auto points = std::make_shared<simulation::FieldPoints>();
    // Points along x from 1 to 96 at height 1.2; the source ignores their positions.
    for (std::size_t p = 0; p < pointCount; ++p)
        points->emplace_back(1.0 + static_cast<double>(p), 0.0, 1.2);
    const uint64_t field = points->getUid();
    ASSERT_TRUE(engine->AddFieldPoints(field, points));

    std::vector<std::vector<std::vector<double>>> results;
    // Mode 0 runs first, so results[0] is the GPU sum and results[1] the CPU sum of the same
    // field, and the view's job counts read after mode 0 hold that run alone.
    for (const int mode : { 0, 1 })
    {
        engine->SetAccelMode(mode);
        // Each mode gets its own measurement and group over the same field.
        const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, { field });
        ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { group }));
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
        // The data is read straight after Calculate returns.
        const auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getDataSet(), nullptr);
        results.push_back(bandPowers(*record->getDataSet()));
        if (mode == 0)
        {
            // One GPU job per 32-point group, 96 / 32 = 3, and none of them handed to CPU chunk
            // workers.
            EXPECT_EQ(view->jobsNamed("gpuSumFn"), pointCount / 32);
            EXPECT_EQ(view->jobsNamed("sumChunkWorkerFn"), 0u) << "every group delivered by the GPU";
        }
    }
    // Mode 1 must have run CPU chunk workers, so the second result really comes from the CPU.
    EXPECT_GT(view->jobsNamed("sumChunkWorkerFn"), 0u);

    const std::vector<std::vector<double>> bound = scriptBound();
    ASSERT_EQ(bound.size(), pointCount);
    double worst = 0.0;
    for (std::size_t p = 0; p < pointCount; ++p)
        for (std::size_t k = 0; k < bandCount; ++k)
        {
            double sum = 0.0;
            for (std::size_t i = 0; i < arrivalsPerPoint; ++i)
                sum += magnitudeOf(p, i, k);
            // The power if all 72 arrivals added in phase: were every magnitude 0.55, it would be
            // 39.6^2 = 1568, allowing 1e-5 * 1568 = 0.0157.
            const double scale = sum * sum;
            const double error = std::abs(results[0][p][k] - results[1][p][k]);
            // Only printed below, as the largest error relative to that scale.
            worst = std::max(worst, error / scale);
            ASSERT_EQ(bound[p].size(), bandCount);
            // The relative share of the in-phase scale plus the script's single-precision term for
            // this point and band.
            EXPECT_LE(error, 1e-5 * scale + bound[p][k]) << "point " << p << " band " << k;
        }
    std::cout << "largest |P_gpu - P_cpu| / (sum m)^2: " << worst << std::endl;
    engine->setCalcModel(own);
}

// A muted cluster that the measurement names in its ignore-mute list is summed, but the engine's
// total counts no muted cluster: the total stays small while the points of the second group get
// more arrivals than a CPU device sums in one run. Only that group goes to the CPU.
class WideAtFarPoints : public measurement::ArrivalSource
{
public:
    // wide is the arrival count a far point gets; a near point gets one.
    WideAtFarPoints(uint64_t uid, std::size_t arrivals) : id(uid), wide(arrivals) {}
    uint64_t getUid() const override { return id; }
    // Always muted, so its arrivals are summed only when the measurement lists its uid in the
    // ignore-mute list.
    bool getMute() const override { return true; }
    math::Vector3T<double> getCentre() const override { return {}; }
    std::vector<math::Vector3T<double>> getCabinetPositions() const override { return {}; }
    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint&, CancelFlag) const override { return {}; }
    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag,
                                                          std::size_t first, std::size_t count) const override
    {
        std::vector<std::shared_ptr<ArrivalList>> out;
        // Unlike ClusterOf24, the loop also stops at the end of points, because it reads each
        // point's x.
        for (std::size_t p = first; p < first + count && p < points.size(); ++p)
        {
            auto list = std::make_shared<ArrivalList>();
            // x above farFrom selects the wide list: x = 133 gives 360 arrivals, x = 11 gives one.
            const std::size_t n = points[p].x > farFrom ? wide : 1;
            // Every arrival gets the same first value 0.01 and a second that grows by 0.2 per
            // index.
            for (std::size_t i = 0; i < n; ++i)
                list->push_back(std::make_shared<acoustics::Arrival>(
                    math::Vector3T<double>{}, math::Vector3T<double>{},
                    acoustics::CepstralBasis(acoustics::CepstralBasis::magnitude, acoustics::CepstralBasis::delay,
                                             0.01, 0.2 * static_cast<double>(i)),
                    i, "", nullptr));
            out.push_back(std::move(list));
        }
        return out;
    }

    static constexpr double farFrom = 100.0;

private:
    const uint64_t id;
    const std::size_t wide;
};

TEST(GPUCalculation, PointAboveTheCPUDeviceLoopCapSendsItsGroupToTheCPU)
{
    auto engine = std::make_shared<TAVOImpl>();
    const auto own = engine->getCalcModel();
    ASSERT_GT(own->getGPUCount(), 0) << "lavapipe with the CPU-device switch";
    // One device, so both groups are offered to the same GPU.
    auto view = lavapipeView(*engine, 1);
    const uint64_t mutedUid = engine->CreateCluster();
    // Near points count 2 arrivals and far ones 361: one from this open cluster plus the muted
    // source's 1 or 360.
    auto open = std::make_shared<SetArrivalSource>(engine->CreateCluster(), std::vector<double>{ 0.5 });
    view->setSources({ open, std::make_shared<WideAtFarPoints>(mutedUid, 360) });
    engine->setCalcModel(view);
    // Checked before any calculation: the total stays within the GPU cap although each far point
    // will sum 361 arrivals.
    EXPECT_LE(engine->GetTotalArrivals(), measurement::CalcPipeline::maxGPUTotalArrivals);

    // Group 0: 32 near points with 2 arrivals; group 1: 32 far points with 361.
    auto points = std::make_shared<simulation::FieldPoints>();
    // The first 32 points lie at x = 1..32, the rest at x = 101 + p, so p = 32 sits at 133 and p =
    // 63 at 164, all beyond farFrom.
    for (std::size_t p = 0; p < 64; ++p)
        points->emplace_back(p < 32 ? 1.0 + static_cast<double>(p) : WideAtFarPoints::farFrom + 1.0 + static_cast<double>(p),
                             0.0, 1.2);
    const uint64_t field = points->getUid();
    ASSERT_TRUE(engine->AddFieldPoints(field, points));

    std::vector<std::vector<double>> levels;
    for (const int mode : { 0, 1 })
    {
        engine->SetAccelMode(mode);
        const uint64_t id = engine->CreateMeasurement(MeasurementType::Coverage);
        // The spec's list holds the muted cluster's uid, set again for each mode's measurement.
        engine->SetMeasurementSpec(id, { 0.0, 0, { mutedUid } });
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, { field });
        ASSERT_TRUE(engine->AddGroupsToMeasurement(id, { group }));
        // gpuJobTotals counts for the whole process, so only its growth during this Calculate is
        // checked; the view's chunk count gets a baseline too.
        const uint64_t deliveredBefore = measurement::CalcPipeline::gpuJobTotals().delivered.load();
        const std::size_t chunksBefore = view->jobsNamed("sumChunkWorkerFn");
        std::vector<uint64_t> start{ id };
        engine->Calculate(true, &start, nullptr);
        const auto record = engine->GetData(id, field);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getDataSet(), nullptr);
        measurement::DataSet::PointLevels band;
        // Only the 1000 Hz band is compared between the modes.
        ASSERT_TRUE(record->getDataSet()->GetSPL(band, acoustics::Bandwidth::ThirdOctave, { 1000.0 }, "", "", false));
        ASSERT_EQ(band.size(), 64u);
        levels.emplace_back();
        for (const auto& point : band)
            levels.back().push_back(point.second.at(0));
        if (mode == 0)
        {
            // Both 32-point groups reach the GPU, yet only the near one comes back delivered, and
            // new CPU chunk jobs carry the far one.
            EXPECT_EQ(view->jobsNamed("gpuSumFn"), 2u) << "both groups offered to the GPU";
            EXPECT_EQ(measurement::CalcPipeline::gpuJobTotals().delivered.load() - deliveredBefore, 1u) << "the near group only";
            EXPECT_GT(view->jobsNamed("sumChunkWorkerFn"), chunksBefore) << "the far group on the CPU";
        }
    }
    for (std::size_t p = 0; p < 64; ++p)
        EXPECT_NEAR(levels[0][p], levels[1][p], 1e-3) << "point " << p;
    // The far points hold the muted cluster's 360 arrivals, which add their power.
    EXPECT_GT(levels[0][40], levels[0][10] + 0.3);
    // Puts the engine's own model back.
    engine->setCalcModel(own);
}

// A reset (Clear) while a calculation sums on the device, cycle after cycle: once Clear has
// returned, nothing of that calculation reaches a listener added afterwards - neither the end of
// its step nor, for a change of the model made then, a cancelled end.
TEST(GPUCalculation, NothingOfACalculationClearedWhileItSumsOnTheDeviceReachesALaterListener)
{
    auto engine = std::make_shared<TAVOImpl>();
    const auto own = engine->getCalcModel();
    ASSERT_GT(own->getGPUCount(), 0) << "lavapipe with the CPU-device switch";
    // One device and mode 0 in every cycle, so each calculation is summed on the GPU.
    auto view = lavapipeView(*engine, 1);
    view->setSources({ std::make_shared<SetArrivalSource>(engine->CreateCluster(), std::vector<double>{ 0.5, 0.25 }) });
    engine->setCalcModel(view);
    engine->SetAccelMode(0);

    // Waits while the data set list reports steps, at most 10000 polls of 1 ms, and gives up
    // silently; the listener is checked afterwards.
    const auto settle = [&engine] {
        for (int poll = 0; poll < 10000 && engine->getDataSetList().getSteps() > 0; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    int cycles = 0;
    int late = 0;
    std::vector<std::string> example;
    // Twenty cycles, since where Clear lands against the device work varies from one cycle to the
    // next.
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        engine->CreateAmpRack(); // something to calculate: Clear removed the last one
        std::vector<uint64_t> ids;
        // Four measurements, each over its own 64-point field at y = 0 to 3.
        for (int set = 0; set < 4; ++set)
        {
            auto points = std::make_shared<simulation::FieldPoints>();
            for (std::size_t p = 0; p < 64; ++p)
                points->emplace_back(1.0 + static_cast<double>(p), static_cast<double>(set), 1.2);
            const uint64_t field = points->getUid();
            ASSERT_TRUE(engine->AddFieldPoints(field, points));
            const uint64_t group = engine->CreateGroup();
            engine->AddToGroup(group, { field });
            ids.push_back(engine->CreateMeasurement(MeasurementType::Coverage));
            ASSERT_TRUE(engine->AddGroupsToMeasurement(ids.back(), { group }));
        }
        const std::size_t gpuJobsBefore = view->jobsNamed("gpuSumFn");
        // Started without waiting; the poll below holds until a GPU job has begun, for up to about
        // 10 s, so Clear comes while the device sums.
        engine->Calculate(false, &ids, nullptr);
        for (int poll = 0; poll < 10000 && view->jobsNamed("gpuSumFn") == gpuJobsBefore; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(view->jobsNamed("gpuSumFn"), gpuJobsBefore) << "cycle " << cycle << ": nothing went to the device";

        // The listener is added only after Clear returns, so any event it records counts as late,
        // whatever its kind.
        engine->Clear();
        EventLog later;
        engine->AddListener(&later);
        // A model change made after Clear, for which the listener must see no cancelled end.
        engine->AddSurface(std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                           std::vector<math::Vector3T<double>>{ { 0, 0, 0 } }));
        // Lets outstanding work finish before the listener is removed, giving a late event time to
        // arrive.
        settle();
        engine->RemoveListener(&later);
        ++cycles;
        // Any event fails the cycle; the events of the last failing cycle go into the message.
        if (!later.events().empty())
        {
            ++late;
            example = later.events();
        }
    }
    EXPECT_EQ(late, 0) << "of " << cycles << " cycles; the last: " << ::testing::PrintToString(example);
    engine->setCalcModel(own);
}

} // namespace
} // namespace velmora::testing
