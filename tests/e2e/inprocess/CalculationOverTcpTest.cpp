// Calculations over TCP against a server hosted in this process, with the generated
// "calculation" loudspeakers: the levels a client reads are the sums of the arrivals the engine
// collected (read back from the engine directly), as the golden script sums them, and the flat
// box shows the summation's rules in numbers.

#include "CommandSession.h"
#include "InProcessServer.h"
#include "SceneRequests.h"
#include "TestClient.h"
#include "tests/cluster/model/ArrivalScript.h"
#include "tests/engine/CpuSummation.h"

#include "acoustics/Environment.h"
#include "api/data/PropertyDataSet.h"
#include "engine/DataSet.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// Command ids sent with session.call to the cluster, model and simulation subjects; each request
// is checked for a result of 1.
constexpr std::uint32_t delay = 19, mute = 15, surface = 32, hitTest = 67, driveLevel = 75;
// 1 / (20 uPa)^2: a referenced level L dB is the band power 10^(L/10) / K Pa^2.
constexpr double referencePower = 2499999999.9999995;

// Fixture shared by every calculation test: a connected client, the engine cast to TAVOImpl so
// arrival data can be read directly, and a reset scene loaded with the "calculation" hardware and
// without air loss.
class CalculationOverTcp : public InProcessServerSuite
{
protected:
    // The order matters: the session and scene send over the client, so the connection comes
    // first, and an ASSERT failure here ends SetUp before any scene request.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectToServer(client));
        // dynamic_pointer_cast yields null when the engine is not a TAVOImpl, which the next
        // assertion catches.
        engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
        ASSERT_TRUE(engine);
        // The levels are compared with double-precision sums at the CPU's tolerance.
        velmora::testing::pinCpuSummation(*engine);
        ASSERT_EQ(scene.reset(), 1u);
        ASSERT_EQ(scene.useHardware(std::string(HWDB_FILES_DIR) + "/calculation"), 1u);
        // With air loss off, levels depend on the arrivals alone, so they can match the script's
        // sums; the air-loss test switches it on itself.
        ASSERT_EQ(scene.setAirLoss(false), 1u);
    }
    // Restores air loss before the reset, and checks nothing, because TearDown also runs after
    // failed tests.
    void TearDown() override
    {
        scene.setAirLoss(true);
        scene.reset();
    }

    // By default the cluster hangs 8 m above the origin, over the field points at heights of 0 to
    // 4 m.
    std::uint64_t addCluster(const std::string& name, int count, data::Triplet at = { 0.0, 0.0, 8.0 })
    {
        return scene.addCluster(name, count, at);
    }
    std::uint64_t addPoints(const std::vector<data::Triplet>& vertices) { return scene.addPoints(vertices); }

    // Calculates a level measurement over the members and reads its third-octave band levels.
    Levels bandLevels(const Uids& members, const std::vector<std::uint64_t>& ignoreMute = {})
    {
        // MeasType 0 is the level measurement; the IgnoreMuteIDs key is sent only when the list is
        // non-empty, so default requests carry no such key.
        const Reply made = session.call(wire::simulation, wire::measurement, CommandId::Add, [&](Params& p) {
            p.add("MeasType", std::int64_t{ 0 });
            if (!ignoreMute.empty())
                p.add("IgnoreMuteIDs", ignoreMute);
        });
        EXPECT_EQ(made.result, 1u);
        const auto m = made.value<std::uint64_t>("UID");
        EXPECT_EQ(session.call(wire::measurementSubject, wire::members, CommandId::Add, [&](Params& p) {
                      p.add("UID", m);
                      // The members are wrapped into one group, and that group's uid is the
                      // measurement's only member.
                      p.add("UIDs", Uids{ scene.addGroup(members) });
                  }).result,
                  1u);
        scene.calculate({ m });
        return levelsOf(m);
    }

    Levels levelsOf(std::uint64_t m) { return scene.bandLevels(m); }

    std::shared_ptr<TAVOImpl> engine;
    TestClient client;
    CommandSession session{ client };
    SceneRequests scene{ session };
};

