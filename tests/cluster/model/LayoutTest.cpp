// The cluster's stack layout, bill of materials, weight and centres of gravity against the golden
// table, and the cluster object's lifecycle.

#include "ClusterFixture.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "hardware/model/mechanical/ClusterConfigFactory.h"
#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;

// A cluster made by newCluster() with no name starts on the "Default" configuration. It builds
// Below, allows one speaker, and reports exactly one warning, defaultConfiguration, at safety
// level 0.
TEST(ClusterLifecycle, NewClusterIsEmptyDefaultAndSafeWithTheOneDefaultWarning)
{
    const auto cluster = newCluster();
    EXPECT_EQ(cluster->getNumComponents(), 0u);
    EXPECT_EQ(cluster->getWeight(), 0.0);
    EXPECT_EQ(cluster->getHeight(), 0.0);
    EXPECT_EQ(cluster->getWidth(), 0.0);
    EXPECT_EQ(cluster->getDepth(), 0.0);
    EXPECT_TRUE(cluster->getBom().items.empty());
    EXPECT_FALSE(cluster->hasGrid() || cluster->hasSlider() || cluster->hasPullbackBar() || cluster->hasAmpRack()
                 || cluster->hasCompressionStrap() || cluster->hasGroundStackWedge());
    EXPECT_EQ(cluster->getConfigurationName(), "Default");
    EXPECT_EQ(cluster->getMaxSpeakerCount(), 1);
    EXPECT_EQ(cluster->getConfigPtr()->getBuildDirection(), mechanical::Below);
    // The safety evaluation runs twice to show that a second evaluation reports the same single
    // warning and does not add defaultConfiguration again.
    for (int round = 0; round < 2; ++round)
    {
        const auto safety = cluster->evaluateSafety();
        EXPECT_EQ(safety.level, 0);
        EXPECT_EQ(safety.warnings, std::vector<uint64_t>{ ClusterConfig::defaultConfiguration });
    }
    EXPECT_EQ(cluster->getClusterCenterOfGravity(), (math::Vector3T<double>{ 0, 0, 0 }));
    // getNames is expected in alphabetical order, so registering another configuration with the
    // factory changes this list.
    EXPECT_EQ(mechanical::ClusterConfigFactory::getNames(), (std::vector<std::string>{ "Default", "Flown", "Ground" }));
}

