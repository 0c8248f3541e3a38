// Adding and removing components, the joint options of the stack, and the guarantee that every
// check leaves the cluster and its listeners untouched.

#include "ClusterFixture.h"

#include "cluster/mechanical/ClusterConfigFlown.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora::testing {
namespace {

using mechanical::Above;
using mechanical::Below;
using mechanical::ConnectionPosition;
using Options = model::LoudspeakerCluster::ReconnectionOptions;

// The name of the single active option of the component's joint in use at side ("" for none).
std::string activeOption(const hardware::HardwareComponent& component, ConnectionPosition side)
{
    // Unlike the cardioid test's helper, a joint with no active option gives "" here, and only a
    // missing joint gives "<no joint>".
    for (const auto& joint : component.getConnectionsInUse().connections)
        if (joint.position == side)
        {
            bool found = false;
            const auto option = joint.getActiveConnectionOption(found);
            return found ? option.getName() : std::string();
        }
    return "<no joint>";
}

// A check must change nothing and send nothing.
class CheckGuard
{
public:
    // The snapshot is taken before any listener is added. Both recorders cover only the cluster
    // and the children present at construction.
    explicit CheckGuard(model::LoudspeakerClusterImpl& checked) : cluster(checked), before(ClusterSnapshot::of(checked))
    {
        cluster.AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
        for (const auto& component : cluster.getChildren<hardware::HardwareComponentImpl>())
            component->AddListener(&componentRecorder, ChangeAspect::DefaultChangeAspect());
    }
    ~CheckGuard()
    {
        // Listeners are removed before the checks, so the final snapshot is not heard and no
        // recorder stays registered after the guard is gone.
        cluster.RemoveListener(&recorder);
        for (const auto& component : cluster.getChildren<hardware::HardwareComponentImpl>())
            component->RemoveListener(&componentRecorder);
        EXPECT_TRUE(recorder.messages().empty()) << "the cluster's listeners heard a check";
        EXPECT_TRUE(componentRecorder.messages().empty()) << "a component's listeners heard a check";
        EXPECT_TRUE(ClusterSnapshot::of(cluster) == before) << "a check changed the cluster";
    }

private:
    model::LoudspeakerClusterImpl& cluster;
    ClusterSnapshot before;
    ChangeRecorder recorder;
    ChangeRecorder componentRecorder;
};

struct FlownStack
{
    // The grid is added first, so each cabinet added with the one-argument addComponent goes below
    // the one before it.
    ClusterPtr cluster = newCluster("Flown");
    ComponentPtr tg = topGrid();
    std::vector<ComponentPtr> las;

    explicit FlownStack(int cabinets)
    {
        EXPECT_TRUE(cluster->addComponent(tg));
        for (int i = 0; i < cabinets; ++i)
        {
            las.push_back(lineArray());
            EXPECT_TRUE(cluster->addComponent(las.back()));
        }
    }
};

TEST(ClusterAdd, FirstComponentTakesNoOptionAndAnEmptyClusterTakesAnything)
{
    const auto cluster = newCluster("Flown");
    {
        CheckGuard guard(*cluster);
        // On an empty flown cluster, a first component that names a connection option is refused,
        // since there is no joint to put it on.
        EXPECT_FALSE(cluster->canAddComponent(lineArray(), std::optional<std::string>("A")));
        EXPECT_FALSE(cluster->canAddComponent(nullptr));
        EXPECT_TRUE(cluster->canAddComponent(wedge()));
    }
    // A refused add leaves the cluster empty.
    EXPECT_FALSE(cluster->addComponent(lineArray(), std::optional<std::string>("A")));
    EXPECT_EQ(cluster->getNumComponents(), 0u);

    ChangeRecorder recorder;
    cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    const auto la = lineArray();
    EXPECT_TRUE(cluster->addComponent(la));
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_COMPONENT_ADDED), 1u);
    // The cluster listens to each component it takes in.
    EXPECT_TRUE(la->HasListener(cluster.get()));
    EXPECT_FALSE(cluster->addComponent(la)) << "already a child";
    cluster->RemoveListener(&recorder);
}

