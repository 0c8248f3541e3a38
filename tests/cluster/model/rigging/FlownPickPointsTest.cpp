// The flown configuration's choice of pick points and the pitch at which the cluster then hangs.

#include "RiggingFixture.h"

#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;
using Names = model::LoudspeakerCluster::PickPointNames;

// 180 divided by pi, used to compare pitches in radians against goldens kept in degrees.
constexpr double degreesPerRadian = 57.29577951308232;

TEST(FlownPickPoints, OnePickPointHangsTheClusterAtItsPitchKeepingRollAndYaw)
{
    FlownStack stack;
    // Orientation takes roll, pitch and yaw: pitch 0.2 must be replaced by the hanging pitch while
    // roll 0.0 and yaw 0.4 stay.
    stack.cluster->setOrientation(Orientation(0.0, 0.2, 0.4));
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    EXPECT_TRUE(closeTo(stack.pitch() * degreesPerRadian, goldenRigging("hang.one.degrees")));
    EXPECT_EQ(stack.cluster->getOrientation().roll, 0.0);
    EXPECT_EQ(stack.cluster->getOrientation().yaw, 0.4);
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    EXPECT_EQ(stack.flown().getType(), ClusterConfig::byPickpoints);
}

TEST(FlownPickPoints, HungFromTheMiddlePointTheClusterIsLevelWithItsCentreBelowThePoint)
{
    FlownStack stack;
    // Moving the cluster checks that the centre of gravity is carried to world coordinates by the
    // cluster's transform.
    stack.cluster->setLocation({ 1, 2, 3 });
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "2" })));
    EXPECT_EQ(stack.pitch(), goldenRigging("hang.two.pitch"));
    const auto world = stack.cluster->getTransform().transformPoint(stack.flown().getClusterCenterOfGravity(true));
    EXPECT_TRUE(closeTo(world.x, goldenRigging("hang.two.world.x")));
    EXPECT_TRUE(closeTo(world.y, goldenRigging("hang.two.world.y")));
    EXPECT_TRUE(closeTo(world.z, goldenRigging("hang.two.world.z")));
}

TEST(FlownPickPoints, LoadsShareTheWeightAmongTheActivePoints)
{
    struct Case
    {
        std::vector<std::string> request;
        // nullopt lets the point choose the pitch; a value forces that pitch.
        std::optional<math::Angle> pitch;
        // Each pair names an active point and the golden key of its expected vertical load.
        std::vector<std::pair<std::string, const char*>> loads;
    };
    const std::vector<Case> cases = {
        { { "2" }, std::nullopt, { { "2", "load.two" } } },
        { { "1", "3" }, math::Angle(0.0), { { "1", "load.one" }, { "3", "load.three" } } },
        { { "4" }, std::nullopt, { { "4", "load.four" }, { "4Negative", "load.four.negative" } } },
    };
    for (const auto& c : cases)
    {
        FlownStack stack;
        ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, c.pitch, stack.onGrid(c.request)));
        // Every case hangs level, either from the middle point or at the forced pitch 0.0.
        EXPECT_EQ(stack.pitch(), 0.0) << c.request.front();
        const auto forces = stack.flown().getActivePickPointForces();
        ASSERT_TRUE(forces.has_value()) << c.request.front();
        const auto& onGrid = forces->at(stack.gridUid());
        // Guards the count before the lookups so an extra or missing active point fails here.
        ASSERT_EQ(onGrid.size(), c.loads.size());
        for (const auto& [name, golden] : c.loads)
        {
            // Loads are purely vertical: the x component is exactly zero.
            EXPECT_EQ(onGrid.at(name).x, 0.0);
            EXPECT_TRUE(closeTo(onGrid.at(name).z, goldenRigging(golden))) << name;
        }
    }
}

TEST(FlownPickPoints, ThreeNamesAreRefusedChangingNothing)
{
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    const double hanging = stack.pitch();
    // Created after the first hanging so only the refused call's message is captured.
    StderrCapture err;
    EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1", "2", "3" })));
    EXPECT_EQ(err.text(), "Wrong params: updateConfig, must provide 1x or 2x pickpoints if using configAction::setPickpoints\n");
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    // The refusal leaves the earlier pitch bit for bit as it was.
    EXPECT_EQ(stack.pitch(), hanging);
}

TEST(FlownPickPoints, AnUnknownNameChangesNoPickPointAndNoPitch)
{
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    const double hanging = stack.pitch();
    StderrCapture err;
    EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "9" })));
    EXPECT_EQ(err.text(), "Pick Point in args does not exist.\n");
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    EXPECT_EQ(stack.pitch(), hanging);
}

