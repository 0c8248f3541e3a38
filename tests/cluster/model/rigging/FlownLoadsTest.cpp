// Loads of a flown cluster: pick points, pullback bar, compression strap; and a centre of gravity
// that cannot be computed.

#include "RiggingFixture.h"

#include "hardware/model/CompressionStrapImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using mechanical::Below;
using mechanical::ClusterConfig;
using Vec = math::Vector3T<double>;

constexpr double kgf = 9.80665;

// A hooked grid, two cabinets, a pullback bar and a strap hung under the bar.
struct StrapStack
{
    // Builds the grid, bar and strap first so the fixture keeps handles to them, then adds them
    // with two cabinets in stacking order; the bar's "CS" joint faces down and the strap's "PB"
    // joint faces up so the strap can sit under the bar.
    StrapStack()
    {
        cluster = newCluster("Flown");
        grid = hookedTopGridModel().build();
        bar = pullbackBarModel().joint(JointSpec("CS", Below)).build();
        strap = strapModel().joint(JointSpec("PB", mechanical::Above)).build<hardware::CompressionStrapImpl>();
        EXPECT_TRUE(addAll(*cluster, { grid, lineArray(), lineArray(), bar, strap }));
    }
    // The reference form of dynamic_cast throws std::bad_cast if the cluster's configuration is
    // not a ClusterConfigFlown, so a wrong configuration fails the test loudly.
    mechanical::ClusterConfigFlown& flown() const
    {
        return dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
    }

    ClusterPtr cluster;
    ComponentPtr grid;
    ComponentPtr bar;
    ComponentPtr strap;
};

TEST(FlownLoads, PullbackAndStrapForcesOfAClusterHungFromTheGridAndTheBar)
{
    StrapStack stack;
    // Maps each component's uid to the names to activate: point "2" on the grid and "P" on the
    // bar, so the bar becomes the pullback point.
    model::LoudspeakerCluster::PickPointNames names{ { stack.grid->getUid(), { "2" } }, { stack.bar->getUid(), { "P" } } };
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(0.0), names));
    auto& flown = stack.flown();
    const auto point = flown.getPullbackPoint();
    ASSERT_TRUE(point.has_value());
    // The pullback point sits 0.3 back and 1.2 down from the cluster's reference, where the bar
    // hangs under the cabinets.
    EXPECT_TRUE(closeTo(point->x, -0.3));
    EXPECT_TRUE(closeTo(point->z, -1.2));
    const auto force = flown.getPullbackForce();
    ASSERT_TRUE(force.has_value());
    EXPECT_TRUE(closeTo(force->z, goldenRigging("pullback.force")));
    const auto forces = flown.getActivePickPointForces();
    ASSERT_TRUE(forces.has_value());
    // With the bar pulling back, the grid's "2" carries a different load than when it hangs the
    // stack alone.
    EXPECT_TRUE(closeTo(forces->at(stack.grid->getUid()).at("2").z, goldenRigging("load.two.with.pullback")));
    EXPECT_TRUE(closeTo(flown.getExpectedCompressionStrapForce(), goldenRigging("strap.force")));
}

// The grid's "2" and its lateral pair "4"/"4Negative" lie in one row (x 0, one height).
TEST(FlownLoads, ThreePointsOfOneRowCarryTheWeightWhateverOrderTheyAreAskedIn)
{
    // One map of name to vertical load per request order, compared at the end so the order of the
    // names cannot change the result.
    std::vector<std::map<std::string, double>> byOrder;
    for (const std::vector<std::string> asked : { std::vector<std::string>{ "4", "2" }, std::vector<std::string>{ "2", "4" } })
    {
        FlownStack stack;
        ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(0.0), stack.onGrid(asked)));
        const auto forces = stack.flown().getActivePickPointForces();
        // Streaming the first asked name labels which order failed.
        ASSERT_TRUE(forces.has_value()) << asked.front();
        std::map<std::string, double> loads;
        double sum = 0.0;
        // Sums the vertical components on the grid; asking for "4" also activates "4Negative", so
        // three loads come back.
        for (const auto& [name, force] : forces->at(stack.gridUid()))
        {
            loads[name] = force.z;
            sum += force.z;
        }
        // The cluster's weight times standard gravity gives the force that the summed z components
        // must equal.
        const double weight = stack.cluster->getWeight() * kgf;
        EXPECT_TRUE(closeTo(sum, weight)) << "asked " << asked.front() << " first";
        // The centre of gravity lies midway between the pair, over "2": three equal parts.
        for (const auto& [name, load] : loads)
            EXPECT_TRUE(closeTo(load, weight / 3)) << name << ", asked " << asked.front() << " first";
        // std::map compares by key and value, so the check after the loop needs both orders to
        // name the same points with equal loads.
        byOrder.push_back(loads);
    }
    EXPECT_EQ(byOrder.front(), byOrder.back());
}