TEST(ClusterAdd, RefusalsOfTheAdmissibilityTest)
{
    FlownStack stack(2);
    auto& cluster = *stack.cluster;
    // The guard proves that none of these canAddComponent calls changes the stack or notifies
    // anyone.
    CheckGuard guard(cluster);
    const auto fresh = lineArray();
    struct Case
    {
        const char* what;
        model::LoudspeakerCluster::ComponentPtr neighbour;
        ConnectionPosition position;
        std::optional<std::string> head;
        std::optional<std::string> tail;
        bool insert;
        bool expected;
    };
    // Option names are matched with their letter case here ("a" is refused), unlike
    // canChangeComponentConnectionOption further down. A tail option is accepted only on an
    // insertion, where a follower exists to be joined.
    const std::vector<Case> cases{
        { "a side position", stack.las[1], mechanical::Left, std::nullopt, std::nullopt, false, false },
        { "no neighbour on a non-empty stack", nullptr, Below, std::nullopt, std::nullopt, false, false },
        { "no free joint without insertion", stack.las[0], Below, std::nullopt, std::nullopt, false, false },
        { "a tail option at a free joint", stack.las[1], Below, std::nullopt, "A", false, false },
        { "an option in another letter case", stack.las[1], Below, "a", std::nullopt, false, false },
        { "an unknown option", stack.las[1], Below, "B", std::nullopt, false, false },
        { "the free joint below the last", stack.las[1], Below, std::nullopt, std::nullopt, false, true },
        { "the named option below the last", stack.las[1], Below, "A", std::nullopt, false, true },
        { "an insertion below the first cabinet", stack.las[0], Below, std::nullopt, std::nullopt, true, true },
        { "an insertion with both options", stack.las[0], Below, "A", "A", true, true },
        { "an insertion with an unknown tail option", stack.las[0], Below, std::nullopt, "B", true, false },
        { "a cabinet under a grid's joint in use", stack.tg, Below, std::nullopt, std::nullopt, false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cluster.canAddComponent(fresh, c.neighbour, c.position, c.head, c.tail, c.insert), c.expected) << c.what;
}

TEST(ClusterAdd, InsertionPutsTheNewCabinetBetweenItsNeighbours)
{
    FlownStack stack(2);
    const auto fresh = lineArray();
    // With option A, consecutive cabinets are 0.5 apart: las[0] sits at -0.5 and las[1] at -1.0.
    // The insertion puts fresh at -1.0 and pushes las[1] one step down, to -1.5.
    ASSERT_TRUE(stack.cluster->addComponent(fresh, stack.las[0], Below, true));
    const auto children = stack.cluster->getChildren<hardware::HardwareComponent>();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0], stack.tg);
    EXPECT_EQ(children[1], stack.las[0]);
    EXPECT_EQ(children[2], fresh);
    EXPECT_EQ(children[3], stack.las[1]);
    EXPECT_NEAR(originOf(*fresh).z, -1.0, tight);
    EXPECT_NEAR(originOf(*stack.las[1]).z, -1.5, tight);
    EXPECT_EQ(activeOption(*stack.las[1], Above), "A") << "the follower's joint takes its default";
    EXPECT_EQ(activeOption(*fresh, Below), "A");
}

TEST(ClusterAdd, AboveTheFirstCabinetGoesToTheTopOfTheStack)
{
    const auto cluster = newCluster("Flown");
    const auto first = lineArray();
    ASSERT_TRUE(cluster->addComponent(first));
    const auto top = lineArray();
    // Joining above the first cabinet makes the new one the first child, and the old one moves
    // down to -0.5.
    ASSERT_TRUE(cluster->addComponent(top, first, Above, false));
    EXPECT_EQ(cluster->getChildByIndex<hardware::HardwareComponent>(0), top);
    EXPECT_NEAR(originOf(*first).z, -0.5, tight);
}

TEST(ClusterAdd, GroundStackAppendsUpwards)
{
    const auto cluster = newCluster("Ground");
    const auto gw = wedge();
    const auto la = lineArray();
    // A ground stack appends after the wedge, and the cabinet is joined above it.
    ASSERT_TRUE(addAll(*cluster, { gw, la }));
    EXPECT_EQ(cluster->getChildByIndex<hardware::HardwareComponent>(1), la);
    EXPECT_EQ(cluster->getConnectedComponent(gw, Above), la);
}

TEST(ClusterAdd, PointSourceTakesOneLoudspeakerAndOneAccessory)
{
    const auto cluster = newCluster("Flown");
    // A point source accepts one loudspeaker and one accessory, and no third component.
    cluster->setIsPointSource(true);
    const auto la = lineArray();
    ASSERT_TRUE(cluster->addComponent(la));
    EXPECT_FALSE(cluster->canAddComponent(lineArray(), la, Below, false)) << "two loudspeakers";
    const auto pb = pullbackBar();
    EXPECT_TRUE(cluster->canAddComponent(pb, la, Below, false));
    ASSERT_TRUE(cluster->addComponent(pb, la, Below, false));
    EXPECT_FALSE(cluster->canAddComponent(strap(), la, Below, false)) << "a third component";
    // Safety returns no warnings for this pairing.
    EXPECT_TRUE(cluster->evaluateSafety().warnings.empty()) << "a point source bypasses the configuration";
}

