/*
 * Tests the engine's auto-splay entry point and the optimisation callbacks the engine binds to
 * itself, using the CalculationTest fixture's engine and event log. RunAutoSplay is checked only
 * for the order in which it rejects bad arguments, which shows in the result state it answers. The
 * level probe computeLevels is checked to measure every point it is given and to leave behind no
 * point sets, groups, measurements or results of its own. AnsweringDataSet and ResultInjector
 * plant a known result where the probe reads its levels, so the values the probe takes and the
 * query it makes can be seen.
 */
#include "CalculationFixture.h"
#include "EngineDoubles.h"

#include "engine/DataSetImpl.h"
#include "engine/FieldPointsData.h"
#include "engine/Polygon.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "optimization/EngineCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::testing {
namespace {

using optimization::AutoSplayArguments;
using optimization::AutoSplayFieldpoint;
using optimization::AutoSplayResultCode;

constexpr hardware::ComponentType lineArray = hardware::ComponentType::linearray;
constexpr hardware::ComponentType subwoofer = hardware::ComponentType::sub;

// A flat rectangle in the plane z = 0, spanning x 0 to 30 and y -5 to 5. Auto-splay answers
// noSurfaces until at least one surface has been added.
std::shared_ptr<model::Polygon> floorSurface()
{
    return std::make_shared<model::Polygon>(
        math::Vector3T<double>{}, Orientation{}, 0.0,
        std::vector<math::Vector3T<double>>{ { 0, -5, 0 }, { 30, -5, 0 }, { 30, 5, 0 }, { 0, 5, 0 } });
}

class AutoSplay : public CalculationTest
{
protected:
    // A cluster of count cabinets of the given component type, the first one given first.
    uint64_t addCluster(int count, hardware::ComponentType firstType = lineArray)
    {
        // Only the first cabinet takes firstType; the others are always line-array cabinets. This
        // lets one cluster fail the line-array check through its first cabinet alone.
        const uint64_t uid = engine->CreateCluster();
        const auto cluster = engine->GetCluster(uid);
        for (int i = 0; i < count; ++i)
            cluster->addChild(doubles::makeLoudspeaker(i == 0 ? firstType : lineArray));
        return uid;
    }

    static AutoSplayArguments request(std::vector<uint64_t> uids)
    {
        AutoSplayArguments args;
        args.uids = std::move(uids);
        // Three target entries pass the target-count check; cases that cut them to two get
        // tooFewTargetLevels.
        args.targetLevels = { { 5, 0, 0 }, { 15, 0, -3 }, { 25, 0, -6 } };
        return args;
    }

