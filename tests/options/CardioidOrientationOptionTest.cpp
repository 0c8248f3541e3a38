#include "OptionTreeFromXml.h"

#include "options/CardioidOrientationOption.h"

#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

namespace velmora::data::options {
namespace {

using hardware::HardwareComponentImpl;
using mechanical::Above;
using mechanical::Below;
using testing::ComponentBuilder;
using testing::JointSpec;

const char* const cardioidXml = R"(<Options><OptionGroup name="hardware">
  <OptionGroup name="cardioidorientation" datatype="cardioidorientation">
    <Option name="forward"><ConnectionOptions>
      <ConnectionOption name="Turned" connection="cardioidsub" pairedOption="backward"/>
      <ConnectionOption><Name>Std</Name><Connection>CARDIOIDSUB</Connection></ConnectionOption>
    </ConnectionOptions></Option>
    <Option name="backward"><ConnectionOptions>
      <ConnectionOption name="Turned" connection="CardioidSub"/>
    </ConnectionOptions><RotationOffset><Roll>180</Roll></RotationOffset></Option>
  </OptionGroup></OptionGroup></Options>)";

std::shared_ptr<HardwareComponentImpl> sub()
{
    auto component = ComponentBuilder(hardware::ComponentType::sub, "CardioidSub")
                         .option("Std", mechanical::ConnectionPosition(Above | Below))
                         .option("Turned", mechanical::ConnectionPosition(Above | Below))
                         .joint(JointSpec("CardioidSub", Above).allow("Std").allow("Turned"))
                         .joint(JointSpec("CardioidSub", Below).allow("Std").allow("Turned"))
                         .build();
    EXPECT_TRUE(testing::installOptions(*component, cardioidXml));
    return component;
}

// Three subs added to an engine cluster of the given configuration, in its build direction (top
// down, or bottom up for a ground stack).
struct EngineStack
{
    std::shared_ptr<model::LoudspeakerCluster> cluster = model::LoudspeakerCluster::create();
    std::vector<std::shared_ptr<HardwareComponentImpl>> subs { sub(), sub(), sub() };

    explicit EngineStack(const char* configuration, bool join = true)
    {
        cluster->setConfigurationName(configuration);
        EngineFactory::GetEngine()->AddCluster(cluster);
        if (join)
            for (auto& s : subs)
                EXPECT_TRUE(cluster->addComponent(s));
        else
            for (auto& s : subs)
                cluster->addChild(s);
    }
    ~EngineStack() { EngineFactory::GetEngine()->RemoveCluster(cluster); }