TEST(ClusterRemove, TakingOutAMiddleCabinetJoinsItsNeighboursWithTheNamedOption)
{
    FlownStack stack(4);
    // The named option goes on the Below side of the joint that closes the gap.
    const Options options{ { Below, std::string("A") } };
    {
        CheckGuard guard(*stack.cluster);
        // The check runs under a guard before the real removal, so a check that changed anything
        // would spoil the removal that follows.
        EXPECT_TRUE(stack.cluster->canRemoveComponent(stack.las[1], options, mechanical::None));
    }
    ChangeRecorder recorder;
    stack.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    ASSERT_TRUE(stack.cluster->removeComponent(stack.las[1], options, mechanical::None));
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_COMPONENT_REMOVED), 1u);
    stack.cluster->RemoveListener(&recorder);

    // las[2] and las[3] each move up one 0.5 step, from -1.5 to -1.0 and from -2.0 to -1.5.
    EXPECT_NEAR(originOf(*stack.las[2]).z, -1.0, tight);
    EXPECT_NEAR(originOf(*stack.las[3]).z, -1.5, tight);
    EXPECT_EQ(stack.cluster->getConnectedComponent(stack.las[0], Below), stack.las[2]);
    EXPECT_EQ(activeOption(*stack.las[2], Above), "A");
    // The removed cabinet leaves free, unlinked and silent towards the cluster.
    const auto& removed = *stack.las[1];
    EXPECT_EQ(removed.getParent(), nullptr);
    EXPECT_TRUE(removed.getConnectionsInUse().connections.empty());
    // Its base matrix is back to the default-constructed matrix.
    EXPECT_EQ(removed.getBaseMatrix(), math::Matrix4x4T<double>());
    EXPECT_FALSE(stack.las[1]->HasListener(stack.cluster.get()));
    // 170 is the grid's 50 plus three remaining cabinets at 40 each.
    EXPECT_DOUBLE_EQ(stack.cluster->getWeight(), 50.0 + 3 * 40.0);
}

TEST(ClusterRemove, RefusalsOfTheRemovalCheck)
{
    FlownStack stack(3);
    auto& cluster = *stack.cluster;
    CheckGuard guard(cluster);
    const auto& middle = stack.las[1];
    const auto& last = stack.las[2];
    struct Case
    {
        const char* what;
        ComponentPtr component;
        Options options;
        ConnectionPosition position;
        bool expected;
    };
    // The last cabinet leaves no gap to close, so options for it are refused. Options are accepted
    // only on the build axis, and naming both sides is accepted only when both name the same
    // option.
    const std::vector<Case> cases{
        { "the last cabinet with options", last, { { Below, std::string("A") } }, mechanical::None, false },
        { "the last cabinet without options", last, {}, mechanical::None, true },
        { "a middle cabinet", middle, {}, mechanical::None, true },
        { "position Left", middle, {}, mechanical::Left, false },
        { "position Front", middle, {}, mechanical::Front, false },
        { "position All", middle, {}, mechanical::All, false },
        { "an option for Right", middle, { { mechanical::Right, std::string("A") } }, mechanical::None, false },
        { "different options above and below",
          middle,
          { { Above, std::string("A") }, { Below, std::string("B") } },
          mechanical::None,
          false },
        { "equal options above and below", middle, { { Above, std::string("A") }, { Below, std::string("A") } },
          mechanical::None, true },
        { "an explicit build-axis side", middle, {}, Above, true },
        { "no component", nullptr, {}, mechanical::None, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(cluster.canRemoveComponent(c.component, c.options, c.position), c.expected) << c.what;
    // An index past the end and an unknown UID are refused rather than thrown on.
    EXPECT_FALSE(cluster.canRemoveComponentByIndex(99, {}, mechanical::None));
    EXPECT_FALSE(cluster.canRemoveComponent(uint64_t{ 12345 }, {}, mechanical::None));
}

TEST(ClusterRemove, OnlyComponentAndEverythingFromTheLast)
{
    const auto single = newCluster();
    ChangeRecorder recorder;
    single->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    const auto la = lineArray();
    ASSERT_TRUE(single->addComponent(la));
    EXPECT_TRUE(single->removeComponent(la));
    EXPECT_EQ(single->getNumComponents(), 0u);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_COMPONENT_REMOVED), 1u);
    single->RemoveListener(&recorder);

    FlownStack stack(3);
    ChangeRecorder all;
    stack.cluster->AddListener(&all, ChangeAspect::DefaultChangeAspect());
    stack.cluster->removeAllComponents();
    EXPECT_EQ(stack.cluster->getNumComponents(), 0u);
    // Four removals (the grid and the three cabinets), each announced once.
    EXPECT_EQ(all.count(model::ASPECT_CLUSTER_COMPONENT_REMOVED), 4u);
    EXPECT_EQ(stack.cluster->getWeight(), 0.0);
    stack.cluster->RemoveListener(&all);
    for (const auto& la : stack.las)
        EXPECT_FALSE(la->HasListener(stack.cluster.get()));
    EXPECT_FALSE(stack.tg->HasListener(stack.cluster.get())) << "accessories are withdrawn from too";
}

