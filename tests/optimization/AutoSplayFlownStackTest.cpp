// An auto-splay run on a flown stack that hangs at rest under its pick points: the run tries
// splays and a pitch that the stack, left to hang, would not keep. The run works on the live
// cluster (it sets the cabinets' angles and the cluster's pitch to measure them, then puts them
// back), so whatever re-hangs the stack after a change must neither move it while it is measured
// nor leave it elsewhere afterwards.

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/SplayMode.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/AutoSplayHandler.h"
#include "optimization/AutoSplayResult.h"
#include "optimization/EngineCallbacks.h"
#include "optimization/ModelUIDs.h"
#include "optimization/OptimizationParams.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {
namespace flown_auto_splay {

using Cabinet = std::shared_ptr<hardware::LoudspeakerImpl>;

constexpr uint64_t stackUid = 1;
constexpr uint64_t floorUid = 20;
constexpr std::size_t cabinetCount = 10;
constexpr double oneDegree = 0.017453292519943295;

// The test line-array cabinet with its weight 5 cm to the side of its centre line, so that a stack
// hung from a point on that line rolls, and with a hard-pin table fine enough for the optimiser to
// curve the stack.
Cabinet offCentreCabinet()
{
    testing::ComponentBuilder model = testing::lineArrayModel();
    model.centerOfGravity({ 0.0, 0.05, -0.2 });
    for (const int angle : { 1, 2, 3, 4, 6, 7, 8, 10 })
        model.splay(hardware::SplayMode::hardpin, std::to_string(angle), angle);
    auto cabinet = model.build<hardware::LoudspeakerImpl>();
    cabinet->setVerticalCoverageAngle(testing::degrees(10));
    return cabinet;
}

// A top grid and ten of those cabinets, 12 m up, every joint at 2°, hung from one grid point:
// "2" on the centre line, or "4", which brings its mirror "4Negative" along (a lateral pair).
struct FlownStack
{
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    std::shared_ptr<hardware::HardwareComponentImpl> grid;
    std::vector<Cabinet> cabinets;

