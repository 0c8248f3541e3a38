// Safety levels and warnings of the default, flown and ground configurations, and their speaker
// limits.

#include "RiggingFixture.h"

#include "cluster/mechanical/ClusterConfigGround.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/options/OptionTreeFromXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;
using Vec = math::Vector3T<double>;
using Warnings = std::vector<uint64_t>;

struct Expected
{
    int32_t level;
    Warnings warnings;
};

void expectSafety(model::LoudspeakerClusterImpl& cluster, const Expected& expected, const char* what)
{
    const auto safety = cluster.evaluateSafety();
    EXPECT_EQ(safety.level, expected.level) << what;
    EXPECT_EQ(safety.warnings, expected.warnings) << what;
    EXPECT_EQ(cluster.isItSafe(), expected.level == 0) << what;
}

TEST(Safety, EmptyClustersOfEachConfiguration)
{
    const auto defaults = newCluster("Default");
    expectSafety(*defaults, { 0, { ClusterConfig::defaultConfiguration } }, "default");
    expectSafety(*defaults, { 0, { ClusterConfig::defaultConfiguration } }, "default, twice");
    expectSafety(*newCluster("Flown"), { 2, { ClusterConfig::noGrid } }, "flown");
    expectSafety(*newCluster("Ground"), { 0, {} }, "ground");
    const auto pointSource = newCluster("Flown");
    pointSource->setIsPointSource(true);
    expectSafety(*pointSource, { 0, {} }, "point source");
}

TEST(Safety, FlownStackWithoutActivePickPointsCannotBeComputed)
{
    FlownStack stack;
    expectSafety(*stack.cluster, { 2, { ClusterConfig::cannotCompute } }, "unhung");
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "2" })));
    expectSafety(*stack.cluster, { 0, {} }, "hung from 2");
    EXPECT_EQ(stack.cluster->getMaxSpeakerCount(), 3);
}

TEST(Safety, ActivePickPointsWhoseLoadsCannotBeComputedCannotBeComputed)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> active;
    };
    const Case cases[] = {
        { "three rows on one side-view line", { "1", "2", "3" } },
        { "three points off one side-view line", { "1", "3", "Up" } },
    };
    for (const auto& c : cases)
    {
        FlownStack stack(2, topGridModel().pickPoint("Up", { 0.6, 0, 0.5 }, 100).build());
        ASSERT_TRUE(stack.grid->setPickpointsToActive(c.active)) << c.what;
        ASSERT_FALSE(stack.flown().getActivePickPointForces().has_value()) << c.what;
        expectSafety(*stack.cluster, { 2, { ClusterConfig::cannotCompute } }, c.what);
    }
}

TEST(Safety, AThirdCabinetExceedsTheModelsCountAndOnThePointWithAnOverrideTheGridsLimit)
{
    FlownStack onTwo(3);
    ASSERT_TRUE(onTwo.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, onTwo.onGrid({ "2" })));
    expectSafety(*onTwo.cluster, { 1, { ClusterConfig::maxUniqueExceeded } }, "three cabinets on 2");

    FlownStack onThree(3);
    ASSERT_TRUE(onThree.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, onThree.onGrid({ "3" })));
    EXPECT_EQ(onThree.cluster->getMaxSpeakerCount(), 2);
    expectSafety(*onThree.cluster, { 2, { ClusterConfig::tooManyBoxes, ClusterConfig::maxUniqueExceeded } },
                 "three cabinets on 3");
}

TEST(Safety, TotalSplayAtTheGridsCoverageIsTooMuch)
{
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGrid10Model().build(), lineArray() }));
    expectSafety(*cluster, { 2, { ClusterConfig::totalSplayExceeded } }, "10 degrees under a 10 degree grid");
}

TEST(Safety, GroundLimitIsTheWedgesStack)
{
    const auto cluster = newCluster("Ground");
    ASSERT_TRUE(cluster->addComponent(wedge()));
    EXPECT_EQ(cluster->getMaxSpeakerCount(), 2);
}