TEST(ClusterRemove, AComponentOfAnotherClusterIsLeftAlone)
{
    FlownStack mine(2);
    FlownStack other(2);
    const auto before = ClusterSnapshot::of(*other.cluster);
    // A component of another cluster is refused by both the check and the removal, and neither
    // cluster changes.
    EXPECT_FALSE(mine.cluster->canRemoveComponent(other.las[0], {}, mechanical::None));
    EXPECT_FALSE(mine.cluster->removeComponent(other.las[0]));
    EXPECT_TRUE(ClusterSnapshot::of(*other.cluster) == before);
    EXPECT_EQ(mine.cluster->getNumComponents(), 3u);
}

// A pullback bar whose joint, like the cabinets' joints, carries its spacing (0.5 below the cabinet
// above) in the option it takes by default.
ComponentPtr spacedBar()
{
    // Weighs 5, joins only above, and its default option H carries an offset of 0.5 on z.
    return ComponentBuilder(hardware::ComponentType::pullback, "PB")
        .weight(5)
        .box({ -0.3, -0.3, -0.1 }, { 0.3, 0.3, 0 })
        .option("H", ConnectionPosition(Above | Below), OptionSpec().offset({ 0, 0, 0.5 }))
        .joint(JointSpec("LA", Above).allow("H").defaultOption("H"))
        .build();
}

// What a stack shows of its joints: per module its name, the option active on its joints in use,
// its transform; then the pitch it hangs at from the grid's "1" and the loads of "1" and "3" at 0.1.
struct StackShape
{
    // Per module: its name and the active options above and below.
    std::vector<std::string> joints;
    // Sixteen transform elements per module (row by row), then the pitch, then the z force of each
    // active pick point of the grid.
    std::vector<double> values;
};

// This changes the cluster's pick points and angle, so it is called only after the state under
// test has been reached.
StackShape shapeOf(model::LoudspeakerClusterImpl& cluster, uint64_t grid)
{
    StackShape shape;
    for (const auto& module : cluster.getChildren<hardware::HardwareComponent>())
    {
        shape.joints.push_back(module->getName() + " above '" + activeOption(*module, Above) + "' below '"
                               + activeOption(*module, Below) + "'");
        const auto transform = module->getTransform();
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                shape.values.push_back(transform(r, c));
    }
    using mechanical::ClusterConfig;
    // Hung from "1" alone with no angle given, the cluster's pitch is the value recorded.
    EXPECT_TRUE(cluster.updateConfig(ClusterConfig::setPickpoints, std::nullopt, { { grid, { "1" } } }));
    shape.values.push_back(cluster.getOrientation().pitch);
    EXPECT_TRUE(cluster.updateConfig(ClusterConfig::setPickpoints, math::Angle(0.1), { { grid, { "1", "3" } } }));
    // The cast assumes a flown configuration; at(grid) throws if the grid has no forces.
    const auto forces = dynamic_cast<mechanical::ClusterConfigFlown&>(*cluster.getConfigPtr()).getActivePickPointForces();
    EXPECT_TRUE(forces.has_value());
    if (forces)
        for (const auto& [name, force] : forces->at(grid))
            shape.values.push_back(force.z);
    return shape;
}

// The stack the joints must close to: a grid, two cabinets and the bar, fresh, added one after the
// other; module joining (1 to 3) takes option, when one is named.
StackShape builtInOneGo(std::size_t joining, const std::optional<std::string>& option)
{
    const auto cluster = newCluster("Flown");
    const auto grid = topGrid();
    const std::vector<ComponentPtr> components{ grid, lineArray(), lineArray(), spacedBar() };
    for (std::size_t i = 0; i < components.size(); ++i)
        EXPECT_TRUE(i == joining && option ? cluster->addComponent(components[i], option)
                                           : cluster->addComponent(components[i]));
    return shapeOf(*cluster, grid->getUid());
}

