// A configuration request that the flown configuration refuses leaves the cluster as it was,
// whichever step refuses it: its orientation and pivot, active pick points, connection options,
// update type, loads, safety and layout, and what later requests make of them (the roll a lateral
// pair keeps, the refresh that the update type selects).
//
// Each case builds the same rig twice, gives both the same requests, refuses one more request on
// the first and then changes both alike: every read of the two must agree throughout.

#include "RiggingFixture.h"

#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing::refusal {
namespace {

using mechanical::ClusterConfig;
using mechanical::Above;
using mechanical::Below;

// A cabinet of the "LA" model with a pick point "X" beside its centre plane that may carry the
// stack alone, its centre of gravity ahead of and beside the centre line.
ComponentPtr cabinetWithSidePoint()
{
    auto cabinet = lineArrayModel()
                       .centerOfGravity({ 0.02, 0.03, -0.2 })
                       .pickPoint("X", { 0, 0.3, 0 }, 1000)
                       .canProvideLonePickPoint()
                       .build<hardware::LoudspeakerImpl>();
    cabinet->setVerticalCoverageAngle(degrees(10));
    return cabinet;
}

// A grid whose joint below activates an option masking its point "1".
ComponentPtr gridMaskingOne()
{
    return ComponentBuilder(hardware::ComponentType::topgrid, "TG")
        .weight(50)
        .option("M", Below, OptionSpec().masking({ "1" }))
        .joint(JointSpec("LA", Below).allow("M").defaultOption("M"))
        .pickPoint("1", { 0.3, 0, 0.1 }, 1000)
        .pickPoint("2", { 0, 0, 0.1 }, 1000)
        .canProvideLonePickPoint()
        .build();
}

// A grid whose joint to the slider masks its points "1" and "4", and a slider whose joint below
// masks all of its own.
std::vector<ComponentPtr> gridAndMaskedSlider()
{
    auto grid = ComponentBuilder(hardware::ComponentType::topgrid, "TG")
                    .weight(50)
                    .option("M", Below, OptionSpec().masking({ "1", "4" }))
                    .joint(JointSpec("SL", Below).allow("M").defaultOption("M"))
                    .pickPoint("1", { 0.3, 0, 0.1 }, 1000)
                    .pickPoint("2", { 0, 0, 0.1 }, 1000)
                    .pickPoint("3", { -0.3, 0, 0.1 }, 1000)
                    .pickPoint("4", { 0.6, 0, 0.1 }, 1000)
                    .canProvideLonePickPoint()
                    .build();
    auto slider = ComponentBuilder(hardware::ComponentType::slider, "SL")
                      .weight(10)
                      .option("N", Below, OptionSpec().masking({ "1", "2", "3" }))
                      .joint(JointSpec("TG", Above))
                      .joint(JointSpec("LA", Below).allow("N").defaultOption("N"))
                      .pickPoint("1", { 0.2, 0, 0.1 }, 1000)
                      .pickPoint("2", { 0, 0, 0.1 }, 1000)
                      .pickPoint("3", { -0.2, 0, 0.1 }, 1000)
                      .canProvideLonePickPoint()
                      .build();
    return { grid, slider, lineArray() };
}

// One configuration request: names by the index of their component.
struct Request
{
    uint64_t action;
    std::map<std::size_t, std::vector<std::string>> names;
    std::optional<double> pitch;
};

struct Case
{
    const char* what;
    std::function<std::vector<ComponentPtr>()> rig;
    std::vector<Request> setUp;
    Request refused;
    // The placement turns down every orientation while the refused request runs: the last step of
    // a request that was applied so far fails.
    bool orientationTurnedDown = false;
};

// A cluster whose placement can be made to turn down new orientations.
class GatedCluster : public model::LoudspeakerClusterImpl
{
public:
    bool validate(Orientation&) override { return !closed; }
    bool closed = false;
};

std::shared_ptr<GatedCluster> build(const Case& c)
{
    auto cluster = std::make_shared<GatedCluster>();
    EXPECT_TRUE(cluster->setConfigurationName("Flown"));
    EXPECT_TRUE(addAll(*cluster, c.rig())) << c.what;
    return cluster;
}

bool send(model::LoudspeakerClusterImpl& cluster, const Request& request)
{
    const auto components = cluster.getChildren<hardware::HardwareComponent>();
    model::LoudspeakerCluster::PickPointNames names;
    for (const auto& [index, list] : request.names)
        names[components.at(index)->getUid()] = list;
    return cluster.updateConfig(request.action,
                                request.pitch ? std::optional<math::Angle>(*request.pitch) : std::nullopt, names);
}

mechanical::ClusterConfigFlown& flownOf(model::LoudspeakerClusterImpl& cluster)
{
    return dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster.getConfigPtr());
}