TEST(ClusterLayout, FlownGridAndTwoCabinetsHangHalfAMetreApart)
{
    const auto cluster = newCluster("Flown");
    const auto tg = topGrid();
    const auto la1 = lineArray();
    const auto la2 = lineArray();
    // addAll is asserted, so a failed add stops the test before any golden value is read.
    ASSERT_TRUE(addAll(*cluster, { tg, la1, la2 }));

    EXPECT_NEAR(originOf(*la1).z, golden("flown.la1.z"), tight);
    EXPECT_NEAR(originOf(*la2).z, golden("flown.la2.z"), tight);
    EXPECT_NEAR(originOf(*tg).z, 0.0, tight);
    EXPECT_DOUBLE_EQ(cluster->getWeight(), golden("flown.weight"));
    const auto cog = cluster->getClusterCenterOfGravity();
    EXPECT_NEAR(cog.x, golden("flown.cog.x"), tight);
    EXPECT_NEAR(cog.y, golden("flown.cog.y"), tight);
    EXPECT_NEAR(cog.z, golden("flown.cog.z"), tight);
    // The golden value is also pinned to a mass ratio. 130 is the whole weight, the same total
    // getRunningMass(99) returns below, and 76 is the mass-weighted sum of heights, so cog.z = -76
    // / 130 ≈ -0.585.
    EXPECT_NEAR(cog.z, -76.0 / 130.0, tight);

    // Identical cabinets merge into one line, so the two line arrays give LA-1 with quantity 2.
    // Lines keep the order in which they first appear, grid first.
    const auto bom = cluster->getBom().items;
    ASSERT_EQ(bom.size(), 2u);
    EXPECT_EQ(bom[0].sku, "TG-1");
    EXPECT_EQ(bom[0].quantity, 1);
    EXPECT_EQ(bom[1].sku, "LA-1");
    EXPECT_EQ(bom[1].quantity, 2);

    // Every joint of the stack is in use and knows its neighbour; the offsets follow the options.
    EXPECT_EQ(cluster->getConnectedComponent(la1, mechanical::Below), la2);
    EXPECT_EQ(cluster->getConnectedComponent(la1, mechanical::Above), tg);
    EXPECT_EQ(cluster->getConnectedComponent(tg, mechanical::Above), nullptr);
    EXPECT_EQ(cluster->getConnectedComponent(la2, mechanical::Below), nullptr);
    EXPECT_EQ(la1->getNeighbors(mechanical::Below).size(), 1u);
    // The configuration holds one offset per component, and the first is the identity. Pulled
    // offsets number one per joint in use, two for three stacked components, so offsets[2] and
    // pulled[1] describe the same 0.5 drop.
    const auto offsets = cluster->getConfigPtr()->getConnectionOffsets();
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0], math::Matrix4x4T<double>());
    EXPECT_NEAR(offsets[2](2, 3), -0.5, tight);
    const auto pulled = cluster->pullActiveConnectionOffsets();
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_NEAR(pulled[1](2, 3), -0.5, tight);
    // Running mass counts from the top: index 0 is the grid's 50 alone, and an index past the end
    // clamps to the whole 130. The reverse sum runs from the bottom: it is whole at 0 and empty at
    // 3, one past the last component.
    EXPECT_EQ(cluster->getRunningMass(0), 50.0);
    EXPECT_EQ(cluster->getRunningMass(99), 130.0);
    EXPECT_EQ(cluster->getReverseRunningMass(0), 130.0);
    EXPECT_EQ(cluster->getReverseRunningMass(3), 0.0);
    // Only the grid comes before the first loudspeaker.
    EXPECT_EQ(cluster->numHWCsBeforeLoudspeaker(), 1u);
}

TEST(ClusterLayout, InvalidSideOfTheJointLookupThrows)
{
    const auto cluster = newCluster("Flown");
    const auto la = lineArray();
    ASSERT_TRUE(cluster->addComponent(la));
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // runtime_error. Only Above and Below are valid sides for the lookup.
    EXPECT_THROW(
        {
            try
            {
                cluster->getConnectedComponent(la, mechanical::Left);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Invalid connection position");
                throw;
            }
        },
        std::runtime_error);
    // SetActiveComponentConnectionOption refuses Front the same way, by throwing.
    EXPECT_THROW(cluster->SetActiveComponentConnectionOption(la, mechanical::Front, "A"), std::runtime_error);
}

TEST(ClusterLayout, FiveDegreeSplayTurnsTheCabinetAboutItsUpperFrontHinge)
{
    const auto cluster = newCluster("Flown");
    const auto la1 = lineArray();
    const auto la2 = lineArray();
    ASSERT_TRUE(addAll(*cluster, { topGrid(), la1, la2 }));
    // Hardpin mode lets the 5-degree angle below be accepted, and the cluster passes the mode on
    // to the components already added.
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    ASSERT_TRUE(la2->setSplayAngle(math::Angle(5.0 * M_PI / 180.0)));
    // updateInternalState re-lays out the stack, so cogOf and originOf read the turned cabinet and
    // not the old layout.
    cluster->updateInternalState();

    const auto cog = cogOf(*la2);
    EXPECT_NEAR(cog.x, golden("splay.la2.cog.x"), tight);
    EXPECT_NEAR(cog.y, golden("splay.la2.cog.y"), tight);
    EXPECT_NEAR(cog.z, golden("splay.la2.cog.z"), tight);
    const auto origin = originOf(*la2);
    EXPECT_NEAR(origin.x, golden("splay.la2.origin.x"), tight);
    EXPECT_NEAR(origin.z, golden("splay.la2.origin.z"), tight);
    // Only the splayed cabinet moves here. la1 stays 0.5 below the grid.
    EXPECT_NEAR(originOf(*la1).z, -0.5, tight) << "the cabinet above keeps its place";
}

