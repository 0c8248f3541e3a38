/*
 * Checks that a sub's cardioid orientation option, installed from XML, picks the connection option
 * of a joint from the cardioid option active on the neighbour across that joint. It also checks
 * that activating the option writes the chosen option on both sides of each joint and sends one
 * announcement, and that activation is only allowed where the cluster and its configuration
 * permit. Each test builds a CardioidStack, which creates a cluster, registers a model lookup that
 * finds it by UID, and adds three subs. The stack's destructor clears the lookup provider, so no
 * stack's cluster stays registered once the stack is gone.
 */
#include "tests/options/OptionTreeFromXml.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/ModelLookup.h"
#include "options/CardioidOrientationOption.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

// The cardioid orientation option acting on the joints of the cluster that holds its component.
namespace velmora::data::options {
namespace {

using hardware::HardwareComponentImpl;
using mechanical::Above;
using mechanical::Below;
using testing::ComponentBuilder;
using testing::JointSpec;

// Forward has two connection rules, and only the first names a paired option (backward); backward
// has one rule and a roll of 180. The connection value is written in different letter cases and in
// both attribute and element form, and the expectations below rely on these rules being read.
const char* const cardioidSubOptionsXml = R"(<Options><OptionGroup name="hardware">
  <OptionGroup name="cardioidorientation" datatype="cardioidorientation">
    <Option name="forward"><ConnectionOptions>
      <ConnectionOption name="Turned" connection="cardioidsub" pairedOption="backward"/>
      <ConnectionOption><Name>Std</Name><Connection>CARDIOIDSUB</Connection></ConnectionOption>
    </ConnectionOptions></Option>
    <Option name="backward"><ConnectionOptions>
      <ConnectionOption name="Turned" connection="CardioidSub"/>
    </ConnectionOptions><RotationOffset><Roll>180</Roll></RotationOffset></Option>
  </OptionGroup></OptionGroup></Options>)";

std::shared_ptr<HardwareComponentImpl> cardioidSub()
{
    // Both joints allow both connection options on either side, so whichever option a cardioid
    // rule names can be set on the joint above or below.
    auto component = ComponentBuilder(hardware::ComponentType::sub, "CardioidSub")
                         .option("Std", mechanical::ConnectionPosition(Above | Below))
                         .option("Turned", mechanical::ConnectionPosition(Above | Below))
                         .joint(JointSpec("CardioidSub", Above).allow("Std").allow("Turned"))
                         .joint(JointSpec("CardioidSub", Below).allow("Std").allow("Turned"))
                         .build();
    // A failed install is recorded as a test failure but the component is still returned, so a
    // later lookup of a cardioid option may find nothing.
    EXPECT_TRUE(testing::installOptions(*component, cardioidSubOptionsXml));
    return component;
}

// The model's owner as the options see it: it finds the one cluster of the test by its UID, as
// the engine finds the clusters of its model.
class OneClusterModel : public IModelLookup
{
public:
    // The cluster is shared with the stack that owns it, so it stays alive as long as the lookup
    // does.
    explicit OneClusterModel(std::shared_ptr<model::LoudspeakerCluster> held) : cluster(std::move(held)) {}
    std::shared_ptr<hardware::Loudspeaker> GetLoudspeakerFromClusters(uint64_t) const override { return nullptr; }
    std::shared_ptr<hardware::Amplifier> GetAmpFromRacks(uint64_t) const override { return nullptr; }
    std::shared_ptr<model::ComponentCluster> GetComponentCluster(uint64_t uid) const override
    {
        // The held cluster is found only when its UID matches; every other lookup here answers
        // null.
        return cluster->getUid() == uid ? cluster : nullptr;
    }

private:
    std::shared_ptr<model::LoudspeakerCluster> cluster;
};

// Three subs added to a cluster of the given configuration that the model finds, in its build
// direction (top down, or bottom up for a ground stack).
struct CardioidStack
{
    std::shared_ptr<model::LoudspeakerCluster> cluster = model::LoudspeakerCluster::create();
    // Members are initialised before the constructor body runs, so the cluster and the three subs
    // already exist when the body adds them.
    std::vector<std::shared_ptr<HardwareComponentImpl>> subs { cardioidSub(), cardioidSub(), cardioidSub() };

    explicit CardioidStack(const char* configuration, bool join = true)
    {
        cluster->setConfigurationName(configuration);
        const auto owner = std::make_shared<OneClusterModel>(cluster);
        // The lambda keeps its own copy of owner, which keeps the lookup alive for as long as the
        // provider holds the lambda.
        setModelLookupProvider([owner] { return owner; });
        // With join false, addChild makes the subs children without joining them, which is the
        // no-neighbour case of a later test.
        if (join)
            for (auto& s : subs)
                EXPECT_TRUE(cluster->addComponent(s));
        else
            for (auto& s : subs)
                cluster->addChild(s);
    }
    ~CardioidStack() { setModelLookupProvider({}); }