    static std::vector<AutoSplayFieldpoint> probePoints(const std::vector<std::pair<double, double>>& planPoints)
    {
        std::vector<AutoSplayFieldpoint> points;
        // Ids count up from 900, so every probe point has its own id to print on failure. Each
        // point sits 1.2 above the plan position given.
        uint64_t id = 900;
        for (const auto& [x, y] : planPoints)
        {
            AutoSplayFieldpoint point;
            point.position = { x, y, 1.2 };
            point.id = id++;
            points.push_back(point);
        }
        return points;
    }
};

TEST_F(AutoSplay, EachFailedCheckAnswersItsStateInTheCheckOrder)
{
    // Without surfaces nothing else is looked at, not even a cluster UID that does not exist.
    EXPECT_EQ(engine->RunAutoSplay(request({ 0, 0, 0 })).getState(), AutoSplayResultCode::noSurfaces);

    // With a surface present the later checks are reached. The three clusters hold three line
    // cabinets, two line cabinets, and a subwoofer followed by two line cabinets.
    engine->AddSurface(floorSurface());
    const uint64_t line = addCluster(3);
    const uint64_t pair = addCluster(2);
    const uint64_t subs = addCluster(3, subwoofer);
    // A UID that no object of this engine is expected to carry, used for the not-found cases.
    const uint64_t nowhere = 987654321;

    struct Case
    {
        const char* name;
        AutoSplayArguments args;
        AutoSplayResultCode state;
    };
    // Takes a copy of the arguments, lets change edit it and returns it, so each case varies one
    // field of a fresh request.
    auto with = [](AutoSplayArguments args, auto change) {
        change(args);
        return args;
    };
    // The "before" pairs in the case names give the check order: overshoot, UID count, target
    // count, equal or zero UIDs, the first cluster's existence, its cabinet count, its first
    // cabinet's type, the partner, and last the samples the overshoot leaves.
    const Case cases[] = {
        { "overshoot 0.49, before the UID count", with(request({}), [](auto& a) { a.topOvershootCabinets = 0.49; }),
          AutoSplayResultCode::topOvershootTooSmall },
        { "no UIDs, before the target count", with(request({}), [](auto& a) { a.targetLevels.resize(2); }),
          AutoSplayResultCode::invalidClusterUids },
        { "three UIDs", request({ line, pair, subs }), AutoSplayResultCode::invalidClusterUids },
        { "two targets, before equal UIDs", with(request({ 7, 7 }), [](auto& a) { a.targetLevels.resize(2); }),
          AutoSplayResultCode::tooFewTargetLevels },
        { "equal UIDs", request({ 7, 7 }), AutoSplayResultCode::invalidClusterUids },
        { "the single UID 0", request({ 0 }), AutoSplayResultCode::invalidClusterUids },
        { "unknown cluster, before the partner", request({ nowhere, nowhere + 1 }), AutoSplayResultCode::clusterNotFound },
        { "two cabinets, before the partner", request({ pair, nowhere }), AutoSplayResultCode::tooFewCabinets },
        { "first cabinet a subwoofer", request({ subs, nowhere }), AutoSplayResultCode::notLineArray },
        { "unknown partner", request({ line, nowhere }), AutoSplayResultCode::partnerClusterNotFound },
        { "an amp rack is no partner", request({ line, engine->CreateAmpRack() }),
          AutoSplayResultCode::partnerClusterNotFound },
        { "valid with partner: the optimiser has nothing to run", request({ line, pair }), AutoSplayResultCode::notRun },
        { "overshoot 0.5 passes", request({ line }), AutoSplayResultCode::notRun },
        { "NaN overshoot, before the UID count", with(request({}), [](auto& a) {
              // NaN must fail the overshoot check just like a too-small value, before the UID
              // count is looked at.
              a.topOvershootCabinets = std::numeric_limits<double>::quiet_NaN();
          }),
          AutoSplayResultCode::topOvershootTooSmall },
        { "infinite overshoot", with(request({ line }), [](auto& a) {
              // An infinite overshoot is refused, like one larger than the cluster.
              a.topOvershootCabinets = std::numeric_limits<double>::infinity();
          }),
          AutoSplayResultCode::topOvershootTooSmall },
        // Three cabinets are 90 keel samples: 2.8 cabinets leave 6, 83/30 leave 7.
        { "overshoot leaving 6 samples, after the partner", with(request({ line, pair }), [](auto& a) {
              // 2.8 cabinets are 84 samples, leaving 6 of the 90. The partner is valid, so this is
              // the only check that can fail.
              a.topOvershootCabinets = 2.8;
          }),
          AutoSplayResultCode::topOvershootTooSmall },
        { "unknown partner before the remaining samples", with(request({ line, nowhere }), [](auto& a) {
              // The same overshoot with an unknown partner answers partnerClusterNotFound, so the
              // partner is checked before the remaining samples.
              a.topOvershootCabinets = 2.8;
          }),
          AutoSplayResultCode::partnerClusterNotFound },
        { "overshoot leaving 7 samples passes", with(request({ line }), [](auto& a) {
              // 83 of the 90 samples leave 7, the fewest that still pass, since 6 fail above.
              a.topOvershootCabinets = 83.0 / 30.0;
          }),
          AutoSplayResultCode::notRun },
        { "overshoot larger than the cluster", with(request({ line }), [](auto& a) { a.topOvershootCabinets = 1e300; }),
          AutoSplayResultCode::topOvershootTooSmall },
    };
    // All cases run on the same engine and clusters; each case's name is printed on failure.
    for (const Case& c : cases)
        EXPECT_EQ(engine->RunAutoSplay(c.args).getState(), c.state) << c.name;
}

TEST_F(AutoSplay, BoundCallbacksFindClustersAndSurfacesOfThisEngine)
{
    const auto surface = floorSurface();
    engine->AddSurface(surface);
    const uint64_t cluster = addCluster(3);
    // The callbacks come from this engine, and each lookup answers only objects of its own kind: a
    // surface UID finds no cluster, and a cluster UID finds no surface.
    const auto callbacks = engine->getBoundOptimizationCallbacks();

    EXPECT_EQ(callbacks->getCluster(cluster), engine->GetCluster(cluster));
    EXPECT_EQ(callbacks->getCluster(surface->getUid()), nullptr);
    EXPECT_EQ(callbacks->getSurface(surface->getUid()), surface);
    EXPECT_EQ(callbacks->getSurface(cluster), nullptr);
}

TEST_F(AutoSplay, LevelProbeWithoutPointsCreatesNothing)
{
    std::vector<AutoSplayFieldpoint> none;
    // With no points the probe creates nothing: no measurement, no group and no logged event.
    engine->getBoundOptimizationCallbacks()->computeLevels({ addCluster(3) }, none);
    EXPECT_TRUE(engine->GetMeasurementsList(nullptr).empty());
    EXPECT_TRUE(engine->GetGroupsList().empty());
    EXPECT_TRUE(log.events().empty());
}

TEST_F(AutoSplay, LevelProbeLeavesNoPointsGroupsMeasurementsOrResults)
{
    const uint64_t cluster = addCluster(3);
    // The client's own group and measurement must be the only ones left after the probes, and no
    // point set may remain.
    const uint64_t clientGroup = engine->CreateGroup();
    const uint64_t clientMeasurement = engine->CreateMeasurement(MeasurementType::Coverage);
    auto points = probePoints({ { 5, 0 }, { 10, 0 }, { 20, 0 } });

    // Cluster UID 0 is dropped; twenty probes, as a run makes tens of them.
    const auto computeLevels = engine->getBoundOptimizationCallbacks()->computeLevels;
    // The zero UIDs are dropped, and the probe still runs on the one real cluster.
    computeLevels({ 0, cluster, 0 }, points);
    // Nineteen more probes make twenty, so anything a probe leaves behind would pile up and show
    // in the lists below.
    for (int i = 0; i < 19; ++i)
        computeLevels({ cluster }, points);

    EXPECT_EQ(engine->GetMeasurementsList(nullptr), std::vector<uint64_t>{ clientMeasurement });
    EXPECT_EQ(engine->GetGroupsList(), std::vector<uint64_t>{ clientGroup });
    EXPECT_EQ(engine->GetFieldCount(), 0u);
    for (const auto& point : points)
        EXPECT_TRUE(std::isfinite(point.level)) << "every point measured";
}

TEST_F(AutoSplay, LevelProbeMeasuresPointsThatAreNoLineInPlan)
{
    // Aimed near 90 degrees of yaw, rounding alone breaks the line test of a line measurement.
    auto points = probePoints({ { 1e-9, 5 }, { -1e-9, 10 }, { 2e-9, 20 }, { 10, 4 } });
    // -1 marks each point as unmeasured, so the check below can see that the probe wrote every
    // level.
    for (auto& point : points)
        point.level = -1.0;
    engine->getBoundOptimizationCallbacks()->computeLevels({ addCluster(3) }, points);

    for (const auto& point : points)
        EXPECT_NE(point.level, -1.0) << "point " << point.id << " was measured";
    EXPECT_TRUE(engine->GetMeasurementsList(nullptr).empty());
}

// A data set that answers band levels 60, 61, ... for the points in order and keeps the query.
class AnsweringDataSet : public measurement::DataSetImpl
{
public:
    AnsweringDataSet() : DataSetImpl(3, 1, 0.0, nullptr) {}

