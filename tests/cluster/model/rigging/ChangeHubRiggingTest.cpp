// How a hung cluster follows its components' changes: a splay change re-levels a cluster hung
// from one point, and the component messages of a layout pass wait for the pass to end.

#include "RiggingFixture.h"

#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <mutex>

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
