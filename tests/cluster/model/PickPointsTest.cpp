// The cluster's view of its components' pick points, their activation, and the angular extent of
// the array.

#include "ClusterFixture.h"

#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {
namespace {

using mechanical::Below;
using Names = model::LoudspeakerCluster::PickPointNames;
using Vec = math::Vector3T<double>;

// Builds a Flown cluster with the given grid followed by the given number of fresh line arrays.
// The default argument makes a new grid on each call.
ClusterPtr gridAndCabinets(int cabinets, ComponentPtr grid = topGrid())
{
    auto cluster = newCluster("Flown");
    EXPECT_TRUE(cluster->addComponent(grid));
    for (int i = 0; i < cabinets; ++i)
        EXPECT_TRUE(cluster->addComponent(lineArray()));
    return cluster;
}

TEST(ClusterPickPoints, AnOffCentrePointIsActiveWithItsMirror)
{
    const auto grid = topGrid();
    const auto cluster = gridAndCabinets(1, grid);
    cluster->setLocation({ 5, 5, 5 });
    // Activating the off-centre point "4" also activates its mirror, named with the suffix
    // "Negative", so one name gives two active points.
    ASSERT_TRUE(cluster->setPickPointsActive(Names{ { grid->getUid(), { "4" } } }, true));
    EXPECT_EQ(cluster->getActivePickPointNames().at(grid->getUid()), (std::vector<std::string>{ "4", "4Negative" }));
    EXPECT_EQ(cluster->getNumActivePickPoints(), 2u);
    const auto points = cluster->getActivePickPoints().at(grid->getUid());
    ASSERT_EQ(points.size(), 2u);
    // The cluster's location (5, 5, 5) is not added, and the mirror flips y from 0.25 to -0.25.
    EXPECT_EQ(points[0].location, (Vec{ 0, 0.25, 0.1 })) << "in the cluster's frame, its own placement aside";
    EXPECT_EQ(points[1].location, (Vec{ 0, -0.25, 0.1 }));
}

// A grid whose joint option masks its pick point "1".
ComponentPtr maskingGrid()
{
    return ComponentBuilder(hardware::ComponentType::topgrid, "TG")
        .weight(50)
        .option("A", mechanical::ConnectionPosition(mechanical::Above | Below),
                OptionSpec().offset({ 0, 0, 0.5 }).masking({ "1" }))
        .joint(JointSpec("LA", Below).allow("A").defaultOption("A"))
        .pickPoint("1", { 0.3, 0, 0.1 }, 1000)
        .pickPoint("2", { 0, 0, 0.1 }, 1000)
        .build();
}

TEST(ClusterPickPoints, MaskedPointsAreFoundButNotAvailable)
{
    const auto grid = maskingGrid();
    const auto cluster = gridAndCabinets(1, grid);
    ASSERT_EQ(cluster->getPickPoints(false).at(grid->getUid()).count("1"), 0u) << "the joint's option masks it";
    bool found = false;
    bool masked = false;
    // getPickPoint still finds a point that getPickPoints(false) leaves out, and it reports the
    // point through masked.
    const auto point = cluster->getPickPoint(grid->getUid(), "1", found, &masked);
    EXPECT_TRUE(found);
    EXPECT_TRUE(masked);
    EXPECT_EQ(point.location, (Vec{ 0.3, 0, 0.1 }));
    cluster->getPickPoint(grid->getUid(), "2", found, &masked);
    EXPECT_TRUE(found);
    EXPECT_FALSE(masked);
    masked = true;
    // For an unknown name, found turns false and masked is not written, which is why masked was
    // set to true first.
    cluster->getPickPoint(grid->getUid(), "9", found, &masked);
    EXPECT_FALSE(found);
    EXPECT_TRUE(masked) << "left as it was";

    // Active in the component's list yet masked: neither active nor available.
    ASSERT_TRUE(grid->setPickpointsToActive({ "1" }));
    bool available = true;
    // A point that is active in the component's own list but masked counts as neither active nor
    // available.
    EXPECT_FALSE(cluster->getPickPointActiveState(grid->getUid(), "1", &available));
    EXPECT_FALSE(available);
    ASSERT_TRUE(grid->setPickpointsToActive({ "2" }));
    EXPECT_TRUE(cluster->getPickPointActiveState(grid->getUid(), "2", &available));
    EXPECT_TRUE(available);
    // Counting with true includes the masked point (2), while false counts only the available one
    // (1).
    EXPECT_EQ(cluster->getNumTotalPickPoints(true), 2u);
    EXPECT_EQ(cluster->getNumTotalPickPoints(false), 1u);
    const auto names = cluster->getAvailablePickPoints(true);
    // The cabinet gets an entry too, even without points of its own.
    EXPECT_EQ(names.size(), 2u) << "every component has an entry";
    EXPECT_EQ(names.at(grid->getUid()), (std::vector<std::string>{ "1", "2" }));
}

TEST(ClusterPickPoints, ActivationRefusals)
{
    const auto grid = topGrid();
    const auto cluster = gridAndCabinets(1, grid);
    ASSERT_TRUE(grid->setPickpointsToActive({ "2" }));
    cluster->setOrientation(Orientation(0.0, 0.3, 0.0));
    // An empty name map is refused, but only after the active points are cleared and the pitch
    // levelled, as the next two checks show.
    EXPECT_FALSE(cluster->setPickPointsActive(Names{}, true));
    EXPECT_EQ(cluster->getNumActivePickPoints(), 0u) << "cleared first";
    EXPECT_EQ(cluster->getOrientation().pitch, 0.0) << "and levelled";
    // An id that matches no component, or a name that matches no point, is refused.
    EXPECT_FALSE(cluster->setPickPointsActive(Names{ { ~uint64_t{ 0 }, { "1" } } }, false)) << "only unknown ids";
    EXPECT_FALSE(cluster->setPickPointsActive(Names{ { grid->getUid(), { "9" } } }, false));
    // The form with points skips unknown ids and succeeds without a refusal.
    model::LoudspeakerCluster::PickPointMaps points;
    points[~uint64_t{ 0 }]["1"] = {};
    EXPECT_TRUE(cluster->setPickPointsActive(points, false));
    // The point-map form refuses only an empty map.
    EXPECT_FALSE(cluster->setPickPointsActive(model::LoudspeakerCluster::PickPointMaps{}, false));
    // Without re-layout: the last component's answer; an unknown id stops at once.
    Names names{ { grid->getUid(), { "3" } } };
    cluster->setPivot({ 7, 7, 7 });
    // setActivePickPoints does no re-layout: it returns the last component's answer and leaves the
    // pivot at (7, 7, 7).
    EXPECT_TRUE(cluster->setActivePickPoints(names));
    EXPECT_EQ(cluster->getPivot(), (Vec{ 7, 7, 7 })) << "the pivot is not recomputed";
    Names unknown{ { ~uint64_t{ 0 }, { "3" } } };
    // An unknown id makes it return false at once.
    EXPECT_FALSE(cluster->setActivePickPoints(unknown));
}

TEST(ClusterPickPoints, ClearingLevelsThePitchOnly)
{
    const auto cluster = gridAndCabinets(1);
    cluster->setOrientation(Orientation(0.1, -0.3, 0.5));
    cluster->clearActivePickPoints();
    // Clearing resets only the pitch, so roll 0.1 and yaw 0.5 stay exactly as set.
    EXPECT_EQ(cluster->getOrientation().roll, 0.1);
    EXPECT_EQ(cluster->getOrientation().pitch, 0.0);
    EXPECT_EQ(cluster->getOrientation().yaw, 0.5);
}

TEST(ClusterPickPoints, DefaultsFollowTheActiveOptionsOverrides)
{
    const auto grid = topGridModel().defaultPickpoints({ "2" }).build();
    const auto cluster = gridAndCabinets(1, grid);
    const auto defaults = cluster->getDefaultPickPoints();
    // Only components with default pick points get an entry, so the cabinet has none.
    ASSERT_EQ(defaults.size(), 1u) << "no entry for a component without defaults";
    EXPECT_EQ(defaults.at(grid->getUid()), (std::vector<std::string>{ "2" }));
}

TEST(ClusterAngles, TotalAngleAddsTheJointsBelowTheGrid)
{
    const auto single = newCluster("Flown");
    ASSERT_TRUE(single->addComponent(lineArray()));
    // A lone cabinet gives a total of 10 degrees. A grid with three cabinets and no splay set
    // gives the same 10.
    EXPECT_NEAR(single->getTotalAngle(), degrees(10), 1e-15);
    const auto cluster = gridAndCabinets(3);
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_NEAR(cluster->getTotalAngle(), degrees(10), 1e-15) << "no splay set, the grid's joint adds nothing";
    const auto before = ClusterSnapshot::of(*cluster);
    // The limits run from 10 to 20 degrees. The snapshot comparison shows that computing them
    // leaves the cluster unchanged.
    EXPECT_NEAR(cluster->getMaxTotalAngle(), degrees(20), 1e-12);
    EXPECT_NEAR(cluster->getMinTotalAngle(), degrees(10), 1e-12);
    EXPECT_TRUE(ClusterSnapshot::of(*cluster) == before) << "the limits work on a private copy";
}

TEST(ClusterAngles, EdgesOfTheFirstAndLastLoudspeaker)
{
    const auto none = newCluster("Flown");
    ASSERT_TRUE(none->addComponent(topGrid()));
    // Without a loudspeaker, both edge angles are 0.
    EXPECT_EQ(none->getTopAngle(), 0.0);
    EXPECT_EQ(none->getBottomAngle(), 0.0);
    const auto cluster = gridAndCabinets(2);
    cluster->setOrientation(Orientation(0.0, 0.1, 0.0));
    // With pitch 0.1 the edges sit 5 degrees to either side: the top at 0.1 - 5° and the bottom at
    // 0.1 + 5°.
    EXPECT_NEAR(cluster->getTopAngle(), 0.1 - degrees(5), 1e-12);
    EXPECT_NEAR(cluster->getBottomAngle(), 0.1 + degrees(5), 1e-12);
}

} // namespace
} // namespace velmora::testing