TEST(Safety, GroundLimitOfAnActiveAssemblyOptionWins)
{
    auto cabinet = ComponentBuilder(hardware::ComponentType::sub, "Sub").weight(20).box({ -0.3, -0.3, 0 }, { 0.3, 0.3, 1 }).build();
    ASSERT_TRUE(installOptions(*cabinet, R"(<Options><OptionGroup name="cluster">
        <OptionGroup name="assemblyorientation" datatype="assemblyorientation" default="groundrow">
          <Option name="groundrow"><MaxSpeakerCountOverride>3</MaxSpeakerCountOverride></Option>
        </OptionGroup></OptionGroup></Options>)"));
    // Standing alone, the cabinet is also the stack's bottom component, whose own MaxStack is 1.
    const auto cluster = newCluster("Ground");
    ASSERT_TRUE(cluster->addComponent(cabinet));
    EXPECT_EQ(cluster->getMaxSpeakerCount(), 3);
}

// A one-component ground stack whose centre of gravity tips forward at 0.5 rad; its other limits
// are 0, so only the forward one can raise a finding.
ClusterPtr tippingStack(double forwardLimit)
{
    mechanical::GroundstackInfo limits;
    limits.maxTipAngleForward = forwardLimit;
    limits.maxTipAngleBackward = limits.maxTipAngleLeft = limits.maxTipAngleRight = 0.0;
    const auto block = ComponentBuilder(hardware::ComponentType::groundstackwedge, "Block")
                           .weight(10)
                           .centerOfGravity({ -std::tan(0.5), 0, 1 })
                           .groundstackInfo(limits)
                           .build();
    auto cluster = newCluster("Ground");
    EXPECT_TRUE(cluster->addComponent(block));
    return cluster;
}

TEST(Safety, GroundTipLimitsCloseToTheTipAngleAreALesserFinding)
{
    expectSafety(*tippingStack(0.46), { 1, {} }, "limit above 90 % of the tip angle");
    expectSafety(*tippingStack(0.44), { 0, {} }, "limit below 90 %");
    expectSafety(*tippingStack(0.51), { 2, { ClusterConfig::tipForward } }, "limit above the tip angle");
}

TEST(Safety, GroundStackWithItsCentreStraightAboveTipsEveryWay)
{
    const auto cluster = newCluster("Ground");
    ASSERT_TRUE(addAll(*cluster, { wedge(), lineArray() }));
    expectSafety(*cluster,
                 { 2,
                   { ClusterConfig::tipForward, ClusterConfig::tipBackward, ClusterConfig::tipLeft,
                     ClusterConfig::tipRight } },
                 "centre at x = 0, no feet");
}

TEST(Safety, StateTagOnlyWhenTheLevelChanges)
{
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "2" })));
    ASSERT_TRUE(stack.cluster->isItSafe());
    ChangeRecorder recorder;
    stack.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_STATE), 0u) << "a pass at the same level";
    ASSERT_TRUE(stack.cluster->addComponent(lineArray()));
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_STATE), 1u) << "level 0 to 1";
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_STATE), 1u) << "still level 1";
    stack.cluster->RemoveListener(&recorder);
}

TEST(Safety, CentreOfGravityBeyondTheSuspensionByMoreThanAMicrometre)
{
    struct Case
    {
        double shift;
        Warnings warnings;
    };
    // The grid's one point hangs the cluster level; its x is moved off the centre of gravity.
    const std::vector<Case> cases = {
        { 0.0, {} },
        { 5e-7, {} },
        { 2e-6, { ClusterConfig::cogXBelowMin } },
        { -2e-6, { ClusterConfig::cogXAboveMax } },
    };
    for (const auto& c : cases)
    {
        FlownStack stack(2, topGridModel().pickPoint("P", { c.shift, 0, 0.1 }, 1000).build());
        ASSERT_TRUE(stack.grid->setPickpointsToActive({ "P" }));
        expectSafety(*stack.cluster, { c.warnings.empty() ? 0 : 2, c.warnings }, "shift");
    }
    FlownStack high(2, topGridModel().pickPoint("Low", { 0, 0, -5 }, 1000).build());
    ASSERT_TRUE(high.grid->setPickpointsToActive({ "Low" }));
    expectSafety(*high.cluster, { 2, { ClusterConfig::cogZAboveMax } }, "centre above the point");
}