// Every read of the rigging, components by their place in the stack, to the last bit.
std::string reads(model::LoudspeakerClusterImpl& cluster)
{
    std::ostringstream out;
    out << std::setprecision(17);
    const Orientation turn = cluster.getOrientation();
    const auto pivot = cluster.getPivot();
    out << "orientation " << double(turn.roll) << " " << double(turn.pitch) << " " << double(turn.yaw) << " pivot "
        << pivot.x << " " << pivot.y << " " << pivot.z << "\n";
    auto& flown = flownOf(cluster);
    out << "update type " << flown.getType() << "\n";
    const auto components = cluster.getChildren<hardware::HardwareComponent>();
    std::map<uint64_t, std::size_t> place;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        place[components[i]->getUid()] = i;
        out << "component " << i << " active";
        for (const auto& point : components[i]->getActivePickPoints())
            out << " " << point.name;
        out << " options";
        for (const auto& option : components[i]->getActiveConnectionOptions())
            out << " " << option.getName() << "@" << option.getPosition();
        out << " transform";
        const auto transform = components[i]->getTransform();
        for (std::size_t k = 0; k < 16; ++k)
            out << " " << transform(k / 4, k % 4);
        out << "\n";
    }
    out << "loads";
    if (const auto forces = flown.getActivePickPointForces())
        for (const auto& [uid, byName] : *forces)
            for (const auto& [name, force] : byName)
                out << " " << place[uid] << ":" << name << "=" << force.z;
    else
        out << " none";
    const auto safety = cluster.evaluateSafety();
    out << "\nsafety " << safety.level << " warnings";
    for (const auto code : safety.warnings)
        out << " " << code;
    const auto cog = cluster.getClusterCenterOfGravity();
    out << "\ncentre of gravity " << cog.x << " " << cog.y << " " << cog.z << "\n";
    return out.str();
}

void expectRefusalUnseen(const Case& c)
{
    const auto refusing = build(c);
    const auto control = build(c);
    for (const auto& request : c.setUp)
    {
        ASSERT_TRUE(send(*refusing, request)) << c.what;
        ASSERT_TRUE(send(*control, request)) << c.what;
    }
    {
        StderrCapture diagnostics;
        refusing->closed = c.orientationTurnedDown;
        EXPECT_FALSE(send(*refusing, c.refused)) << c.what;
        refusing->closed = false;
    }
    EXPECT_EQ(reads(*refusing), reads(*control)) << c.what << ": refused";
    // What the refusal might have left behind shows in what later changes make of the cluster.
    EXPECT_EQ(flownOf(*refusing).refreshConfig(), flownOf(*control).refreshConfig()) << c.what;
    EXPECT_EQ(reads(*refusing), reads(*control)) << c.what << ": refreshed";
    EXPECT_EQ(refusing->addComponent(cabinetWithSidePoint()), control->addComponent(cabinetWithSidePoint())) << c.what;
    EXPECT_EQ(reads(*refusing), reads(*control)) << c.what << ": a cabinet added";
}

std::vector<ComponentPtr> gridAndSideCabinets()
{
    return { topGrid(), cabinetWithSidePoint(), cabinetWithSidePoint() };
}

// Hung from a cabinet's point beside the centre plane: the search for a single grid point keeps to
// its lateral offset, where the grid has none.
TEST(RefusedConfiguration, ASearchThatFindsNothingChangesNothing)
{
    const Request fromX{ ClusterConfig::setPickpoints, { { 1, { "X" } } }, std::nullopt };
    const std::vector<Case> cases = {
        { "a point for a pitch", gridAndSideCabinets, { fromX }, { ClusterConfig::optimalPickpointForPitch, {}, 0.1 } },
        { "the pitch of the one active point", gridAndSideCabinets, { fromX }, { ClusterConfig::updatePitch, {}, 0.1 } },
        { "one named point and a pitch", gridAndSideCabinets, { fromX },
          { ClusterConfig::setPickpoints, { { 0, { "2" } } }, 0.1 } },
    };
    for (const auto& c : cases)
        expectRefusalUnseen(c);
}