TEST(ClusterLayout, GroundStackBuildsUpwardsAndSplaysAboutTheLowerFrontHinge)
{
    const auto cluster = newCluster("Ground");
    const auto gw = wedge();
    const auto la1 = lineArray();
    const auto la2 = lineArray();
    // On the Ground configuration the wedge goes first and each cabinet stacks Above the one
    // before, so la2 is la1's Above neighbour, the mirror of the flown case.
    ASSERT_TRUE(addAll(*cluster, { gw, la1, la2 }));
    EXPECT_EQ(cluster->getConfigPtr()->getBuildDirection(), mechanical::Above);
    EXPECT_EQ(cluster->getConnectedComponent(la1, mechanical::Above), la2);
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    ASSERT_TRUE(la2->setSplayAngle(math::Angle(5.0 * M_PI / 180.0)));
    cluster->updateInternalState();
    const auto cog = cogOf(*la2);
    EXPECT_NEAR(cog.x, golden("ground.la2.cog.x"), tight);
    EXPECT_NEAR(cog.y, golden("ground.la2.cog.y"), tight);
    EXPECT_NEAR(cog.z, golden("ground.la2.cog.z"), tight);
}

TEST(ClusterLayout, RollBringsTheCentreOfGravityUnderPickPointsInThePlaneYZero)
{
    const auto cluster = newCluster("Flown");
    // The grid weighs nothing here, so the centre of gravity is the cabinet's alone, 0.1 off the
    // plane y = 0. The single pick point P lies on that plane.
    const auto tg = topGridModel().weight(0).pickPoint("P", { 0, 0, 0.1 }, 1000).build();
    const auto la = lineArrayModel().centerOfGravity({ 0, 0.1, -0.5 }).build<hardware::LoudspeakerImpl>();
    ASSERT_TRUE(addAll(*cluster, { tg, la }));
    ASSERT_TRUE(tg->setPickpointToActive("P"));
    cluster->rollIfNecessary();
    EXPECT_NEAR(cluster->getOrientation().roll, golden("roll.after"), tight);
    // The roll is checked against -atan2(0.1, 1.0), about -0.0997 radians, as well as against the
    // golden entry, so the table and the expression cannot drift apart unnoticed.
    EXPECT_NEAR(cluster->getOrientation().roll, -std::atan2(0.1, 1.0), tight);

    // A point off the plane leaves the roll alone.
    const auto other = newCluster("Flown");
    const auto offPlane = topGridModel().weight(0).pickPoint("P", { 0, 0.2, 0.1 }, 1000).build();
    ASSERT_TRUE(addAll(*other, { offPlane, lineArrayModel().centerOfGravity({ 0, 0.1, -0.5 }).build() }));
    ASSERT_TRUE(offPlane->setPickpointToActive("P"));
    other->rollIfNecessary();
    // The comparison is exact, not near, because rollIfNecessary must leave the roll untouched.
    EXPECT_EQ(other->getOrientation().roll, 0.0);
}