TEST(FlownPickPoints, DefaultsWithoutDefaultPointsAreRefusedChangingNothing)
{
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    const double hanging = stack.pitch();
    StderrCapture err;
    // The grid declares no default points, so a defaults request fails even with a pitch.
    EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::defaultPickpoints, math::Angle(0.0), {}));
    EXPECT_EQ(err.text(), "Cluster does not have a default pickpoint for flown\n");
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    EXPECT_EQ(stack.pitch(), hanging);
}

TEST(FlownPickPoints, DefaultsHangFromTheGridsDefaultPointAtTheGivenPitch)
{
    // Same stack, but the grid declares "1" and "3" as its defaults.
    FlownStack stack(2, topGridModel().defaultPickpoints({ "1", "3" }).build());
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::defaultPickpoints, math::Angle(0.1), {}));
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1", "3" }));
    // Defaults take the given pitch exactly instead of a hanging pitch.
    EXPECT_EQ(stack.pitch(), 0.1);
    EXPECT_EQ(stack.flown().getType(), ClusterConfig::byPitch);
}

// Refused before the reset, each request leaves the pick points and the pitch as they were.
TEST(FlownPickPoints, WrongArgumentsAreRefusedWithTheirMessagesChangingNothing)
{
    struct Case
    {
        uint64_t action;
        std::optional<math::Angle> pitch;
        // When false, an empty Names is passed.
        bool named; // one name on the grid
        const char* message;
    };
    const std::vector<Case> cases = {
        { ClusterConfig::optimalPickpointForPitch, math::Angle(0.0), true,
          "Wrong params: updateConfig, wrong action - using default or finding optimal points yet trying to set a "
          "pickpoint?\n" },
        { ClusterConfig::defaultPickpoints, std::nullopt, false,
          "Wrong params: updateConfig, must provide pitch if requesting pick points for pitch\n" },
        { ClusterConfig::optimalPickpointForPitch, std::nullopt, false,
          "Wrong params: updateConfig, must provide pitch if requesting pick points for pitch\n" },
        { ClusterConfig::updatePitch, math::Angle(0.0), true,
          "Wrong params: updateConfig, updating pitch preserving active pick points, does not allow for changing "
          "pick point\n" },
        { ClusterConfig::setPickpoints, std::nullopt, false,
          "Wrong params: updateConfig, must provide 1x or 2x pickpoints if using configAction::setPickpoints\n" },
    };
    for (const auto& c : cases)
    {
        FlownStack stack;
        ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
        const double hanging = stack.pitch();
        StderrCapture err;
        // Every case starts from the stack hung from "1" and passes a grid name "2" only where the
        // case sets named.
        EXPECT_FALSE(stack.cluster->updateConfig(c.action, c.pitch, c.named ? stack.onGrid({ "2" }) : Names{}));
        EXPECT_EQ(err.text(), c.message);
        EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" })) << c.message;
        EXPECT_EQ(stack.pitch(), hanging) << c.message;
    }
}

TEST(FlownPickPoints, UpdatingThePitchWithoutActivePickPointsIsRefusedKeepingThePitch)
{
    // One pass with a pitch and one without, each giving a different refusal.
    for (const auto pitch : { std::optional<math::Angle>(math::Angle(0.1)), std::optional<math::Angle>() })
    {
        FlownStack stack;
        stack.cluster->setOrientation(Orientation(0.0, 0.2, 0.0));
        StderrCapture err;
        EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::updatePitch, pitch, {}));
        // With a pitch the refusal is for lacking active points; without one, the missing pitch is
        // reported first.
        EXPECT_EQ(err.text(), pitch ? "Wrong params: updateConfig, updating pitch preserving active pick points, must "
                                      "have active pickpoints\n"
                                    : "Wrong params: updateConfig, must provide pitch if updating pitch\n");
        // The pitch set on the orientation before the call is kept.
        EXPECT_EQ(stack.pitch(), 0.2);
    }
}