    std::shared_ptr<CardioidOrientationOption> option(std::size_t index, const char* name) const
    {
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

mechanical::Connection jointAt(mechanical::ConnectionPosition side)
{
    return mechanical::Connection("CardioidSub", side, mechanical::Connection::InUse);
}

TEST(CardioidOrientationOption, ParsingRules)
{
    CardioidOrientationOption option("forward");
    EXPECT_FALSE(option.ParseOption(nullptr));
    const auto element = juce::parseXML(juce::String(R"(<Option><ConnectionOptions>
        <ConnectionOption name="A" connection=""><Connection>Box</Connection></ConnectionOption>
        <ConnectionOption name="B"/>
        <connectionoption connection="Box"><Name>C</Name><PairedOption>backward</PairedOption></connectionoption>
      </ConnectionOptions><RotationOffset><Roll>180</Roll></RotationOffset></Option>)"));
    ASSERT_TRUE(option.ParseOption(element.get()));
    ASSERT_TRUE(option.ParseOption(element.get())) << "a second parse replaces the rules";
    const auto rules = option.getRulesets();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].getConnectionOption(), "A");
    EXPECT_EQ(rules[0].getConnection(), "Box");
    EXPECT_EQ(rules[0].getPairedOption(), "");
    EXPECT_EQ(rules[1].getConnectionOption(), "C");
    EXPECT_EQ(rules[1].getPairedOption(), "backward");

    PropertyTable table;
    option.AddToPropertyTable(table);
    double roll = 0;
    ASSERT_TRUE(table.getCell(0, "RotationOffsetRoll", roll));
    EXPECT_NEAR(roll, 180.0, 1e-9);
    std::vector<std::string> header;
    table.getHeader(header);
    EXPECT_EQ(header.size(), 9u);
}

TEST(CardioidOrientationOption, RulesFollowTheNeighboursModelAndOrientation)
{
    EngineStack stack("Default");
    const auto forward = stack.option(0, "forward");
    ASSERT_NE(forward, nullptr);
    // The component itself needs an active cardioid option.
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Below), stack.cluster), "");
    ASSERT_TRUE(stack.subs[0]->setActiveOption(forward));
    // Neighbour without cardioid option: the paired option is not looked at, the first rule wins.
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Below), stack.cluster), "Turned");
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "forward")));
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Below), stack.cluster), "")
        << "forward matches neither rule (one needs backward, the other has no paired option)";
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "backward")));
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Below), stack.cluster), "Turned");
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Above), stack.cluster), "")
        << "nothing joined above the top sub";
    EXPECT_EQ(forward->DetermineConnectionOption(stack.subs[0], jointAt(Below), nullptr), "");
}

TEST(CardioidOrientationOption, ActivationSetsBothSidesOfEachJointAndAnnounces)
{
    EngineStack stack("Ground");
    testing::ChangeRecorder recorder;
    stack.subs[1]->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    ASSERT_TRUE(stack.subs[1]->setActiveOption(stack.option(1, "backward")));
    EXPECT_EQ(recorder.count(hardware::ASPECT_COMPONENT_CHANGED), 1u);
    // A ground stack builds upwards: sub 1 stands on sub 0 and carries sub 2.
    EXPECT_EQ(stack.activeConnectionOption(1, Below), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(0, Above), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(1, Above), "Turned");
    EXPECT_EQ(stack.activeConnectionOption(2, Below), "Turned");
    stack.subs[1]->RemoveListener(&recorder);
}

TEST(CardioidOrientationOption, NoNeighbourInTheClusterAppliesNothing)
{
    EngineStack stack("Default", false);
    testing::ChangeRecorder recorder;
    stack.subs[0]->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    EXPECT_TRUE(stack.subs[0]->setActiveOption(stack.option(0, "forward")));
    EXPECT_TRUE(recorder.messages().empty());
    stack.subs[0]->RemoveListener(&recorder);
}

TEST(CardioidOrientationOption, WhereItMayBeSet)
{
    {
        EngineStack flown("Flown");
        const auto option = flown.option(0, "forward");
        EXPECT_TRUE(option->CanSetAsActiveOption(flown.subs[0]));
        EXPECT_FALSE(option->CanSetAsActiveOption(flown.subs[1])) << "second child of a flown cluster";
        EXPECT_TRUE(option->CanSetAsActiveOption(flown.subs[2]));
        EXPECT_FALSE(flown.subs[1]->setActiveOption(option));
    }
    for (const char* configuration : { "Ground", "Default" }) {
        EngineStack stack(configuration);
        EXPECT_TRUE(stack.option(0, "forward")->CanSetAsActiveOption(stack.subs[1])) << configuration;
    }
    const auto loose = sub();
    EXPECT_FALSE(std::dynamic_pointer_cast<CardioidOrientationOption>(loose->getOption("hardware/cardioidorientation/forward"))
                     ->CanSetAsActiveOption(loose))
        << "not in a cluster";
    std::uint64_t aspect = 5;
    EXPECT_FALSE(CardioidOrientationOption("forward").UpdateHardwareComponent(loose, aspect));
    EXPECT_EQ(aspect, 5u);
}

} // namespace
} // namespace velmora::data::options
