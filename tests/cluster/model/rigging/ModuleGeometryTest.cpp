// Connection and corner points, module angles and centres of gravity of the configurations.

#include "RiggingFixture.h"

#include "cluster/mechanical/ClusterConfigGround.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::testing {
namespace {

using mechanical::Above;
using mechanical::Below;
using mechanical::ClusterConfig;
using Mask = ClusterConfig::PointBitmask;
using Vec = math::Vector3T<double>;

constexpr double pi = 3.141592653589793;

Mask mask(uint32_t bits)
{
    return static_cast<Mask>(bits);
}

// One module alone in a flown cluster, with the given upper points.
struct OneModule
{
    explicit OneModule(ComponentBuilder builder) : cluster(newCluster("Flown")), module(builder.build())
    {
        EXPECT_TRUE(cluster->addComponent(module));
    }
    ClusterConfig& config() const { return *cluster->getConfigPtr(); }

    ClusterPtr cluster;
    ComponentPtr module;
};

ComponentBuilder withUpperPoints(std::vector<std::pair<std::string, Vec>> points)
{
    ComponentBuilder builder(hardware::ComponentType::topgrid, "M");
    builder.weight(10).box({ -0.6, -0.6, -0.5 }, { 0.6, 0.6, 0 });
    for (const auto& [name, at] : points)
        builder.connectionPoint(Above, name, at, 100);
    return builder;
}

TEST(ModuleGeometry, MasksNeedOneSideOneEndAndAtMostOneLateralBit)
{
    FlownStack stack;
    const auto& config = *stack.cluster->getConfigPtr();
    using C = ClusterConfig;
    EXPECT_TRUE(config.isValidConnectionPoint(mask(C::upper | C::front)));
    EXPECT_TRUE(config.isValidConnectionPoint(mask(C::lower | C::rear | C::left)));
    EXPECT_TRUE(config.isValidConnectionPoint(mask(C::upper | C::rear | C::center)));
    EXPECT_FALSE(config.isValidConnectionPoint(mask(C::upper | C::lower | C::front)));
    EXPECT_FALSE(config.isValidConnectionPoint(mask(C::upper)));
    EXPECT_FALSE(config.isValidConnectionPoint(mask(C::upper | C::front | C::left | C::right)));
    EXPECT_FALSE(config.isValidCornerPoint(mask(C::upper | C::front | C::center)));
    EXPECT_TRUE(config.isValidCornerPoint(mask(C::lower | C::front | C::right)));
    int connections = 0;
    int corners = 0;
    for (uint32_t bits = 0; bits < 0x80; ++bits)
    {
        connections += config.isValidConnectionPoint(mask(bits)) ? 1 : 0;
        corners += config.isValidCornerPoint(mask(bits)) ? 1 : 0;
    }
    EXPECT_EQ(connections, 16);
    EXPECT_EQ(corners, 12);
    EXPECT_FALSE(config.getConnectionPoint(1, mask(C::upper), true).has_value());
    EXPECT_EQ(config.getCornerPoint(1, mask(C::upper | C::front | C::center)), Vec());
}

TEST(ModuleGeometry, MajorAndMinorPointsOfAnUpperSideWithTwoFrontPoints)
{
    OneModule one(withUpperPoints({ { "a", { 0.1, -0.2, 0 } }, { "b", { 0.1, 0.2, 0 } }, { "c", { -0.5, 0, 0 } } }));
    auto& config = one.config();
    {
        StderrCapture err;
        EXPECT_FALSE(config.getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::front), true).has_value());
        EXPECT_EQ(err.text(), "Ambiguous upper front connection point for M. Candidates: \ta\n\tb\n");
    }
    const auto right = config.getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::front | ClusterConfig::right), true);
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->name, "b");
    EXPECT_EQ(right->location.y, 0.2);
    const auto left = config.getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::front | ClusterConfig::left), true);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->name, "a");
    const auto rear = config.getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::rear), true);
    ASSERT_TRUE(rear.has_value());
    EXPECT_EQ(rear->location.x, -0.5);
    {
        StderrCapture err;
        EXPECT_FALSE(config.getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::front | ClusterConfig::center), true)
                         .has_value());
        EXPECT_EQ(err.text(), "Even number of upper front Major connection points. Cannot have a center point. Major "
                              "Points:\n\ta(0.1, -0.2, 0\n\tb(0.1, 0.2, 0\n");
    }
}