TEST(FlownPickPoints, ALonePickPointNeedsAComponentThatExistsAndMayCarryAlone)
{
    {
        // Inner scope so this refused stack is gone before the second part starts.
        FlownStack stack(2, topGridModel().canProvideLonePickPoint(false).build());
        StderrCapture err;
        EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
        EXPECT_EQ(err.text(), "Component cannot provide lone pick point\n");
        // The refused lone point leaves nothing active.
        EXPECT_TRUE(stack.activeNames().empty());
    }
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "2" })));
    StderrCapture err;
    // Uid 999999 names no component in the cluster, so both the component and the point are
    // reported missing.
    EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, Names{ { 999999, { "1" } } }));
    EXPECT_EQ(err.text(), "Trying to set a pick point to active on a hardware component that does not exist\n"
                          "Pick Point in args does not exist.\n");
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "2" }));
}

TEST(FlownPickPoints, UpdatingThePitchWithoutOneHangingComponentNeedsAPitch)
{
    // Active pick points on two components: the grid and a cabinet that has one.
    FlownStack stack(0);
    // A cabinet with its own pick point "X", so two components carry active points.
    const auto la = lineArrayModel().pickPoint("X", { 0, 0, 0 }, 100).build<hardware::LoudspeakerImpl>();
    ASSERT_TRUE(stack.cluster->addComponent(la));
    ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1" }));
    ASSERT_TRUE(la->setPickpointsToActive({ "X" }));
    StderrCapture err;
    // With points on two components there is no single hanging pitch to derive, so a pitch must be
    // given.
    EXPECT_FALSE(stack.cluster->updateConfig(ClusterConfig::updatePitch, std::nullopt, {}));
    EXPECT_EQ(err.text(), "Wrong params: updateConfig, must provide pitch if updating pitch\n");
    // Active names list the grid's "1" before the cabinet's "X", and both stay active.
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1", "X" }));
}

TEST(FlownPickPoints, UpdatingThePitchOfOneHangingPointFollowsTheCentreOfGravity)
{
    FlownStack stack;
    // Activated directly rather than through setPickpoints, so updatePitch must derive the hanging
    // pitch itself.
    ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1" }));
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::updatePitch, std::nullopt, {}));
    // Matches the pitch that setPickpoints gives for the same single point.
    EXPECT_TRUE(closeTo(stack.pitch() * degreesPerRadian, goldenRigging("hang.one.degrees")));
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    EXPECT_EQ(stack.flown().getType(), ClusterConfig::byPitch);
}

TEST(FlownPickPoints, TwoNamesSetExactlyTheGivenPitchOrKeepTheCurrentOne)
{
    FlownStack stack;
    // Two names with a pitch take that pitch exactly.
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(-0.2), stack.onGrid({ "1", "3" })));
    EXPECT_EQ(stack.pitch(), -0.2);
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1", "3" }));
    stack.cluster->setOrientation(Orientation(0.0, 0.15, 0.0));
    // Two names without a pitch keep the current pitch 0.15 unchanged.
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "2", "3" })));
    EXPECT_EQ(stack.pitch(), 0.15);
    // Unchanged update type: two names are neither a choice by pitch nor one point.
    EXPECT_EQ(stack.flown().getType(), static_cast<ClusterConfig::UpdateType>(0));
}

// A grid whose points hang the stack of a grid and two cabinets at the given pitches (radians),
// named in order "a", "b", ...
ComponentPtr gridHangingAt(const std::vector<double>& pitches)
{
    // The centre of gravity of the stack lies at x = 0, 0.6846... below the points' height.
    const double drop = 76.0 / 130.0 + 0.1;
    // Each point sits at height 0.1 and x = -drop·tan(pitch), so the hanging pitch atan(x / -drop)
    // is the wanted angle; for 4.5° with drop 0.68462 the point lies at about x = -0.0539.
    auto builder = topGridModel();
    // Names run 'a', 'b', 'c' in the order of the pitches.
    char name = 'a';
    for (const double pitch : pitches)
        builder.pickPoint(std::string(1, name++), { -drop * std::tan(pitch), 0, 0.1 }, 1000);
    return builder.build();
}

TEST(FlownPickPoints, OptimalPointIsTheOneHangingClosestToTheWantedPitch)
{
    const double deg = 1.0 / degreesPerRadian;
    // Points hang at 2°, 4.5° and 6°; against a wanted 5° they miss by 3°, 0.5° and 1°, so "b" is
    // chosen.
    FlownStack stack(2, gridHangingAt({ 2 * deg, 4.5 * deg, 6 * deg }));
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::optimalPickpointForPitch, math::Angle(5 * deg), {}));
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "b" }));
    // Tolerance covers the rounding of the tangent and arctangent round trip.
    EXPECT_NEAR(stack.pitch(), 4.5 * deg, 1e-12);
    EXPECT_EQ(stack.flown().getType(), ClusterConfig::byPitch);

    // Two points hanging alike: the first in name order wins.
    FlownStack twins(2, gridHangingAt({ 3 * deg, 3 * deg }));
    // Both points miss 5° by 2°; the tie goes to "a", first in name order.
    ASSERT_TRUE(twins.cluster->updateConfig(ClusterConfig::optimalPickpointForPitch, math::Angle(5 * deg), {}));
    EXPECT_EQ(twins.activeNames(), (std::vector<std::string>{ "a" }));
}