    std::shared_ptr<CardioidOrientationOption> option(std::size_t index, const char* name) const
    {
        // Null when the sub has no option at that path or the option is not a
        // CardioidOrientationOption.
        return std::dynamic_pointer_cast<CardioidOrientationOption>(
            subs[index]->getOption(std::string("hardware/cardioidorientation/") + name));
    }
    std::string activeConnectionOption(std::size_t index, mechanical::ConnectionPosition side) const
    {
        for (const auto& joint : subs[index]->getConnectionsInUse().connections)
            if (joint.position == side) {
                bool found = false;
                const auto option = joint.getActiveConnectionOption(found);
                return found ? option.getName() : std::string("<none>");
            }
        return "<no joint>";
    }
};

mechanical::Connection cardioidJointAt(mechanical::ConnectionPosition side)
{
    // A joint in use at side, named like the sub's joints, used to ask which connection option
    // that joint should get.
    return mechanical::Connection("CardioidSub", side, mechanical::Connection::InUse);
}

TEST(CardioidOrientationOptionInCluster, RulesFollowTheNeighboursModelAndOrientation)
{
    // In the Default configuration sub 0 is on top, so its Below joint faces sub 1 and its Above
    // joint faces nothing.
    CardioidStack stack("Default");
    const auto forward = stack.option(0, "forward");
    ASSERT_NE(forward, nullptr);
    // The component itself needs an active cardioid option.
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Below), stack.cluster), "");
    ASSERT_TRUE(stack.subs[0]->setActiveOption(forward));
    // Neighbour without cardioid option: the paired option is not looked at, the first rule wins.
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Below), stack.cluster), "Turned");
    // With forward on both sides, the first rule fails because it needs backward opposite.
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "forward")));
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Below), stack.cluster), "")
        << "forward matches neither rule (one needs backward, the other has no paired option)";
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "backward")));
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Below), stack.cluster), "Turned");
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Above), stack.cluster), "")
        << "nothing joined above the top sub";
    // Without a cluster there is no neighbour to look at, so no option is chosen.
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], cardioidJointAt(Below), nullptr), "");
}

TEST(CardioidOrientationOptionInCluster, ActivationSetsBothSidesOfEachJointAndAnnounces)
{
    CardioidStack stack("Ground");
    testing::ChangeRecorder recorder;
    stack.subs[1]->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "backward")));
    // Four joint sides change, yet the middle sub sends exactly one component-changed message.
    EXPECT_EQ(recorder.count(hardware::ASPECT_COMPONENT_CHANGED), 1u);
    // A ground stack builds upwards: sub 1 stands on sub 0 and carries sub 2.
    EXPECT_EQ(stack.activeConnectionOption(1, Below), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(0, Above), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(1, Above), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(2, Below), "Turned");
    stack.subs[1]->RemoveListener(&recorder);
}

TEST(CardioidOrientationOptionInCluster, NoNeighbourInTheClusterAppliesNothing)
{
    // The subs are children of the cluster but joined to nothing.
    CardioidStack stack("Default", false);
    testing::ChangeRecorder recorder;
    stack.subs[0]->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // Activation still succeeds; with no neighbour there is nothing to apply and nothing is
    // announced.
    EXPECT_TRUE(stack.subs[0]->setActiveOption(stack.option(0, "forward")));
    EXPECT_TRUE(recorder.messages().empty());
    stack.subs[0]->RemoveListener(&recorder);
}

TEST(CardioidOrientationOptionInCluster, WhereItMayBeSet)
{
    {
        CardioidStack flown("Flown");
        const auto option = flown.option(0, "forward");
        EXPECT_TRUE(option->CanSetAsActiveOption(flown.subs[0]));
        // In a flown cluster the second child refuses, while the first and the third accept.
        EXPECT_FALSE(option->CanSetAsActiveOption(flown.subs[1])) << "second child of a flown cluster";
        EXPECT_TRUE(option->CanSetAsActiveOption(flown.subs[2]));
        EXPECT_FALSE(flown.subs[1]->setActiveOption(option));
    }
    // Ground and Default configurations both accept the second child.
    for (const char* configuration : { "Ground", "Default" }) {
        CardioidStack stack(configuration);
        EXPECT_TRUE(stack.option(0, "forward")->CanSetAsActiveOption(stack.subs[1])) << configuration;
    }
    // A sub that was never added to any cluster.
    const auto loose = cardioidSub();
    EXPECT_FALSE(std::dynamic_pointer_cast<CardioidOrientationOption>(loose->getOption("hardware/cardioidorientation/forward"))
                     ->CanSetAsActiveOption(loose))
        << "not in a cluster";
    std::uint64_t aspect = 5;
    // A freshly constructed option with a loose component must refuse the update and hand aspect
    // back with the value it went in with.
    EXPECT_FALSE(CardioidOrientationOption("forward").UpdateHardwareComponent(loose, aspect));
    EXPECT_EQ(aspect, 5u);
}

} // namespace
} // namespace velmora::data::options
