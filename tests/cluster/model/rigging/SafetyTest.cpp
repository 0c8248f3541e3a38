// Safety levels and warnings of the default, flown and ground configurations, and their speaker
// limits.

#include "RiggingFixture.h"

#include "cluster/mechanical/ClusterConfigGround.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/options/OptionTreeFromXml.h"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;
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