TEST(FlownPickPoints, SearchKeepsToPointsAtTheLateralOffsetOfThoseActiveBefore)
{
    // "4" is the grid's only point off the centre plane; once it hangs the cluster, only points at
    // its y are candidates.
    FlownStack stack;
    // Hanging from "4" first sets the lateral offset that the later search must keep to.
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "4" })));
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::optimalPickpointForPitch, math::Angle(-0.4), {}));
    // The only candidate at that offset is "4", which brings its pair "4Negative" with it.
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "4", "4Negative" }));
    // Without a lateral offset the closest point on the centre plane wins.
    FlownStack level;
    // A fresh stack with nothing active searches the centre plane, where "1" hangs closest to
    // -0.4.
    ASSERT_TRUE(level.cluster->updateConfig(ClusterConfig::optimalPickpointForPitch, math::Angle(-0.4), {}));
    EXPECT_EQ(level.activeNames(), (std::vector<std::string>{ "1" }));
}

TEST(FlownPickPoints, AClusterWithASliderSearchesTheSlidersPoints)
{
    const auto cluster = newCluster("Flown");
    const auto sl = slider();
    ASSERT_TRUE(addAll(*cluster, { sl, lineArray(), lineArray() }));
    // The search looks at the slider's points, not the cabinets'.
    ASSERT_TRUE(cluster->updateConfig(ClusterConfig::optimalPickpointForPitch, math::Angle(0.0), {}));
    const auto active = cluster->getActivePickPointNames();
    // Exactly one component carries active points, and it is the slider.
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active.begin()->first, sl->getUid());
    EXPECT_EQ(active.begin()->second, (std::vector<std::string>{ "2" }));
}

TEST(FlownPickPoints, HangingPitchIsZeroWhenTheCentreIsLevelWithOrBelowThePoint)
{
    FlownStack stack;
    auto& flown = stack.flown();
    // The true argument is the same one used to place the stack's centre of gravity elsewhere in
    // these tests.
    const auto cog = flown.getClusterCenterOfGravity(true);
    // A point directly over the centre of gravity in x hangs level.
    EXPECT_EQ(flown.getPickPointPitch({ cog.x, 0, 0.1 }, {}), 0.0);
    // A point at the centre's own height gives zero pitch, without dividing by zero.
    EXPECT_EQ(flown.getPickPointPitch({ 0.3, 0, cog.z }, {}), 0.0);
    // Otherwise the pitch is atan of the x offset over the height from the point to the centre.
    EXPECT_DOUBLE_EQ(flown.getPickPointPitch({ 0.3, 0, 0.1 }, {}), std::atan(0.3 / (cog.z - 0.1)));
    // Even for x a million metres away the pitch stays inside the open range of atan, never
    // reaching a right angle.
    for (const double x : { -1e6, -1.0, 1.0, 1e6 })
    {
        const double pitch = flown.getPickPointPitch({ x, 0, 0.1 }, {});
        EXPECT_GT(pitch, -M_PI / 2);
        EXPECT_LT(pitch, M_PI / 2);
    }
}

TEST(FlownPickPoints, RefreshBeforeAnyUpdateDoesNothing)
{
    FlownStack stack;
    // Activated directly, with no updateConfig yet to refresh.
    ASSERT_TRUE(stack.grid->setPickpointsToActive({ "1" }));
    // Refreshing with no earlier update reports false and leaves the pitch at zero.
    EXPECT_FALSE(stack.flown().refreshConfig());
    EXPECT_EQ(stack.pitch(), 0.0);
}