    mechanical::ClusterConfigFlown& flown() const
    {
        return dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
    }
};

FlownStack flownStack(const std::string& hangPoint)
{
    FlownStack stack;
    stack.cluster = std::static_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    EXPECT_TRUE(stack.cluster->setConfigurationName("Flown"));
    stack.cluster->setLocation({ 0.0, 0.0, 12.0 });
    stack.grid = testing::topGrid();
    EXPECT_TRUE(stack.cluster->addComponent(stack.grid));
    for (std::size_t i = 0; i < cabinetCount; ++i)
    {
        stack.cabinets.push_back(offCentreCabinet());
        EXPECT_TRUE(stack.cluster->addComponent(stack.cabinets.back())) << "cabinet " << i;
    }
    EXPECT_TRUE(stack.cluster->canSetSplayMode(hardware::SplayMode::hardpin));
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    for (std::size_t i = 1; i < cabinetCount; ++i)
        EXPECT_TRUE(stack.cabinets[i]->setSplayAngle(std::string("2"))) << "cabinet " << i;
    EXPECT_TRUE(stack.cluster->updateConfig(mechanical::ClusterConfig::setPickpoints, std::nullopt,
                                            { { stack.grid->getUid(), { hangPoint } } }))
        << "hung from " << hangPoint;
    return stack;
}

// What the run must leave as it found it: the joints' splays, the cabinets' angles, the cluster's
// turn.
struct StackState
{
    std::vector<std::string> splays;
    std::vector<double> splayValues;
    std::vector<double> cabinetPitches;
    double pitch = 0.0;
    double roll = 0.0;
    double yaw = 0.0;
};

StackState stackStateOf(const FlownStack& stack)
{
    StackState state;
    for (const auto& cabinet : stack.cabinets)
    {
        state.splays.push_back(cabinet->getSplayAngle());
        state.splayValues.push_back(cabinet->getSplayValue());
        state.cabinetPitches.push_back(cabinet->getOrientation().pitch);
    }
    const Orientation turn = stack.cluster->getOrientation();
    state.pitch = turn.pitch;
    state.roll = turn.roll;
    state.yaw = turn.yaw;
    return state;
}

// The joints are put back by value; the stack's turn may come back from a re-hang of the same
// layout, which may round differently.
void expectStackAsBefore(const StackState& actual, const StackState& before, const std::string& what)
{
    EXPECT_EQ(actual.splays, before.splays) << what << ": the splay names";
    ASSERT_EQ(actual.splayValues.size(), before.splayValues.size()) << what;
    for (std::size_t i = 0; i < actual.splayValues.size(); ++i)
    {
        EXPECT_EQ(actual.splayValues[i], before.splayValues[i]) << what << ": splay of cabinet " << i;
        EXPECT_EQ(actual.cabinetPitches[i], before.cabinetPitches[i]) << what << ": angle of cabinet " << i;
    }
    EXPECT_NEAR(actual.pitch, before.pitch, 1e-12) << what << ": the stack's pitch";
    EXPECT_NEAR(actual.roll, before.roll, 1e-12) << what << ": the stack's roll";
    EXPECT_EQ(actual.yaw, before.yaw) << what << ": the stack's yaw";
}

// What one level probe saw of the live stack.
struct ProbeView
{
    Orientation turn;
    std::vector<double> cabinetPitches;
    std::vector<std::array<double, 16>> worlds; // each cabinet's world transform
};

math::Matrix4x4T<double> worldOf(const model::LoudspeakerClusterImpl& cluster, const hardware::LoudspeakerImpl& cabinet)
{
    return cluster.getTransform() * cabinet.getTransform();
}

ProbeView viewOf(const FlownStack& stack)
{
    ProbeView view{ stack.cluster->getOrientation(), {}, {} };
    for (const auto& cabinet : stack.cabinets)
    {
        view.cabinetPitches.push_back(cabinet->getOrientation().pitch);
        const math::Matrix4x4T<double> w = worldOf(*stack.cluster, *cabinet);
        std::array<double, 16> elements{};
        for (std::size_t k = 0; k < 16; ++k)
            elements[k] = w(k / 4, k % 4);
        view.worlds.push_back(elements);
    }
    return view;
}

// The level the live stack gives at p: every cabinet radiates from the middle of its front along
// its own axis, 100 - 20 log10 r dB less 3 dB per (5°)² off that axis (40 dB at most), summed by
// power. Pitch, roll and every joint of the stack move the levels.
double levelOf(const FlownStack& stack, const math::Vector3T<double>& p)
{
    double power = 0.0;
    for (const auto& cabinet : stack.cabinets)
    {
        const math::Matrix4x4T<double> w = worldOf(*stack.cluster, *cabinet);
        const math::Vector3T<double> origin = w.transformPoint({ 0.3, 0.0, -0.25 });
        const math::Vector3T<double> axis{ w(0, 0), w(1, 0), w(2, 0) };
        const math::Vector3T<double> toPoint = p - origin;
        const double r = toPoint.length();
        const double cosine = std::clamp(axis.dot(toPoint) / (axis.length() * r), -1.0, 1.0);
        const double offAxis = std::acos(cosine) / (5.0 * oneDegree);
        const double level = 100.0 - 20.0 * std::log10(r) - std::min(40.0, 3.0 * offAxis * offAxis);
        power += std::pow(10.0, level / 10.0);
    }
    return 10.0 * std::log10(power);
}

struct RunRecord
{
    AutoSplayResult answer;
    std::vector<ProbeView> probes;
    AreaCrossSegments cut; // the floor cut by the stack's plane, as the run was prepared
};

// One auto-splay request on the stack alone, over a floor raked from 0 m at 5 m to 5 m at 50 m,
// with targets falling 3 dB each and two groups of near-field corrections.
RunRecord runAutoSplayOn(const FlownStack& stack)
{
    RunRecord record;
    auto callbacks = std::make_shared<EngineCallbacks>();
    callbacks->getCluster = [cluster = stack.cluster](uint64_t uid) -> std::shared_ptr<model::LoudspeakerCluster> {
        return uid == stackUid ? cluster : nullptr;
    };
    callbacks->getSurface = [](uint64_t) { return std::shared_ptr<model::Surface>(); };
    callbacks->getSurfaceOutline = [](uint64_t uid) -> std::optional<SurfaceOutline> {
        if (uid != floorUid)
            return std::nullopt;
        return SurfaceOutline{ { { 5.0, -10.0, 0.0 }, { 50.0, -10.0, 5.0 }, { 50.0, 10.0, 5.0 }, { 5.0, 10.0, 0.0 } },
                               1, 1.2 };
    };
    callbacks->computeLevels = [&record, &stack](std::vector<uint64_t>, std::vector<AutoSplayFieldpoint>& points) {
        record.probes.push_back(viewOf(stack));
        for (auto& point : points)
            point.level = levelOf(stack, point.position);
    };
    ModelUIDs uids;
    uids.clusterIds = { stackUid };
    uids.surfaceIds = { floorUid };

    OptimizationParams given;
    given.setTopConstraint(false, 0.5);
    given.setGrouping({ 5, 5 });
    AutoSplayHandler handler({ stackUid, 0 }, uids, callbacks);
    const std::vector<LevelAtXZ> targets{ { 10.0, 1.8, 95.0 }, { 25.0, 3.9, 92.0 }, { 45.0, 6.1, 89.0 } };
    EXPECT_TRUE(handler.setOptimization(given, { targets, 0 }));
    record.cut = handler.getCrossSegments();
    record.answer = handler.runAutoSplay();
    return record;
}

bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Cabinet UIDs aside, which differ from stack to stack.
void expectSameAnswer(const AutoSplayResult& actual, const AutoSplayResult& expected, const std::string& what)
{
    EXPECT_EQ(actual.getState(), expected.getState()) << what << ": the state";
    EXPECT_EQ(actual.getPitch(), expected.getPitch()) << what << ": the pitch";
    EXPECT_TRUE(sameValue(actual.getBottomOfCoverageS(), expected.getBottomOfCoverageS()))
        << what << ": the bottom of coverage, " << actual.getBottomOfCoverageS() << " against "
        << expected.getBottomOfCoverageS();
    const auto cabinets = actual.getCabinets();
    const auto expectedCabinets = expected.getCabinets();
    ASSERT_EQ(cabinets.size(), expectedCabinets.size()) << what;
    for (std::size_t i = 0; i < cabinets.size(); ++i)
    {
        EXPECT_EQ(cabinets[i].splay, expectedCabinets[i].splay) << what << ": splay of cabinet " << i;
        EXPECT_EQ(cabinets[i].nfc, expectedCabinets[i].nfc) << what << ": correction of cabinet " << i;
    }
}

// The first difference between two probes, empty when there is none.
std::string differenceBetween(const ProbeView& a, const ProbeView& b)
{
    if (a.turn.roll != b.turn.roll || a.turn.pitch != b.turn.pitch || a.turn.yaw != b.turn.yaw)
        return "the stack's turn";
    if (a.cabinetPitches != b.cabinetPitches)
        return "the cabinets' angles";
    for (std::size_t i = 0; i < a.worlds.size() && i < b.worlds.size(); ++i)
        if (a.worlds[i] != b.worlds[i])
            return "where cabinet " + std::to_string(i) + " stands";
    return a.worlds.size() == b.worlds.size() ? std::string() : "the number of cabinets";
}

struct HangCase
{
    const char* what;
    const char* point;
};

const HangCase hangCases[] = {
    { "hung from the centre point", "2" },
    { "hung from the lateral pair", "4" },
};

TEST(AutoSplayFlownStack, ARunLeavesTheSplaysPitchAndRollOfAHungStackAsTheyWere)
{
    for (const HangCase& c : hangCases)
    {
        const FlownStack stack = flownStack(c.point);
        const StackState before = stackStateOf(stack);
        if (std::string(c.point) == "2")
            ASSERT_GT(std::fabs(before.roll), 0.1 * oneDegree) << c.what << ": the weight to the side rolls the stack";

        const RunRecord first = runAutoSplayOn(stack);
        ASSERT_EQ(first.answer.getState(), success) << c.what;
        expectStackAsBefore(stackStateOf(stack), before, std::string(c.what) + ", after a run");

        // Whatever the first run left behind would show in the second one's answer.
        const RunRecord second = runAutoSplayOn(stack);
        expectSameAnswer(second.answer, first.answer, std::string(c.what) + ", the second run");
        expectStackAsBefore(stackStateOf(stack), before, std::string(c.what) + ", after two runs");
    }
}

TEST(AutoSplayFlownStack, TheLevelsAreMeasuredOnTheProposedSplaysAndPitchWithTheStacksOwnRoll)
{
    for (const HangCase& c : hangCases)
    {
        const FlownStack stack = flownStack(c.point);
        const StackState before = stackStateOf(stack);
        const RunRecord run = runAutoSplayOn(stack);
        ASSERT_EQ(run.answer.getState(), success) << c.what;
        ASSERT_FALSE(run.probes.empty()) << c.what;
        const auto cabinets = run.answer.getCabinets();
        ASSERT_EQ(cabinets.size(), cabinetCount) << c.what;

        // The case means something only if the stack, hung with the answer's splays, would not
        // rest where it started.
        const FlownStack rehung = flownStack(c.point);
        for (std::size_t i = 1; i < cabinetCount; ++i)
            ASSERT_TRUE(rehung.cabinets[i]->setSplayAngle(cabinets[i].splay)) << c.what << " cabinet " << i;
        const auto hangPoints = rehung.cluster->getActivePickPoints().at(rehung.grid->getUid());
        ASSERT_FALSE(hangPoints.empty()) << c.what;
        const double restingPitch = rehung.flown().getPickPointPitch(hangPoints.front().location, {});
        ASSERT_GT(std::fabs(restingPitch - before.pitch), 0.5 * oneDegree)
            << c.what << ": the answer's splays hang the stack at " << restingPitch << " rad, it started at "
            << before.pitch;

        // The last probe measures the answer itself.
        const ProbeView& last = run.probes.back();
        EXPECT_EQ(last.turn.pitch, run.answer.getPitch()) << c.what << ": the pitch measured";
        for (std::size_t i = 1; i < cabinetCount; ++i)
        {
            const auto allowed = stack.cabinets[i]->getCurrentSplayAngleOptions();
            ASSERT_EQ(allowed.count(cabinets[i].splay), 1u) << c.what << " cabinet " << i;
            EXPECT_NEAR(last.cabinetPitches[i], allowed.at(cabinets[i].splay), 1e-12)
                << c.what << ": the angle measured at cabinet " << i;
        }
        // No probe sees the stack rolled away from where it hung when the run began.
        for (std::size_t k = 0; k < run.probes.size(); ++k)
            EXPECT_EQ(run.probes[k].turn.roll, before.roll) << c.what << ": the roll at probe " << k;
    }
}

TEST(AutoSplayFlownStack, AHungStackGetsTheAnswerOfTheSameStackHangingFromNothing)
{
    for (const HangCase& c : hangCases)
    {
        const FlownStack hung = flownStack(c.point);
        // The same stack, let go of its pick points and held where it hung: nothing can re-hang it.
        const FlownStack held = flownStack(c.point);
        const Orientation turn = held.cluster->getOrientation();
        held.cluster->clearActivePickPoints();
        ASSERT_TRUE(held.cluster->setOrientation(turn)) << c.what;
        ASSERT_EQ(held.cluster->getNumActivePickPoints(), 0u) << c.what;
        ASSERT_EQ(held.cluster->getPivot(), hung.cluster->getPivot()) << c.what;
        ASSERT_EQ(differenceBetween(viewOf(held), viewOf(hung)), "")
            << c.what << ": the two stacks differ before the run";

        const RunRecord onHung = runAutoSplayOn(hung);
        const RunRecord onHeld = runAutoSplayOn(held);
        ASSERT_EQ(onHeld.answer.getState(), success) << c.what;
        expectSameAnswer(onHung.answer, onHeld.answer, c.what);
        ASSERT_EQ(onHung.probes.size(), onHeld.probes.size()) << c.what << ": the number of level probes";
        for (std::size_t k = 0; k < onHung.probes.size(); ++k)
            EXPECT_EQ(differenceBetween(onHung.probes[k], onHeld.probes[k]), "") << c.what << ": probe " << k;
    }
}

// The stack hung from the lateral pair, which does not roll it, let go of its pick points and
// turned by hand to the given roll, its pitch and yaw kept.
FlownStack rolledByHand(double rollDegrees)
{
    const FlownStack stack = flownStack("4");
    const Orientation turn = stack.cluster->getOrientation();
    stack.cluster->clearActivePickPoints();
    EXPECT_TRUE(stack.cluster->setOrientation(Orientation(rollDegrees * oneDegree, turn.pitch, turn.yaw)))
        << "roll " << rollDegrees;
    return stack;
}

TEST(AutoSplayFlownStack, ASmallRollLeavesTheCutAheadAndTheAnswerNearTheUnrolledOne)
{
    const RunRecord unrolled = runAutoSplayOn(rolledByHand(0.0));
    ASSERT_EQ(unrolled.answer.getState(), success);
    ASSERT_EQ(unrolled.cut.segments.size(), 1u);
    // The floor runs from 5 m to 50 m ahead of the stack's axis.
    ASSERT_NEAR(unrolled.cut.segments[0].startXZ.x, 5.0, 0.05);
    ASSERT_NEAR(unrolled.cut.segments[0].endXZ.x, 50.0, 0.05);

    struct RollCase
    {
        const char* what;
        std::optional<double> rollDegrees; // empty: the stack hangs from the centre point and rolls itself
    };
    const RollCase cases[] = {
        { "rolled 1 degree by hand", 1.0 },   { "rolled -1 degree by hand", -1.0 },
        { "rolled 3 degrees by hand", 3.0 },  { "rolled -3 degrees by hand", -3.0 },
        { "hung from the centre point", {} },
    };
    for (const RollCase& c : cases)
    {
        const FlownStack stack = c.rollDegrees ? rolledByHand(*c.rollDegrees) : flownStack("2");
        ASSERT_GT(std::fabs(stack.cluster->getOrientation().roll), 0.5 * oneDegree) << c.what << ": the stack is rolled";
        const RunRecord run = runAutoSplayOn(stack);

        ASSERT_EQ(run.cut.segments.size(), 1u) << c.what;
        const AreaCrossSegment& floor = run.cut.segments[0];
        const AreaCrossSegment& expected = unrolled.cut.segments[0];
        EXPECT_NEAR(floor.startXZ.x, expected.startXZ.x, 0.01) << c.what << ": the near end of the floor";
        EXPECT_NEAR(floor.endXZ.x, expected.endXZ.x, 0.01) << c.what << ": the far end of the floor";
        EXPECT_NEAR(floor.startXZ.z, expected.startXZ.z, 1e-9) << c.what << ": the height of the near end";
        EXPECT_NEAR(floor.endXZ.z, expected.endXZ.z, 1e-9) << c.what << ": the height of the far end";

        ASSERT_EQ(run.answer.getState(), success) << c.what;
        EXPECT_NEAR(run.answer.getPitch(), unrolled.answer.getPitch(), 0.5 * oneDegree)
            << c.what << ": the answer's pitch, degrees " << run.answer.getPitch() / oneDegree << " against "
            << unrolled.answer.getPitch() / oneDegree;
    }
}

} // namespace flown_auto_splay
} // namespace
} // namespace velmora::optimization
