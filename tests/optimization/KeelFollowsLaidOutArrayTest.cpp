// The cabinet keels of an array that the cluster model laid out (grid and cabinets joined through
// their connection offsets, as a client builds it) lie on the cabinets' real front corners.

#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/Placement.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/ArrayKeel.h"
#include "optimization/SpeakerKeel.h"
#include "tests/hardware/model/builder/ClusterModels.h"
#include "tests/optimization/AutoSplayArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

// The two grids with cabinets that a client hangs: the generated auto-splay set (each cabinet hung
// by its joint's location) and the test builder's models (each hung through its connection
// option's offset, which the layout puts into the cabinet's base matrix).
enum class Hardware
{
    generated,
    built
};

struct LaidOutCase
{
    const char* name;
    Hardware hardware;
    std::vector<std::string> splays; // the splay name of every joint, top joint first
};

std::shared_ptr<hardware::HardwareComponent> gridOf(Hardware kind)
{
    if (kind == Hardware::built)
        return ::velmora::testing::topGrid();
    return hardware::HardwareComponentFactory::instance().getHardwareComponent("Auto-Grid", true);
}

std::shared_ptr<hardware::HardwareComponent> cabinetOf(Hardware kind)
{
    if (kind == Hardware::built)
        return ::velmora::testing::lineArray();
    return hardware::HardwareComponentFactory::instance().getLoudspeaker(::velmora::testing::autoSplayCabinet, true);
}

class KeelFollowsLaidOutArray : public ::testing::TestWithParam<LaidOutCase>
{
};

// A corner of the cabinet in the cluster frame, through the cabinet's transform.
PointXZ cornerInCluster(const hardware::LoudspeakerImpl& cabinet, const std::string& name)
{
    const auto corners = cabinet.getCornerPoints();
    const auto found = corners.find(name);
    EXPECT_NE(found, corners.end()) << name;
    const math::Vector3T<double> local = found == corners.end() ? math::Vector3T<double>() : found->second.location;
    const math::Vector3T<double> placed = cabinet.getTransform().transformPoint(local);
    return { placed.x, placed.z };
}

TEST_P(KeelFollowsLaidOutArray, CabinetKeelsLieOnTheCabinetsFrontCorners)
{
    ASSERT_TRUE(::velmora::testing::loadAutoSplayFiles());
    const auto cluster = std::static_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    ASSERT_TRUE(cluster->setConfigurationName("Flown"));
    ASSERT_TRUE(cluster->addComponent(gridOf(GetParam().hardware)));
    const std::vector<std::string>& splays = GetParam().splays;
    for (std::size_t i = 0; i <= splays.size(); ++i)
        ASSERT_TRUE(cluster->addComponent(cabinetOf(GetParam().hardware)));
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    const auto cabinets = ::velmora::testing::cabinetsOf(*cluster);
    ASSERT_EQ(cabinets.size(), splays.size() + 1);
    for (std::size_t i = 0; i < splays.size(); ++i)
        ASSERT_TRUE(cabinets[i + 1]->setSplayAngle(splays[i])) << splays[i];
    cluster->updateInternalState();

    // The keel as the optimiser places it for a cluster at the origin, unturned: the grid's
    // transform as the array origin, then every cabinet in hanging order.
    ArrayKeel keel;
    for (const auto& child : cluster->getChildren<hardware::HardwareComponent>())
        if (child->getComponentType() == hardware::ComponentType::topgrid)
            keel.setArrayOrigin(Placement::fromMatrix(child->getTransform()));
    for (std::size_t i = 0; i < cabinets.size(); ++i)
        keel.addSpeaker(cabinets[i], i + 1 == cabinets.size());
    ASSERT_EQ(keel.getSpeakerCount(), cabinets.size());

    constexpr double tolerance = 1e-9;
    for (std::size_t i = 0; i < cabinets.size(); ++i)
    {
        const SegmentXZ front = keel.getSpeaker(i)->getSpeakerAsSegment();
        const PointXZ upper = cornerInCluster(*cabinets[i], "UpperFront");
        const PointXZ lower = cornerInCluster(*cabinets[i], "LowerFront");
        EXPECT_NEAR(front.first.x, upper.x, tolerance) << "cabinet " << i;
        EXPECT_NEAR(front.first.z, upper.z, tolerance) << "cabinet " << i;
        EXPECT_NEAR(front.second.x, lower.x, tolerance) << "cabinet " << i;
        EXPECT_NEAR(front.second.z, lower.z, tolerance) << "cabinet " << i;
    }

    // The array outline starts at the top cabinet's upper front corner and ends at the bottom
    // cabinet's lower front corner.
    const std::vector<PointXZ> outline = keel.getKeelXZ(true);
    ASSERT_EQ(outline.size(), 30 * cabinets.size() + 1);
    const PointXZ top = cornerInCluster(*cabinets.front(), "UpperFront");
    const PointXZ bottom = cornerInCluster(*cabinets.back(), "LowerFront");
    EXPECT_NEAR(outline.front().x, top.x, tolerance);
    EXPECT_NEAR(outline.front().z, top.z, tolerance);
    EXPECT_NEAR(outline.back().x, bottom.x, tolerance);
    EXPECT_NEAR(outline.back().z, bottom.z, tolerance);
}

// In a stack built upwards the component above a cabinet stands on it: that is no joint the cabinet
// hangs from, and the keel takes no offset from it.
TEST(KeelOfAStack, CabinetsThatCarryTheComponentAboveTakeNoHangOffset)
{
    const auto cluster = std::static_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    ASSERT_TRUE(cluster->setConfigurationName("Ground"));
    ASSERT_TRUE(cluster->addComponent(::velmora::testing::wedge()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cluster->addComponent(::velmora::testing::lineArray()));
    cluster->updateInternalState();
    const auto cabinets = ::velmora::testing::cabinetsOf(*cluster);
    ASSERT_EQ(cabinets.size(), 3u);
    for (std::size_t i = 0; i < cabinets.size(); ++i)
    {
        const math::Matrix4x4T<double> offset = std::make_shared<SpeakerKeel>(cabinets[i])->getHangOffset();
        for (std::size_t row = 0; row < 4; ++row)
            for (std::size_t column = 0; column < 4; ++column)
                EXPECT_EQ(offset(row, column), row == column ? 1.0 : 0.0) << "cabinet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Splays, KeelFollowsLaidOutArray,
                         ::testing::Values(LaidOutCase{ "GeneratedStraight", Hardware::generated, { "0", "0", "0" } },
                                           LaidOutCase{ "GeneratedCurved", Hardware::generated, { "2", "5", "7.5" } },
                                           LaidOutCase{ "GeneratedMixed", Hardware::generated, { "0", "3", "0", "10" } },
                                           LaidOutCase{ "BuiltStraight", Hardware::built, { "0", "0" } },
                                           LaidOutCase{ "BuiltCurved", Hardware::built, { "5", "5", "5" } },
                                           LaidOutCase{ "BuiltMixed", Hardware::built, { "0", "5", "0" } }),
                         [](const ::testing::TestParamInfo<LaidOutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora::optimization