// The script's band powers of each point's arrival lists.
std::vector<std::vector<double>> goldenSums(const measurement::DataSet::PointArrivalData& points)
{
    return runArrivalScript("--sum", "calculation_over_tcp",
                            [&](std::ostream& in) { writeArrivalLists(in, points); });
}

// Compares the levels read over TCP with the script's band powers of the very arrival lists the
// engine collected, point by point and band by band.
TEST_F(CalculationOverTcp, FlownClusterOf24BoxesSumsItsArrivalsAsTheScriptDoes)
{
    const std::uint64_t cluster = addCluster("Calc-Box", 24);
    std::vector<data::Triplet> vertices;
    for (int i = 0; i < 300; ++i)
    {
        // Distances run evenly from 1 m (i = 0) to 100 m (i = 299); the sine terms scatter the
        // angle within ±0.8 rad and the height within 1.2 ± 0.5 m.
        const double distance = 1.0 + 99.0 * i / 299.0;
        const double angle = 0.8 * std::sin(1.3 * i);
        vertices.emplace_back(distance * std::cos(angle), distance * std::sin(angle), 1.2 + 0.5 * std::sin(0.7 * i));
    }
    const std::uint64_t field = addPoints(vertices);

    const std::uint64_t m = scene.addMeasurement(0, { cluster, field });
    scene.calculate({ m });
    const Levels levels = levelsOf(m);
    ASSERT_EQ(levels.size(), 28u);

    // The same points' arrival lists, as the engine collects them.
    const std::uint64_t lists = scene.addMeasurement(4, { cluster, field });
    scene.calculate({ lists });
    const auto record = engine->GetData(lists, field);
    ASSERT_NE(record, nullptr);
    measurement::DataSet::PointArrivalData arrivals;
    record->getDataSet()->GetArrivalData(arrivals);
    ASSERT_EQ(arrivals.size(), vertices.size());
    // Each arrival list holds one arrival per transducer: 24 × 3 = 72.
    ASSERT_EQ(arrivals[0].second.size(), 72u) << "24 boxes of three transducers";
    const auto golden = goldenSums(arrivals);
    ASSERT_EQ(golden.size(), vertices.size());

    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (std::size_t k = 0; k < 28; ++k)
        {
            // The tolerance scales with the square of the summed gain magnitudes, the largest
            // power a fully coherent sum could reach; 72 arrivals of gain 1 give a bound of 1e-9 ×
            // 5184.
            double magnitudes = 0.0;
            for (const auto& a : arrivals[i].second)
                magnitudes += a.gains.at(k);
            // Undoes the referencing: 94 dB gives 10^9.4 / 2.5e9, about 1.005 Pa².
            const double power = std::pow(10.0, levels[k].at(i) / 10.0) / referencePower;
            ASSERT_NEAR(power, golden[i].at(k), 1e-9 * magnitudes * magnitudes) << "point " << i << ", band " << k;
        }
}

// Level differences (dB) per band of a second flat box at the same place, against the box alone.
class FlatBoxCopy : public CalculationOverTcp
{
protected:
    // Levels of the original box alone at three points are taken once here and serve as the
    // baseline for every comparison in these tests.
    void SetUp() override
    {
        CalculationOverTcp::SetUp();
        // An ASSERT in the base SetUp only returns from that function, so this check stops the
        // derived setup after a fatal failure.
        if (HasFatalFailure())
            return;
        original = addCluster("Calc-Flat", 1);
        // Same hardware at the same default position, so both boxes' arrivals reach every point at
        // the same time.
        copy = addCluster("Calc-Flat", 1);
        field = addPoints({ { 20.0, 0.0, 1.2 }, { 0.0, 35.0, 1.2 }, { -12.0, -9.0, 4.0 } });
        alone = bandLevels({ original, field });
        ASSERT_EQ(alone.size(), 28u);
    }