// A removal leaves the joint that closes the gap with the option the caller names or, with no
// name, the option an addition takes by default; the stack then lays out, hangs and loads as if
// built in one go, whichever cabinet left, the one under the grid included.
TEST(ClusterRemove, TheJointThatClosesTheGapLaysTheStackOutAsBuiltInOneGo)
{
    struct Case
    {
        const char* what;
        std::size_t removed; // index among the three cabinets
        std::optional<std::string> option;
    };
    const std::vector<Case> cases{
        { "the cabinet under the grid", 0, std::nullopt },
        { "the cabinet under the grid, the option named", 0, std::string("A") },
        { "a middle cabinet", 1, std::nullopt },
        { "a middle cabinet, the option named", 1, std::string("A") },
        { "the last cabinet, a bar below it", 2, std::nullopt },
    };
    for (const auto& c : cases)
    {
        // With three cabinets the gap opens below the component just above the removed one, so in
        // the fresh build it is component removed+1 that joins with the option. For example,
        // removing cabinet 0 joins the grid to the next cabinet, which is index 1 of grid,
        // cabinet, cabinet, bar.
        const StackShape expected = builtInOneGo(c.removed + 1, c.option);
        FlownStack stack(3);
        const auto bar = spacedBar();
        ASSERT_TRUE(stack.cluster->addComponent(bar)) << c.what;
        Options options;
        // The named option is given only for the Below side.
        if (c.option)
            options[Below] = c.option;
        ASSERT_TRUE(stack.cluster->removeComponent(stack.las[c.removed], options, mechanical::None)) << c.what;

        const StackShape shape = shapeOf(*stack.cluster, stack.tg->getUid());
        EXPECT_EQ(shape.joints, expected.joints) << c.what;
        ASSERT_EQ(shape.values.size(), expected.values.size()) << c.what;
        for (std::size_t i = 0; i < shape.values.size(); ++i)
            EXPECT_NEAR(shape.values[i], expected.values[i], tight * std::max(1.0, std::abs(expected.values[i])))
                << c.what << ", value " << i;
    }
}

TEST(ClusterRemove, TheCheckNeverWakesTheLiveCabinetsListeners)
{
    // The anchor's scratch copy loses its splay on its own; its source's listeners must not hear.
    FlownStack stack(3);
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    // 5 degrees, given in radians (about 0.0873).
    ASSERT_TRUE(stack.las[0]->setSplayAngle(math::Angle(5.0 * M_PI / 180.0)));
    stack.cluster->updateInternalState();
    // The guard is installed after the splay set-up, so only what the check itself does is
    // recorded.
    CheckGuard guard(*stack.cluster);
    EXPECT_TRUE(stack.cluster->canRemoveComponent(stack.las[1], {}, mechanical::None));
}

TEST(ClusterJointOptions, CheckSetAndClearTheOptionOfAJoint)
{
    FlownStack stack(2);
    std::string name = "a";
    // This check accepts "a" for option A, whereas canAddComponent refused it.
    EXPECT_TRUE(stack.cluster->canChangeComponentConnectionOption(stack.las[0], Below, name)) << "letter case aside";
    name = "B";
    EXPECT_FALSE(stack.cluster->canChangeComponentConnectionOption(stack.las[0], Below, name));
    // Clearing the option on las[0]'s Below side also clears the Above side of las[1], the cabinet
    // it joins.
    EXPECT_TRUE(stack.cluster->clearComponentActiveConnectionOption(stack.las[0], Below));
    EXPECT_EQ(activeOption(*stack.las[1], Above), "");
    // las[1] stands at las[0]'s -0.5; setting A puts back the 0.5 step.
    EXPECT_NEAR(originOf(*stack.las[1]).z, -0.5, tight) << "no option, no offset";
    EXPECT_TRUE(stack.cluster->SetActiveComponentConnectionOption(stack.las[0], Below, "A"));
    EXPECT_EQ(activeOption(*stack.las[1], Above), "A");
    EXPECT_NEAR(originOf(*stack.las[1]).z, -1.0, tight);
    // las[1] is the last cabinet, so its Below joint joins nothing and cannot take an option.
    EXPECT_FALSE(stack.cluster->SetActiveComponentConnectionOption(stack.las[1], Below, "A")) << "nothing below";
}

} // namespace
} // namespace velmora::testing