// The grid's lateral pair (a point and the mirror the grid adds) and one point on its centre plane,
// under a stack whose cabinets weigh to one side: the box of the three holds the centre of gravity
// while their triangle may not. The slanted edge from the centre-plane point to one of the pair
// runs square to the unit vector n, which points into the triangle, at the signed distance beyond
// from the centre of gravity (positive: outside). Only pulling chains can hold the stack, so
// outside their triangle it is unsafe, the warning naming the larger component of the way from the
// triangle to the centre of gravity (here -n).
TEST(Safety, CentreOfGravityInsideTheBoxOfThreePointsButOutsideTheirTriangle)
{
    struct Case
    {
        const char* what;
        double cabinetCogY; // m: the stack's centre of gravity lies to that side
        double nx, ny;
        double pairX; // m
        double beyond;
        Expected expected;
    };
    const std::vector<Case> cases = {
        { "beyond the upper edge, pair ahead", 0.1, 0.6, -0.8, 0.3, 2e-6, { 2, { ClusterConfig::cogYAboveMax } } },
        { "beyond the lower edge, pair behind", -0.1, -0.6, 0.8, -0.3, 2e-6, { 2, { ClusterConfig::cogYBelowMin } } },
        { "behind the steep upper edge, pair ahead", 0.1, 0.8, -0.6, 0.3, 2e-6,
          { 2, { ClusterConfig::cogXBelowMin } } },
        { "ahead of the steep upper edge, pair behind", 0.1, -0.8, -0.6, -0.3, 1e-2,
          { 2, { ClusterConfig::cogXAboveMax } } },
        { "within a micrometre of the edge", 0.1, 0.6, -0.8, 0.3, 5e-7, { 0, {} } },
        { "on the edge", -0.1, -0.6, 0.8, -0.3, 0.0, { 0, {} } },
        { "inside the triangle", 0.1, 0.8, -0.6, 0.3, -0.03, { 0, {} } },
    };
    for (const auto& c : cases)
    {
        const auto cabinet = [&c]() -> ComponentPtr {
            auto built =
                lineArrayModel().centerOfGravity({ 0, c.cabinetCogY, -0.2 }).build<hardware::LoudspeakerImpl>();
            built->setVerticalCoverageAngle(degrees(10));
            return built;
        };
        // The pick points do not move the centre of gravity: a stack without them gives it.
        Vec cog;
        {
            const auto plain = newCluster("Flown");
            ASSERT_TRUE(addAll(*plain, { topGrid(), cabinet(), cabinet() })) << c.what;
            cog = plain->getClusterCenterOfGravity();
        }
        // On the edge's line n . (p - cog) = beyond: the centre-plane point at y = 0, the pair's
        // point on the centre of gravity's side at x = pairX.
        const double singleX = cog.x + (c.beyond - c.ny * (0.0 - cog.y)) / c.nx;
        const double pairY = std::fabs(cog.y + (c.beyond - c.nx * (c.pairX - cog.x)) / c.ny);
        const auto grid = topGridModel()
                              .pickPoint("Pair", { c.pairX, pairY, 0.1 }, 1000)
                              .pickPoint("Single", { singleX, 0, 0.1 }, 1000)
                              .build();
        const auto cluster = newCluster("Flown");
        ASSERT_TRUE(addAll(*cluster, { grid, cabinet(), cabinet() })) << c.what;
        ASSERT_TRUE(grid->setPickpointsToActive({ "Pair", "Single" })) << c.what;
        ASSERT_EQ(grid->getActivePickPoints().size(), 3u) << c.what << ": the pair's mirror";
        ASSERT_EQ(cluster->getClusterCenterOfGravity(), cog) << c.what;
        // The box of the three holds the centre of gravity; the far corner of the pair lies inside
        // the edge.
        ASSERT_LT(std::min(c.pairX, singleX), cog.x) << c.what;
        ASSERT_LT(cog.x, std::max(c.pairX, singleX)) << c.what;
        ASSERT_LT(std::fabs(cog.y), pairY) << c.what;
        const double farY = cog.y > 0.0 ? -pairY : pairY;
        ASSERT_GT(c.nx * (c.pairX - cog.x) + c.ny * (farY - cog.y), c.beyond) << c.what;
        auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster->getConfigPtr());
        ASSERT_TRUE(flown.getActivePickPointForces().has_value()) << c.what << ": two rows have loads";
        expectSafety(*cluster, c.expected, c.what);
    }
}

// Two points at different heights, rolled: their line runs skew to the axes in plan, and the
// centre of gravity, inside their box, lies beside it (the roll swings the low point and the
// centre of gravity sideways by different amounts). Level across it lies on their line.
TEST(Safety, CentreOfGravityBesideTheLineOfTwoRolledPoints)
{
    struct Case
    {
        const char* what;
        double roll;
        Expected expected;
    };
    const std::vector<Case> cases = {
        { "rolled one way", 0.2, { 2, { ClusterConfig::cogYAboveMax } } },
        { "rolled the other way", -0.2, { 2, { ClusterConfig::cogYBelowMin } } },
        { "level across", 0.0, { 0, {} } },
    };
    for (const auto& c : cases)
    {
        FlownStack stack(2, topGridModel().pickPoint("Low", { -0.3, 0, -1.0 }, 1000).build());
        ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1", "Low" })) << c.what;
        stack.cluster->setOrientation(Orientation(c.roll, 0.0, 0.0));
        // In plan: the box of the two turned points holds the centre of gravity.
        const auto rollPitch = stack.cluster->getRollPitch();
        const Vec p = rollPitch.transformPoint(Vec(0.3, 0, 0.1));
        const Vec q = rollPitch.transformPoint(Vec(-0.3, 0, -1.0));
        const Vec cog = stack.cluster->getClusterCenterOfGravity();
        ASSERT_TRUE(std::min(p.x, q.x) < cog.x && cog.x < std::max(p.x, q.x)) << c.what;
        ASSERT_TRUE(std::min(p.y, q.y) <= cog.y && cog.y <= std::max(p.y, q.y)) << c.what;
        const double beside = hangcheck::offVerticalPlane(cog, p, q);
        EXPECT_EQ(beside > 1e-3, c.roll != 0.0) << c.what << ": " << beside << " m beside the line";
        expectSafety(*stack.cluster, c.expected, c.what);
    }
}

TEST(Safety, PitchBeyondTheGridsLimitsStopsTheChecks)
{
    FlownStack stack;
    stack.cluster->setOrientation(Orientation(0.0, -2.6, 0.0));
    expectSafety(*stack.cluster, { 2, { ClusterConfig::pitchOutOfLimits } }, "first module at -2.6 rad");
}

TEST(Safety, BoxCountOfAConfigurationWithoutALimitNeverFails)
{
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(cluster->addComponent(lineArray()));
    EXPECT_EQ(cluster->getMaxSpeakerCount(), -1) << "no grid";
    EXPECT_EQ(cluster->getConfigPtr()->test_BoxCountCheck(), 0);
}

} // namespace
} // namespace velmora::testing