TEST(ClusterLayout, FlownPivotIsTheFrontmostActivePointAtOrRightOfTheCentrePlane)
{
    const auto cluster = newCluster("Flown");
    // The cabinet hangs 3 to the left, so that its point and that point's mirror lie at y < 0.
    const auto tg = ComponentBuilder(hardware::ComponentType::topgrid, "TG")
                        .weight(50)
                        .option("A", mechanical::ConnectionPosition(mechanical::Above | mechanical::Below))
                        .joint(JointSpec("LA", mechanical::Below).at({ 0, -3, 0 }).allow("A"))
                        .pickPoint("P1", { 1, 0.5, 2 }, 100)
                        .pickPoint("P3", { 2, 0, 5 }, 100)
                        .build();
    const auto la = lineArrayModel().pickPoint("Q", { 3, 2, 4.5 }, 100).build<hardware::LoudspeakerImpl>();
    ASSERT_TRUE(addAll(*cluster, { tg, la }));
    ASSERT_TRUE(tg->setPickpointsToActive({ "P1", "P3" }));
    ASSERT_TRUE(la->setPickpointToActive("Q"));
    // Five points are active: P1 and its mirror, P3 alone because y = 0 is its own mirror, and Q
    // with its mirror. Q's y in the cluster's frame is its 2 plus the joint's -3, giving -1.0.
    const auto active = cluster->getActivePickPoints();
    ASSERT_EQ(active.at(la->Node::getUid()).size(), 2u);
    EXPECT_NEAR(active.at(la->Node::getUid())[0].location.y, -1.0, tight);
    EXPECT_NEAR(active.at(la->Node::getUid())[0].location.z, 4.0, tight);
    EXPECT_EQ(cluster->getNumActivePickPoints(), 5u);

    cluster->syncClusterPivotpoint();
    EXPECT_NEAR(cluster->getPivot().x, golden("pivot.x"), tight);
    EXPECT_NEAR(cluster->getPivot().y, golden("pivot.y"), tight);
    EXPECT_NEAR(cluster->getPivot().z, golden("pivot.z"), tight);

    // Without an active point at y >= 0 the pivot stays where it was.
    tg->clearActivePickPoints();
    // After clearing, only Q and its mirror remain active, both at y < 0. The sync therefore finds
    // no candidate and the pivot set here survives.
    cluster->setPivot({ 7, 0, 7 });
    cluster->syncClusterPivotpoint();
    EXPECT_EQ(cluster->getPivot(), (math::Vector3T<double>{ 7, 0, 7 }));
}

TEST(ClusterLayout, PlacementChangesAnnounceBeforeTheRollPitchMatrixFollows)
{
    const auto cluster = newCluster();
    ChangeRecorder recorder;
    cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    cluster->setOrientation(Orientation(0.1, 0.2, 0.3));
    // setOrientation announces the placement aspect exactly once.
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_PLACEMENT), 1u);
    // Mode 1: Ry(pitch) Rx(roll) T(-pivot); the yaw takes no part.
    Placement expected;
    expected.setOrientation(Orientation(0.1, 0.2, 0.0));
    EXPECT_EQ(cluster->getRollPitch(), expected.getTransform());
    cluster->RemoveListener(&recorder);
}

TEST(ClusterLayout, RunningCentreOfGravityStopsAtTheLastModule)
{
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray(), lineArray() }));
    // With three components, index 2 is the last module. Both 1000 and the largest size_t clamp to
    // it and give the same vector.
    const auto whole = cluster->getConfigPtr()->getRunningCenterOfGravity(2, true);
    EXPECT_EQ(cluster->getConfigPtr()->getRunningCenterOfGravity(1000, true), whole);
    EXPECT_EQ(cluster->getConfigPtr()->getRunningCenterOfGravity(~std::size_t{ 0 }, true), whole);
}

TEST(ClusterLayout, BillOfMaterialsAddsEachLinesOwnQuantity)
{
    const auto cluster = newCluster();
    auto twoBolts = [] {
        auto builder = ComponentBuilder(hardware::ComponentType::linearray, "LA");
        // The same item listed twice in one component merges into one line of quantity 2, as the
        // assertion below shows.
        builder.bomItem("Bolt", "B-1", "Bolt").bomItem("Bolt", "B-1", "Bolt");
        return builder.build();
    };
    const auto a = twoBolts();
    ASSERT_EQ(a->getBOM().items.at(0).quantity, 2);
    ASSERT_TRUE(cluster->addComponent(a));
    cluster->removeAllComponents();
    // Two components each listing 2 bolts need 4, not 3.
    model::LoudspeakerClusterImpl loose;
    // This cluster is built directly, its children go in through addChild, and updateInternalState
    // runs before getBom is read so that the totals are recomputed.
    loose.addChild(twoBolts());
    loose.addChild(twoBolts());
    loose.updateInternalState();
    ASSERT_EQ(loose.getBom().items.size(), 1u);
    EXPECT_EQ(loose.getBom().items[0].quantity, 4);
}

} // namespace
} // namespace velmora::testing