TEST(ModuleGeometry, MinorPointDiagnosticsKeepTheirIrregularForms)
{
    OneModule one(withUpperPoints({ { "f1", { 0.1, 0.2, 0 } },
                                    { "f2", { 0.1, 0.2, 0.05 } },
                                    { "r1", { -0.5, -0.1, 0 } },
                                    { "r2", { -0.5, -0.1, 0.1 } } }));
    auto& config = one.config();
    const auto text = [&config](uint32_t bits) {
        StderrCapture err;
        EXPECT_FALSE(config.getConnectionPoint(0, mask(bits), true).has_value());
        return err.text();
    };
    using C = ClusterConfig;
    EXPECT_EQ(text(C::upper | C::front | C::right),
              "Ambiguous upper front right connection point for M. Candidates: \n\tf1(0.1, 0.2, 0\n\tf2(0.1, 0.2, 0.05\n");
    EXPECT_EQ(text(C::upper | C::rear | C::left),
              "Ambiguous upper rear left connection point for M. Candidates:\n \tr1(-0.5, -0.1, 0\n\tr2(-0.5, -0.1, 0.1\n");
    EXPECT_EQ(text(C::upper | C::rear | C::center),
              "Even number of upper rear Major connection points. Cannot have a center point. Major Points: "
              "\n\tr1(-0.5, -0.1, 0\n\tr2(-0.5, -0.1, 0.1\n");
}

TEST(ModuleGeometry, CentrePointIsTheMedianByLateralOffset)
{
    using C = ClusterConfig;
    const auto centre = mask(C::upper | C::front | C::center);
    OneModule three(withUpperPoints({ { "a", { 0.1, 1, 0 } }, { "b", { 0.1, -1, 0 } }, { "c", { 0.1, 0, 0 } } }));
    const auto middle = three.config().getConnectionPoint(0, centre, true);
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(middle->name, "c");
    OneModule single(withUpperPoints({ { "only", { 0.1, 0.3, 0 } } }));
    ASSERT_TRUE(single.config().getConnectionPoint(0, centre, true).has_value());
    OneModule twins(withUpperPoints({ { "a", { 0.1, -1, 0 } }, { "b", { 0.1, 0, 0 } }, { "c", { 0.1, 0, 0.2 } } }));
    StderrCapture err;
    EXPECT_FALSE(twins.config().getConnectionPoint(0, centre, true).has_value());
    EXPECT_EQ(err.text(), "Ambiguous upper front center connection point for M. Candidates: \n\tb(0.1, 0, 0\n\tc(0.1, 0, 0.2\n");
}

TEST(ModuleGeometry, FrontIsTheGreatestXWhateverItsSignOnBothConfigurations)
{
    for (const char* configuration : { "Flown", "Ground" })
    {
        const auto cluster = newCluster(configuration);
        ASSERT_TRUE(cluster->addComponent(withUpperPoints({ { "a", { -0.2, 0, 0 } }, { "b", { -0.4, 0, 0 } } }).build()));
        const auto front = cluster->getConfigPtr()->getConnectionPoint(0, mask(ClusterConfig::upper | ClusterConfig::front), true);
        ASSERT_TRUE(front.has_value()) << configuration;
        EXPECT_EQ(front->name, "a") << configuration;
    }
}

TEST(ModuleGeometry, ByMaskAndByNameAgreeWithoutRollOrPitch)
{
    FlownStack stack;
    auto& config = *stack.cluster->getConfigPtr();
    const auto byMask = config.getConnectionPoint(2, mask(ClusterConfig::upper | ClusterConfig::front), true);
    const auto byName = config.getMajorConnectionPoint(2, std::string_view("UpperFront"), true);
    ASSERT_TRUE(byMask.has_value());
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byMask->location, *byName);
    EXPECT_EQ(*byName, (Vec{ 0.3, 0, -1.0 }));
}

TEST(ModuleGeometry, MinorCornerShiftsLaterallyByHalfTheDepthOrGivesTheOrigin)
{
    FlownStack stack;
    auto& config = *stack.cluster->getConfigPtr();
    // Connection-point depth 0: half the cabinet's depth (0.6) to the right of its corner.
    const auto corner = config.getCornerPoint(1, mask(ClusterConfig::upper | ClusterConfig::front | ClusterConfig::right));
    EXPECT_TRUE(closeTo(corner.x, 0.3));
    EXPECT_TRUE(closeTo(corner.y, 0.3));
    EXPECT_TRUE(closeTo(corner.z, -0.5));
    // The grid has no corners: its origin.
    EXPECT_EQ(config.getCornerPoint(0, mask(ClusterConfig::lower | ClusterConfig::rear | ClusterConfig::left)), Vec());
    EXPECT_EQ(config.getCornerPoint(1, mask(ClusterConfig::lower | ClusterConfig::rear)), (Vec{ -0.3, 0, -1.0 }));
}

TEST(ModuleGeometry, RearLinkAngle)
{
    FlownStack plain;
    EXPECT_EQ(plain.cluster->getConfigPtr()->getModuleRearLinkAngle(0), 0.0);
    // The cabinet's upper rear point lies straight below the grid's lower rear point.
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGridModel().connectionPoint(Below, "LR", { -0.3, 0, 0 }, 100).build(),
                                    lineArrayModel().connectionPoint(Above, "UR", { -0.3, 0, 0 }, 100).build<hardware::LoudspeakerImpl>() }));
    EXPECT_TRUE(closeTo(cluster->getConfigPtr()->getModuleRearLinkAngle(1), -pi / 2));
}