    // Records every query argument for the test to check, and gives the i-th point the pair (60 +
    // i, -99). A probe level of -99 would show that the probe took the second value instead of the
    // first.
    bool GetSPL(PointLevels& out, acoustics::Bandwidth bw, std::vector<double> frequencies, std::string stimulus,
                std::string weighting, bool re20uPa) override
    {
        bandwidth = bw;
        askedFrequencies = std::move(frequencies);
        askedStimulus = std::move(stimulus);
        askedWeighting = std::move(weighting);
        referenced = re20uPa;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i].second = { 60.0 + static_cast<double>(i), -99.0 };
        return true;
    }

    acoustics::Bandwidth bandwidth = acoustics::Bandwidth::Broadband;
    std::vector<double> askedFrequencies;
    std::string askedStimulus = "unset";
    std::string askedWeighting;
    bool referenced = false;
};

// Puts the answering data set into the result of the probe's point set as the measurement
// completes, where the acoustic pipeline will store its results.
class ResultInjector : public measurement::CalcListener
{
public:
    // Holds the engine by reference, so the injector must be removed as a listener before either
    // of them goes away.
    ResultInjector(TAVOImpl& owner, std::shared_ptr<AnsweringDataSet> data) : engine(owner), dataSet(std::move(data)) {}

    void OnCalcStart() override {}
    void OnCalcEnd(bool) override {}
    void OnCalcData(unsigned long long) override {}
    // For a measurement that finished without being cancelled, walks its groups and their members.
    // Each member that is a point set gets a FieldPointsData copy of its points carrying the
    // answering data set. That copy is stored as the measurement's result for the set, and the
    // pair is noted in stored.
    void OnMeasurementComplete(unsigned long long id, bool canceled) override
    {
        if (canceled)
            return;
        for (const uint64_t group : engine.GetMeasurementGroupList(id))
            for (const uint64_t member : engine.GetGroupList(group))
                if (engine.HasField(member))
                {
                    auto record = std::make_shared<simulation::FieldPointsData>(*engine.getEnginePoints().getPoints(member));
                    record->setDataSet(dataSet);
                    engine.getDataSetList().setData(id, member, record);
                    stored.emplace_back(id, member);
                }
    }