// Hung from the lateral pair "4" in place of "2" (same x and height) with the bar's "P": the pair
// shares what "2" carried and the bar keeps its load.
TEST(FlownLoads, ALateralPairWithAPullbackPointSharesTheLoadOfOnePoint)
{
    // Each hanging gets its own StrapStack so the single point and the pair never share pick point
    // or orientation state.
    const auto hang = [](StrapStack& stack, const std::string& gridPoint) {
        model::LoudspeakerCluster::PickPointNames names{ { stack.grid->getUid(), { gridPoint } },
                                                         { stack.bar->getUid(), { "P" } } };
        EXPECT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(0.0), names));
        return stack.flown().getActivePickPointForces();
    };
    StrapStack middle;
    const auto single = hang(middle, "2");
    ASSERT_TRUE(single.has_value());
    StrapStack paired;
    const auto pair = hang(paired, "4");
    ASSERT_TRUE(pair.has_value()) << "the pair and the bar's point lie on one side-view line";
    const double onTwo = single->at(middle.grid->getUid()).at("2").z;
    const auto& onGrid = pair->at(paired.grid->getUid());
    // "4" and "4Negative" share the x and height of "2", so each takes exactly half of what "2"
    // carried.
    EXPECT_TRUE(closeTo(onGrid.at("4").z, onTwo / 2));
    EXPECT_TRUE(closeTo(onGrid.at("4Negative").z, onTwo / 2));
    EXPECT_TRUE(closeTo(pair->at(paired.bar->getUid()).at("P").z, single->at(middle.bar->getUid()).at("P").z));
    // Moving from one point to a pair must not change the safety level nor add a cannot-compute
    // warning.
    const auto safety = paired.cluster->evaluateSafety();
    EXPECT_EQ(safety.level, middle.cluster->evaluateSafety().level);
    EXPECT_EQ(std::count(safety.warnings.begin(), safety.warnings.end(), ClusterConfig::cannotCompute), 0);
}

// The grid's "3" and the bar's "P" share their x: while the stack hangs level, one lies straight
// above the other, and no load can be shared between them. Pitched, they share it by the lever
// rule.
TEST(FlownLoads, PointsOnOneVerticalLineCarryNoLoadsAndCannotBeJudged)
{
    // 0.0 hangs level with "3" straight above "P"; 0.2 tilts the stack so the two points are no
    // longer on one vertical.
    for (const double pitch : { 0.0, 0.2 })
    {
        const auto cluster = newCluster("Flown");
        const auto grid = topGrid();
        const auto bar = pullbackBar();
        ASSERT_TRUE(addAll(*cluster, { grid, lineArray(), lineArray(), bar }));
        ASSERT_TRUE(cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(pitch),
                                          { { grid->getUid(), { "3" } }, { bar->getUid(), { "P" } } }));
        auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
        const auto forces = flown.getActivePickPointForces();
        const auto safety = cluster->evaluateSafety();
        // True when evaluateSafety reported no cannot-compute warning, i.e. the loads could be
        // judged.
        const bool judged = std::count(safety.warnings.begin(), safety.warnings.end(), ClusterConfig::cannotCompute) == 0;
        if (pitch == 0.0)
        {
            EXPECT_FALSE(forces.has_value());
            EXPECT_FALSE(flown.getPullbackForce().has_value());
            // Level 2 together with the cannot-compute warning is what an unresolvable pair of
            // points yields.
            EXPECT_EQ(safety.level, 2);
            EXPECT_FALSE(judged);
            // The pitched checks below do not apply to the level case.
            continue;
        }
        ASSERT_TRUE(forces.has_value()) << "pitched";
        // The outer map is keyed by component uid: one entry for the grid and one for the bar.
        EXPECT_EQ(forces->size(), 2u);
        EXPECT_TRUE(flown.getPullbackForce().has_value());
        EXPECT_TRUE(judged);
    }
}