    // Every band and point of levels minus the box alone equals expected(band) within tolerance.
    void expectGain(const Levels& levels, const std::function<double(std::size_t)>& expected, double tolerance,
                    const char* what)
    {
        // Checks all 28 bands at all three points.
        ASSERT_EQ(levels.size(), 28u) << what;
        for (std::size_t k = 0; k < 28; ++k)
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(levels[k].at(i) - alone[k].at(i), expected(k), tolerance)
                    << what << ", band " << k << ", point " << i;
    }

    std::uint64_t original = 0;
    std::uint64_t copy = 0;
    std::uint64_t field = 0;
    Levels alone;
};

TEST_F(FlatBoxCopy, InPlaceCopyAddsSixDecibelsInEveryBand)
{
    // Identical arrivals double the pressure: 20 · log10(2) = 6.0206 dB in every band.
    expectGain(bandLevels({ original, copy, field }), [](std::size_t) { return 6.020599913279624; }, 1e-9, "in place");
}

TEST_F(FlatBoxCopy, DelayedCopyAddsPowerBeyondTheCoherenceAndInterferesWithinIt)
{
    // The delay stays set on the copy, so the 5 ms call replaces the earlier 200 ms one.
    auto delayed = [&](double ms) {
        EXPECT_EQ(session.call(wire::clusterSubject, delay, CommandId::Set, [&](Params& p) {
                      p.add("UID", copy);
                      p.add("Delay", ms);
                  }).result,
                  1u);
        return bandLevels({ original, copy, field });
    };
    // At 200 ms the two arrivals add as powers: 10 · log10(2) = 3.0103 dB.
    expectGain(delayed(200.0), [](std::size_t) { return 3.010299956639812; }, 1e-9, "200 ms");
    const Levels fiveMs = delayed(5.0);
    ASSERT_EQ(fiveMs.size(), 28u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // At 5 ms the arrivals interfere: the 100 Hz band (index 5) loses 10.46 dB, the 1 kHz band
        // (index 15) gains 3.0171 dB, and every band from index 16 up is within 1e-4 of the power
        // sum.
        EXPECT_NEAR(fiveMs[5].at(i) - alone[5].at(i), -10.4634, 1e-4) << "100 Hz, point " << i;
        EXPECT_NEAR(fiveMs[15].at(i) - alone[15].at(i), 3.0171, 1e-4) << "1 kHz, point " << i;
        for (std::size_t k = 16; k < 28; ++k)
            EXPECT_NEAR(fiveMs[k].at(i) - alone[k].at(i), 3.0103, 1e-4) << "band " << k << ", point " << i;
    }
}

TEST_F(FlatBoxCopy, MutedCopyNamedInIgnoreMuteCountsAsUnmuted)
{
    ASSERT_EQ(session.call(wire::clusterSubject, mute, CommandId::Set, [&](Params& p) {
                  p.add("UID", copy);
                  p.add("Mute", true);
              }).result,
              1u);
    // A muted copy adds nothing, so the levels equal the box alone; naming it in IgnoreMuteIDs
    // counts it again, giving the in-place +6.02 dB.
    expectGain(bandLevels({ original, copy, field }), [](std::size_t) { return 0.0; }, 1e-9, "muted");
    expectGain(bandLevels({ original, copy, field }, { copy }), [](std::size_t) { return 6.020599913279624; }, 1e-9,
               "muted, ignored");
}

TEST_F(CalculationOverTcp, DriveLevelRaisedBySixDecibelsRaisesEveryBandBySix)
{
    const std::uint64_t box = addCluster("Calc-Flat", 1);
    const std::uint64_t field = addPoints({ { 15.0, 0.0, 1.2 }, { 3.0, 4.0, 1.2 } });
    // Sets the drive level for the whole simulation, then recalculates a fresh level measurement.
    auto at = [&](double dBu) {
        EXPECT_EQ(session.call(wire::simulation, driveLevel, CommandId::Set, [&](Params& p) { p.add("DriveLevel", dBu); })
                      .result,
                  1u);
        return bandLevels({ box, field });
    };
    const Levels low = at(-14.0);
    const Levels high = at(-8.0);
    ASSERT_EQ(low.size(), 28u);
    ASSERT_EQ(high.size(), 28u);
    // Raising the drive level from -14 to -8 dBu lifts each band at each point by exactly 6 dB.
    for (std::size_t k = 0; k < 28; ++k)
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(high[k].at(i) - low[k].at(i), 6.0, 1e-9) << "band " << k << ", point " << i;
    // Leaves the drive level at 0 dBu rather than at the raised value.
    at(0.0);
}