    std::vector<std::pair<uint64_t, uint64_t>> stored; // (measurement, point set) of each result

private:
    TAVOImpl& engine;
    std::shared_ptr<AnsweringDataSet> dataSet;
};

TEST_F(AutoSplay, LevelProbeTakesTheFirstValueOfEachPointsAnswer)
{
    const auto dataSet = std::make_shared<AnsweringDataSet>();
    ResultInjector injector(*engine, dataSet);
    // The engine is given the injector's address, so the injector is removed right after the probe
    // while it is still alive.
    engine->AddListener(&injector);

    auto points = probePoints({ { 5, 0 }, { 10, 0 }, { 20, 0 } });
    engine->getBoundOptimizationCallbacks()->computeLevels({ addCluster(3) }, points);
    engine->RemoveListener(&injector);

    EXPECT_EQ(points[0].level, 60.0);
    EXPECT_EQ(points[1].level, 61.0);
    EXPECT_EQ(points[2].level, 62.0);
    // The query must ask for third-octave bands from 800 Hz to 5 kHz, A-weighted, with an empty
    // stimulus and the re20uPa flag set.
    EXPECT_EQ(dataSet->bandwidth, acoustics::Bandwidth::ThirdOctave);
    EXPECT_EQ(dataSet->askedFrequencies, (std::vector<double>{ 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000 }));
    EXPECT_EQ(dataSet->askedStimulus, "");
    EXPECT_EQ(dataSet->askedWeighting, "A");
    EXPECT_TRUE(dataSet->referenced);
    // One stored result means the probe made one measurement over one point set. After the probe,
    // that result must be gone from the engine.
    ASSERT_EQ(injector.stored.size(), 1u);
    EXPECT_EQ(engine->GetData(injector.stored[0].first, injector.stored[0].second), nullptr) << "results removed";
}

} // namespace
} // namespace velmora::testing