TEST(FlownLoads, StrapWithoutHookOrPullbackExpectsOnlyItsAdder)
{
    FlownStack plain;
    // A stack with no strap expects exactly zero strap force.
    EXPECT_EQ(plain.flown().getExpectedCompressionStrapForce(), 0.0) << "no strap";
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { hookedTopGridModel().build(), lineArray(), strap() }));
    auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
    // With a hook but no pullback bar, the strap's expected force is only its fixed adder of 10 kg
    // under standard gravity.
    EXPECT_TRUE(closeTo(flown.getExpectedCompressionStrapForce(), 10 * kgf)) << "no pullback point";
}

TEST(FlownLoads, PullbackBarOnTopHasNoPoint)
{
    const auto cluster = newCluster("Flown");
    // A cluster holding only a bar, with nothing above it, gives neither a pullback point nor a
    // pullback force.
    ASSERT_TRUE(cluster->addComponent(pullbackBar()));
    auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
    EXPECT_FALSE(flown.getPullbackPoint().has_value());
    EXPECT_FALSE(flown.getPullbackForce().has_value());
}

TEST(FlownLoads, NoLoadsWithoutActivePointsOrOffOneSideViewLine)
{
    // The extra point "Up" at height 0.5 lies off the line of the grid's other points.
    FlownStack stack(2, topGridModel().pickPoint("Up", { 0.6, 0, 0.5 }, 100).build());
    // No point is active yet, so no loads are given.
    EXPECT_FALSE(stack.flown().getActivePickPointForces().has_value());
    // "Up" is off the side-view line of "1" and "3", so even with three active points no loads
    // come back.
    ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1", "3", "Up" }));
    EXPECT_FALSE(stack.flown().getActivePickPointForces().has_value());
}

TEST(FlownLoads, ThreeRowsOfPickPointsOnOneLineGiveNoLoads)
{
    FlownStack stack;
    // Three points in a row on one line give no loads, unlike a lateral pair in one row.
    ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1", "2", "3" }));
    EXPECT_FALSE(stack.flown().getActivePickPointForces().has_value());
}

// A strap whose grid has no hook point: its centre of gravity, and so the cluster's, is not a
// number.
TEST(FlownLoads, CentreOfGravityThatCannotBeComputedIsUnsafeCarriesNoLoadAndSetsNoAngle)
{
    const auto cluster = newCluster("Flown");
    const auto grid = topGrid();
    ASSERT_TRUE(addAll(*cluster, { grid, lineArray(), strap() }));
    auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
    // The strap's grid has no hook, so the cluster's centre of gravity height is NaN before any
    // hanging.
    ASSERT_TRUE(std::isnan(cluster->getClusterCenterOfGravity().z));

    cluster->setOrientation(Orientation(0.1, 0.0, 0.0));
    // The false argument activates "1" without rehanging; the roll set just before must survive.
    ASSERT_TRUE(cluster->setPickPointsActive({ { grid->getUid(), { "1" } } }, false));
    EXPECT_EQ(cluster->getOrientation().roll, 0.1) << "the roll is kept";

    const auto safety = cluster->evaluateSafety();
    EXPECT_EQ(safety.level, 2);
    // Cannot-compute is the only warning, so no other check fires on the NaN centre.
    EXPECT_EQ(safety.warnings, std::vector<uint64_t>{ ClusterConfig::cannotCompute });
    EXPECT_FALSE(flown.getActivePickPointForces().has_value());
    // The strap still expects its fixed adder even though no load can be computed.
    EXPECT_TRUE(closeTo(flown.getExpectedCompressionStrapForce(), 10 * kgf));

    // Hanging by a point needs the centre of gravity, so the request is refused and no NaN pitch
    // or roll is written into the orientation.
    EXPECT_FALSE(cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, { { grid->getUid(), { "1" } } }));
    EXPECT_TRUE(std::isfinite(cluster->getOrientation().pitch));
    EXPECT_TRUE(std::isfinite(cluster->getOrientation().roll));
}

} // namespace
} // namespace velmora::testing
