// How a hung cluster follows its components' changes: a splay change re-levels a cluster hung
// from one point and rolls a flown cluster back to rest, and the component messages of a layout
// pass wait for the pass to end.

#include "RiggingFixture.h"

#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;

void splay(model::LoudspeakerClusterImpl& cluster, hardware::HardwareComponentImpl& component, double degreesValue)
{
    // A component tells its cluster while holding its own lock: the cluster's lock comes first.
    std::lock_guard<const Lock> guard(cluster.getClusterLock());
    ASSERT_TRUE(component.setSplayAngle(degrees(degreesValue)));
}

TEST(ChangeHubRigging, ASplayChangeReLevelsAClusterHungFromOnePoint)
{
    FlownStack stack;
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    ChangeRecorder recorder;
    stack.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    splay(*stack.cluster, *stack.cabinets[1], 5);
    EXPECT_TRUE(closeTo(stack.pitch(), goldenRigging("splay.hang.one.pitch")));
    EXPECT_EQ(stack.flown().getType(), ClusterConfig::byPitch);
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    EXPECT_EQ(recorder.count(hardware::ASPECT_COMPONENT_SPLAY), 1u);
    for (const auto& heard : recorder.messages())
        if (heard.tag == hardware::ASPECT_COMPONENT_SPLAY)
            EXPECT_EQ(heard.source, static_cast<IChangeSubject*>(stack.cluster.get()));
    stack.cluster->RemoveListener(&recorder);
}

TEST(ChangeHubRigging, WithTwoPointsOnlyTheTransformsFollow)
{
    FlownStack stack;
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, math::Angle(0.05), stack.onGrid({ "1", "3" })));
    const auto before = cogOf(*stack.cabinets[1]);
    ChangeRecorder recorder;
    stack.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    splay(*stack.cluster, *stack.cabinets[1], 5);
    EXPECT_EQ(stack.pitch(), 0.05);
    EXPECT_NE(cogOf(*stack.cabinets[1]).x, before.x) << "the splayed cabinet turned about its hinge";
    EXPECT_EQ(recorder.count(hardware::ASPECT_COMPONENT_SPLAY), 1u);
    stack.cluster->RemoveListener(&recorder);
}

// A grid and four cabinets whose centre of gravity lies 5 cm off the centre plane, so that the
// cluster hung from points of the grid rolls; the cabinets' splays (degrees) set before it is hung.
struct LateralStack
{
    explicit LateralStack(const std::vector<double>& splays = {})
    {
        for (int i = 0; i < 4; ++i)
            cabinets.push_back(lineArrayModel().centerOfGravity({ 0, 0.05, -0.2 }).build<hardware::LoudspeakerImpl>());
        std::vector<ComponentPtr> components{ grid };
        components.insert(components.end(), cabinets.begin(), cabinets.end());
        EXPECT_TRUE(addAll(*cluster, components));
        cluster->setSplayMode(hardware::SplayMode::hardpin);
        for (std::size_t i = 0; i < splays.size(); ++i)
            splay(*cluster, *cabinets[i], splays[i]);
    }

    bool hang(const std::vector<std::string>& points, std::optional<math::Angle> pitch)
    {
        return cluster->updateConfig(ClusterConfig::setPickpoints, pitch, { { grid->getUid(), points } });
    }

    // The centre of gravity's distance from the vertical plane through the grid's points, which
    // stay at y = 0 in the tilted frame.
    double offThePickPointsPlane() const { return std::abs(cluster->getConfigPtr()->getClusterCenterOfGravity(false).y); }

    ClusterPtr cluster = newCluster("Flown");
    ComponentPtr grid = topGrid();
    std::vector<ComponentPtr> cabinets;
};

// Splayed after it was hung, the cluster comes to rest where the stack splayed first and hung
// afterwards rests: its roll follows the centre of gravity as its pitch does.
TEST(ChangeHubRigging, ASplayChangeRollsTheClusterBackToRest)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> points;
        std::optional<math::Angle> pitch;
    };
    const std::vector<Case> cases{
        { "two points at a pitch", { "1", "3" }, math::Angle(0.1) },
        { "one point", { "1" }, std::nullopt },
    };
    const std::vector<double> splays{ 0, 5, 0, 5 };
    for (const auto& c : cases)
    {
        LateralStack splayedAfter;
        ASSERT_TRUE(splayedAfter.hang(c.points, c.pitch)) << c.what;
        for (std::size_t i = 0; i < splays.size(); ++i)
            splay(*splayedAfter.cluster, *splayedAfter.cabinets[i], splays[i]);
        EXPECT_LT(splayedAfter.offThePickPointsPlane(), 1e-6) << c.what;

        LateralStack splayedFirst(splays);
        ASSERT_TRUE(splayedFirst.hang(c.points, c.pitch)) << c.what;
        const Orientation after = splayedAfter.cluster->getOrientation();
        const Orientation first = splayedFirst.cluster->getOrientation();
        EXPECT_NE(double(first.roll), 0.0) << c.what;
        EXPECT_NEAR(after.roll, first.roll, 1e-9) << c.what;
        EXPECT_NEAR(after.pitch, first.pitch, 1e-9) << c.what;
    }
}

TEST(ChangeHubRigging, MessagesOfAPassAreHandledOnceAfterIt)
{
    // The grid's joint takes no splay. The second cabinet, splayed under the first, comes to hang
    // from the grid when the first is removed, joined through its default option: the pass resets
    // its splay, which it announces. The cluster, hung from one point, re-levels once the stack is
    // complete.
    const auto rigidGrid = ComponentBuilder(hardware::ComponentType::topgrid, "TG")
                               .weight(50)
                               .option("A", mechanical::ConnectionPosition(mechanical::Above | mechanical::Below),
                                       OptionSpec().offset({ 0, 0, 0.5 }))
                               .joint(JointSpec("LA", mechanical::Below).allow("A").noSplay())
                               .pickPoint("1", { 0.3, 0, 0.1 }, 1000)
                               .canProvideLonePickPoint()
                               .build();
    FlownStack stack(2, rigidGrid);
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    splay(*stack.cluster, *stack.cabinets[1], 5);
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, stack.onGrid({ "1" })));
    ChangeRecorder recorder;
    stack.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    ASSERT_TRUE(stack.cluster->removeComponent(stack.cabinets[0]));
    ASSERT_EQ(originOf(*stack.cabinets[1]).z, -0.5) << "joined to the grid with its default option";
    EXPECT_FALSE(stack.cabinets[1]->hasSplayAngle());
    EXPECT_TRUE(closeTo(stack.pitch(), goldenRigging("hang.one.rejoined.pitch")));
    EXPECT_EQ(stack.cluster->getWeight(), 90.0);
    const auto bom = stack.cluster->getBom();
    ASSERT_EQ(bom.items.size(), 1u) << "the grid lists no item";
    EXPECT_EQ(bom.items[0].quantity, 1u);
    EXPECT_EQ(recorder.count(hardware::ASPECT_COMPONENT_SPLAY), 1u) << "the tag is still passed on";
    stack.cluster->RemoveListener(&recorder);
}

} // namespace
} // namespace velmora::testing