TEST(FlownPickPoints, CloneStartsFresh)
{
    FlownStack stack;
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    // Runs the safety check so the original holds warnings and state that the clone must not copy.
    stack.flown().isItSafe();
    // The unique_ptr owns the raw pointer returned by clone.
    std::unique_ptr<ClusterConfig> copy(stack.flown().clone());
    EXPECT_EQ(copy->name(), "Flown");
    // The clone starts with no update type, no warnings and no connection offsets, only the name.
    EXPECT_EQ(copy->getType(), static_cast<ClusterConfig::UpdateType>(0));
    EXPECT_TRUE(copy->getWarnings().empty());
    EXPECT_TRUE(copy->getConnectionOffsets().empty());
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// A grid carrying a slider: the grid's joint option masks its points "1" and "4"; under the slider
// hangs one cabinet.
struct GridAndSlider
{
    GridAndSlider() : cluster(newCluster("Flown"))
    {
        // Points 1 to 4 lie at x 0.3, 0, -0.3 and 0.6, all at height 0.1; option "M" is the
        // joint's default and masks "1" and "4", leaving "2" and "3" visible on the grid.
        grid = ComponentBuilder(hardware::ComponentType::topgrid, "TG")
                   .weight(50)
                   .option("M", mechanical::Below, OptionSpec().masking({ "1", "4" }))
                   .joint(JointSpec("SL", mechanical::Below).allow("M").defaultOption("M"))
                   .pickPoint("1", { 0.3, 0, 0.1 }, 1000)
                   .pickPoint("2", { 0, 0, 0.1 }, 1000)
                   .pickPoint("3", { -0.3, 0, 0.1 }, 1000)
                   .pickPoint("4", { 0.6, 0, 0.1 }, 1000)
                   .canProvideLonePickPoint()
                   .build();
        // The slider's "TG" joint faces up so it hangs below the grid's "SL" joint.
        slider = sliderModel().joint(JointSpec("TG", mechanical::Above)).build();
        EXPECT_TRUE(addAll(*cluster, { grid, slider, lineArray() }));
    }
    Names active() const { return cluster->getActivePickPointNames(); }

    ClusterPtr cluster;
    ComponentPtr grid;
    ComponentPtr slider;
};

TEST(FlownPickPoints, MaskedGridPointsOfTwoMoveToTheSlidersEnds)
{
    struct Case
    {
        const char* what;
        // Roles stand in the request because the uids exist only once the rig is built.
        Names request; // by role: 0 grid, 1 slider
        std::vector<std::string> onGrid;
        std::vector<std::string> onSlider;
    };
    const std::vector<Case> cases = {
        { "lower half to the first", { { 0, { "1", "2" } } }, { "2" }, { "1" } },
        { "upper half to the last", { { 0, { "4", "2" } } }, { "2" }, { "3" } },
        { "first already requested: the last", { { 0, { "1" } }, { 1, { "1" } } }, {}, { "1", "3" } },
    };
    for (const auto& c : cases)
    {
        GridAndSlider rig;
        // Guards the premise: the masked point is absent from the grid's unmasked pick points.
        ASSERT_EQ(rig.grid->getPickPoints(false).count("1"), 0u) << "the joint's option masks 1";
        Names request;
        for (const auto& [role, names] : c.request)
            request[role == 0 ? rig.grid->getUid() : rig.slider->getUid()] = names;
        ASSERT_TRUE(rig.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(0.0), request)) << c.what;
        const auto active = rig.active();
        // A component with no active points gets an empty list, so the expectations can name an
        // empty grid.
        const auto namesOf = [&active](uint64_t uid) {
            const auto entry = active.find(uid);
            return entry == active.end() ? std::vector<std::string>() : entry->second;
        };
        EXPECT_EQ(namesOf(rig.grid->getUid()), c.onGrid) << c.what;
        EXPECT_EQ(namesOf(rig.slider->getUid()), c.onSlider) << c.what;
    }
}

TEST(FlownPickPoints, AMaskedSingleGridPointGivesWayToTheSliderPointHangingClosest)
{
    GridAndSlider rig;
    ASSERT_TRUE(rig.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, Names{ { rig.grid->getUid(), { "1" } } }));
    // The masked grid point "1" is dropped and only the slider's "1" is active.
    EXPECT_EQ(rig.active(), (Names{ { rig.slider->getUid(), { "1" } } }));
    auto& flown = dynamic_cast<mechanical::ClusterConfigFlown&>(*rig.cluster->getConfigPtr());
    const auto point = rig.cluster->getPickPoints(false).at(rig.slider->getUid()).at("1");
    // The pitch is the hanging pitch of the slider point that took over, found from its location.
    EXPECT_DOUBLE_EQ(rig.cluster->getOrientation().pitch, flown.getPickPointPitch(point.location, {}));
}

} // namespace
} // namespace velmora::testing