TEST(ModuleGeometry, FlownCentreAngleOfATurnedOverModuleIsReadFromTheOtherSide)
{
    FlownStack stack(0);
    stack.grid->setOrientation(Orientation(pi, 0.3, pi));
    EXPECT_TRUE(closeTo(stack.cluster->getConfigPtr()->getModuleCenterAngle(0), pi - 0.3));
    EXPECT_EQ(stack.cluster->getConfigPtr()->getModuleCenterAngle(5), 0.0) << "no module there";
}

TEST(ModuleGeometry, GroundCentreAngleSubtractsTheLoudspeakersSplays)
{
    const auto cluster = newCluster("Ground");
    const auto la1 = lineArray();
    const auto la2 = lineArray();
    ASSERT_TRUE(addAll(*cluster, { wedge(), la1, la2 }));
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    {
        std::lock_guard<const Lock> guard(cluster->getClusterLock());
        ASSERT_TRUE(la2->setSplayAngle(degrees(5)));
    }
    cluster->setOrientation(Orientation(0.0, 0.1, 0.0));
    const auto& config = *cluster->getConfigPtr();
    EXPECT_EQ(config.getModuleCenterAngle(0), 0.1);
    EXPECT_EQ(config.getModuleCenterAngle(1), 0.1) << "no splay on the first cabinet";
    EXPECT_TRUE(closeTo(config.getModuleCenterAngle(2), 0.1 - degrees(5)));
    EXPECT_TRUE(closeTo(config.getModuleCenterAngle(~std::size_t{ 0 }), 0.1 - degrees(5))) << "stops at the last";
}

TEST(ModuleGeometry, RunningCentresOfGravity)
{
    const auto empty = newCluster("Flown");
    EXPECT_EQ(empty->getConfigPtr()->getRunningCenterOfGravity(0, false), Vec());
    const auto weightless = newCluster("Flown");
    ASSERT_TRUE(weightless->addComponent(topGridModel().weight(0).centerOfGravity({ 1, 1, 1 }).build()));
    EXPECT_EQ(weightless->getConfigPtr()->getRunningCenterOfGravity(0, false), Vec());
    FlownStack stack;
    auto& flown = stack.flown();
    EXPECT_EQ(flown.getClusterCenterOfGravity(true), flown.getRunningCenterOfGravity(2, true));
    // The reverse running centre of the two cabinets: their mean, in the stack frame.
    EXPECT_TRUE(closeTo(flown.getReverseRunningCenterOfGravity(1).z, -0.95));
    EXPECT_EQ(flown.getReverseRunningCenterOfGravity(3), Vec());
}

// A grid whose hook point lies 0.4 below the cabinet's strap anchor (-0.3, 0, -1.0), and a strap
// of the given centre-of-gravity length under the cabinet.
ClusterPtr strapStack(double cogLength)
{
    auto cluster = newCluster("Flown");
    EXPECT_TRUE(addAll(*cluster, { topGridModel().connectionPoint(Above, "HookPoint", { -0.3, 0, -0.6 }, 100).build(),
                                   lineArray(),
                                   strapModel().strapInfo(cogLength, 500, 0.5, 10).build<hardware::CompressionStrapImpl>() }));
    return cluster;
}

TEST(ModuleGeometry, StrapCentreOfGravityLiesBetweenItsAnchorAndTheHook)
{
    const auto midpoint = strapStack(1.0)->getConfigPtr()->getModuleCenterOfGravity(2);
    EXPECT_TRUE(closeTo(midpoint.x, -0.3));
    EXPECT_TRUE(closeTo(midpoint.z, -0.8));
    const auto near = strapStack(0.1)->getConfigPtr()->getModuleCenterOfGravity(2);
    EXPECT_TRUE(closeTo(near.z, -0.9));
}

TEST(ModuleGeometry, PointsByNameStayInTheComponentsFrame)
{
    FlownStack stack;
    auto& config = *stack.cluster->getConfigPtr();
    const auto point = config.getConnectionPointByName(2, "UpperFront", nullptr);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->location, (Vec{ 0.3, 0, 0 }));
    bool withOverrides = true;
    EXPECT_FALSE(config.getConnectionPointByName(2, "Nowhere", &withOverrides).has_value());
    EXPECT_TRUE(withOverrides) << "left unchanged";
}

TEST(ModuleGeometry, DefaultConfigurationHasNoMajorPoints)
{
    const auto cluster = newCluster("Default");
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray() }));
    auto& config = *cluster->getConfigPtr();
    EXPECT_FALSE(config.getConnectionPoint(1, mask(ClusterConfig::upper | ClusterConfig::front), true).has_value());
    EXPECT_EQ(config.getCornerPoint(1, mask(ClusterConfig::lower | ClusterConfig::rear)), Vec());
    EXPECT_TRUE(config.updateConfig(ClusterConfig::setPickpoints, std::nullopt, {}));
    EXPECT_TRUE(config.refreshConfig());
}

} // namespace
} // namespace velmora::testing