TEST_F(CalculationOverTcp, AirLossAt50MetresTakesItsBandsShare)
{
    // Box and point both at 1.2 m height, 50 m apart, so the path is level.
    const std::uint64_t box = addCluster("Calc-Flat", 1, { 0.0, 0.0, 1.2 });
    const std::uint64_t field = addPoints({ { 50.0, 0.0, 1.2 } });
    const Levels dry = bandLevels({ box, field });
    ASSERT_EQ(scene.setAirLoss(true), 1u);
    const Levels lossy = bandLevels({ box, field });
    ASSERT_EQ(dry.size(), 28u);
    ASSERT_EQ(lossy.size(), 28u);
    // Air loss costs 0.25 dB at 1 kHz (band 15) but 17.17 dB at 16 kHz (band 27) over the same 50
    // m.
    EXPECT_NEAR(lossy[15][0] - dry[15][0], -0.25074, 1e-4) << "1 kHz";
    EXPECT_NEAR(lossy[27][0] - dry[27][0], -17.1745, 1e-4) << "16 kHz";
}

TEST_F(CalculationOverTcp, ClusterMidHitTestSilencesThePointBehindASurface)
{
    const std::uint64_t box = addCluster("Calc-Flat", 1);
    // Point 1 lies straight below the cluster, under a square at 4 m; the others see past it.
    const std::uint64_t field = addPoints({ { 20.0, 0.0, 1.2 }, { 0.0, 0.0, 0.0 }, { -15.0, 6.0, 1.2 } });
    const Levels open = bandLevels({ box, field });
    // A 4 m square centred on the origin, placed at (0, 0, 4), lies between the cluster at 8 m and
    // point 1 on the ground.
    ASSERT_EQ(session.call(wire::model, surface, CommandId::Add, [](Params& p) {
                  p.add("Vertices", std::vector<data::Triplet>{ { -2.0, -2.0, 0.0 }, { 2.0, -2.0, 0.0 }, { 2.0, 2.0, 0.0 }, { -2.0, 2.0, 0.0 } });
                  p.add("Vertex", data::Triplet{ 0.0, 0.0, 4.0 });
                  p.add("Orientation", data::Triplet{ 0.0, 0.0, 0.0 });
              }).result,
              1u);
    ASSERT_EQ(session.call(wire::model, hitTest, CommandId::Set, [](Params& p) { p.add("Name", std::string("ClusterMid")); })
                  .result,
              1u);
    const Levels hit = bandLevels({ box, field });
    // Done right after the calculation and before the assertions, so the mode is reset even if one
    // of them fails.
    engine->setHitTestMode(ITAVO::HitTestMode::None); // the wire takes no way back to None
    ASSERT_EQ(hit.size(), 28u);
    ASSERT_EQ(open.size(), 28u);
    for (std::size_t k = 0; k < 28; ++k)
    {
        // The blocked point reads exactly 0.0, while the other two points are bit-for-bit
        // unchanged by the surface.
        EXPECT_EQ(hit[k].at(1), 0.0) << "band " << k << ": silent, referenced";
        EXPECT_GT(open[k].at(1), 0.0) << "band " << k;
        EXPECT_EQ(hit[k].at(0), open[k].at(0)) << "band " << k;
        EXPECT_EQ(hit[k].at(2), open[k].at(2)) << "band " << k;
    }
}

} // namespace
} // namespace velmora::test