// Refusals after the pick points were cleared and the stack levelled, and before it.
TEST(RefusedConfiguration, EveryOtherRefusalChangesNothing)
{
    const Request fromOne{ ClusterConfig::setPickpoints, { { 0, { "1" } } }, std::nullopt };
    const Request fromTwo{ ClusterConfig::setPickpoints, { { 0, { "2" } } }, std::nullopt };
    const std::vector<Case> cases = {
        { "one name, the first component of the request naming none", gridAndSideCabinets, { fromOne },
          { ClusterConfig::setPickpoints, { { 0, {} }, { 1, { "X" } } }, std::nullopt } },
        { "a masked point without a slider",
          [] {
              return std::vector<ComponentPtr>{ gridMaskingOne(), lineArray() };
          },
          { fromTwo }, { ClusterConfig::setPickpoints, { { 0, { "1" } } }, std::nullopt } },
        { "a masked point whose slider has no point left", gridAndMaskedSlider, { fromTwo },
          { ClusterConfig::setPickpoints, { { 0, { "1" } } }, std::nullopt } },
        { "defaults naming a point the grid lacks",
          [] {
              return std::vector<ComponentPtr>{ topGridModel().defaultPickpoints({ "9" }).build(), lineArray() };
          },
          { fromOne }, { ClusterConfig::defaultPickpoints, {}, 0.1 } },
        { "an unknown name with a pitch", gridAndSideCabinets, { fromOne },
          { ClusterConfig::setPickpoints, { { 0, { "9" } } }, 0.1 } },
        { "the pitch of a stack whose centre of gravity is unknown",
          [] {
              return std::vector<ComponentPtr>{ topGrid(), lineArray(), strap() };
          },
          { { ClusterConfig::setPickpoints, { { 0, { "1", "3" } } }, 0.0 } },
          { ClusterConfig::updatePitch, {}, std::nullopt } },
        // The grid's default hangs the stack from a point above the others (rolling it, and
        // keeping that hang for the pair) before the cabinet's default is found missing.
        { "defaults hung in part, a lateral pair hanging before",
          [] {
              return std::vector<ComponentPtr>{
                  topGridModel().pickPoint("5", { 0, 0, 0.3 }, 1000).defaultPickpoints({ "5" }).build(),
                  cabinetWithSidePoint(),
                  lineArrayModel().centerOfGravity({ 0.02, 0.03, -0.2 }).defaultPickpoints({ "9" }).build() };
          },
          { fromTwo, { ClusterConfig::setPickpoints, { { 0, { "4" } } }, std::nullopt } },
          { ClusterConfig::defaultPickpoints, {}, 0.1 } },
    };
    for (const auto& c : cases)
        expectRefusalUnseen(c);
}

// A slider searched for a pitch takes the option with which its point hangs closest; the request
// fails only when the stack is to be turned to that pitch.
TEST(RefusedConfiguration, ARefusalAtTheLastStepPutsBackTheSlidersOption)
{
    const auto rig = [] {
        auto slider = ComponentBuilder(hardware::ComponentType::slider, "SL")
                          .weight(10)
                          .option("P0", Below)
                          .option("P1", Below, OptionSpec().offset({ 0.4, 0, 0 }))
                          .joint(JointSpec("LA", Below).allow("P0").allow("P1").defaultOption("P0"))
                          .pickPoint("1", { 0.2, 0, 0.1 }, 1000)
                          .pickPoint("2", { 0, 0, 0.1 }, 1000)
                          .pickPoint("3", { -0.2, 0, 0.1 }, 1000)
                          .canProvideLonePickPoint()
                          .build();
        return std::vector<ComponentPtr>{ slider, lineArray(), lineArray() };
    };
    const Request pointForPitch{ ClusterConfig::optimalPickpointForPitch, {}, 0.3 };
    const auto applied = build({ "applied", rig, {}, pointForPitch });
    ASSERT_TRUE(send(*applied, pointForPitch));
    ASSERT_EQ(applied->getChildByIndex<hardware::HardwareComponent>(0)->getActiveConnectionOptions().at(0).getName(), "P1")
        << "the search moves the slider to its other option";
    expectRefusalUnseen({ "the orientation turned down", rig,
                          { { ClusterConfig::setPickpoints, { { 0, { "2" } } }, std::nullopt } }, pointForPitch, true });
}

} // namespace
} // namespace velmora::testing::refusal

