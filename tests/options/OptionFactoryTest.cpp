/*
 * Checks OptionFactory, the single shared instance that maps exact datatype words to option
 * builders, builds options with lower-cased names, and keeps component option trees linked under
 * its root for lookup by path. Trees are built with the reader protocol in OptionTreeFromXml.
 * Because the factory is one instance for the process, each test uses component names of its own.
 */
#include "OptionTreeFromXml.h"

#include "options/AssemblyOrientationOption.h"
#include "options/CardioidOrientationOption.h"
#include "options/ClusterConfigOption.h"
#include "options/OptionFactory.h"

#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

namespace velmora::data::options {
namespace {

TEST(OptionFactory, BuildersByTypeWord)
{
    auto& factory = OptionFactory::Instance();
    EXPECT_EQ(&factory, &OptionFactory::Instance());
    // Build lower-cases the name, so "FlownRow" becomes "flownrow". The option keeps the datatype
    // word and is not required.
    const auto assembly = factory.Build("assemblyorientation", "FlownRow");
    ASSERT_NE(std::dynamic_pointer_cast<AssemblyOrientationOption>(assembly), nullptr);
    EXPECT_EQ(assembly->getName(), "flownrow");
    EXPECT_EQ(assembly->getDatatype(), "assemblyorientation");
    EXPECT_FALSE(assembly->getRequired());
    EXPECT_NE(std::dynamic_pointer_cast<CardioidOrientationOption>(factory.Build("cardioidorientation", "forward")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ClusterConfigOption>(factory.Build("clusterconfig", "flown")), nullptr);
    // An unknown word answers "no builder" and adds none.
    EXPECT_FALSE(factory.GetBuilder("nosuchtype"));
    // Build with an unknown word returns null, and the next lookup shows that it registered no
    // builder.
    EXPECT_EQ(factory.Build("nosuchtype", "x"), nullptr);
    EXPECT_FALSE(factory.GetBuilder("nosuchtype"));
    EXPECT_FALSE(factory.GetBuilder("ClusterConfig")) << "lookups are exact; the reader passes lower case";
}

TEST(OptionFactory, RootPathsAndSecondTreesOfOneName)
{
    auto& factory = OptionFactory::Instance();
    // The empty path resolves to the factory's root, whose name is empty.
    EXPECT_EQ(factory.GetOption(""), factory.getRootOption());
    EXPECT_TRUE(factory.GetOption("").get()->getName().isEmpty());
    EXPECT_EQ(factory.GetOption("factorytest-unregistered"), nullptr);

    // Mixed-case names throughout; the registered path is looked up in lower case, including the
    // component name.
    const std::string xml = R"(<Options><OptionGroup name="cluster"><OptionGroup name="ClusterConfig"
        datatype="ClusterConfig" default="Flown"><Option name="Flown"/><Option name="ground"/></OptionGroup>
        </OptionGroup></Options>)";
    auto first = testing::ComponentBuilder(hardware::ComponentType::linearray, "FactoryTestBox").build();
    // Two components share one name, and both trees are installed under it.
    auto second = testing::ComponentBuilder(hardware::ComponentType::linearray, "FactoryTestBox").build();
    ASSERT_TRUE(testing::installOptions(*first, xml));
    ASSERT_TRUE(testing::installOptions(*second, xml));
    // The factory path resolves into the first tree. Its option is a ClusterConfigOption because
    // "ClusterConfig" was lower-cased before the builder lookup.
    const auto registered = factory.GetOption("factorytestbox/cluster/clusterconfig/flown");
    ASSERT_NE(registered, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ClusterConfigOption>(registered), nullptr) << "datatype lower-cased";
    EXPECT_EQ(first->getActiveOption("cluster/clusterconfig"), registered);
    // Both components' defaults resolve through the factory to the first tree's option, yet each
    // component's own lookup stays in its own tree.
    EXPECT_EQ(second->getActiveOption("cluster/clusterconfig"), registered) << "defaults come from the first tree";
    EXPECT_NE(second->getOption("cluster/clusterconfig/flown"), registered) << "its own tree stays its root";
}

TEST(OptionFactory, ReaderProtocolDropsUnparsedAndUnknownOptions)
{
    // "FORWARD" lower-cases to the same name as "forward". "nosuchtype" has no builder, so "m" is
    // never built.
    const std::string xml = R"(<Options>
        <OptionGroup name="hardware" required="yes">
          <OptionGroup name="cardioidorientation" datatype="cardioidorientation" hideApi="yes">
            <Option name="forward"/>
            <Option name="FORWARD"/>
          </OptionGroup>
          <OptionGroup name="mystery" datatype="nosuchtype"><Option name="m"/></OptionGroup>
        </OptionGroup></Options>)";
    const auto root = testing::optionTreeFromXml("FactoryTestReader", xml);
    ASSERT_NE(root, nullptr);
    const auto group = root->GetOption("hardware/cardioidorientation");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getNumChildren(), 1u) << "the second option of one name is refused";
    // Required passes from hardware to its child group, and no further down.
    EXPECT_TRUE(group->getRequired()) << "inherited from hardware when added to it";
    EXPECT_FALSE(root->GetOption("hardware/cardioidorientation/forward")->getRequired()) << "one level only";
    // hideApi, set on the group, does show on its option.
    EXPECT_TRUE(root->GetOption("hardware/cardioidorientation/forward")->getHideApi());
    EXPECT_EQ(root->GetOption("hardware/mystery")->getNumChildren(), 0u);
    // Without any OptionGroup the reader accepts nothing, so no root is returned.
    EXPECT_EQ(testing::optionTreeFromXml("FactoryTestEmpty", "<Options/>"), nullptr);
}

TEST(OptionFactory, DependenciesFromTheFile)
{
    // The third dependency lacks a name, so the reader builds nothing from it. The second differs
    // from the first only in case and isActive, and the expected list holds a single lower-case
    // entry.
    const std::string xml = R"(<Options><OptionGroup name="cluster">
        <OptionGroup name="clusterconfig" datatype="clusterconfig">
          <Option name="flown"><Dependencies>
            <Dependency><Option path="cluster/assemblyorientation" name="flownrow"/></Dependency>
            <Dependency><Option path="CLUSTER/assemblyorientation" name="FlownRow" isActive="no"/></Dependency>
            <Dependency><Option path="cluster/assemblyorientation"/></Dependency>
          </Dependencies></Option>
        </OptionGroup></OptionGroup></Options>)";
    const auto root = testing::optionTreeFromXml("FactoryTestDependencies", xml);
    ASSERT_NE(root, nullptr);
    const auto flown = root->GetOption("cluster/clusterconfig/flown");
    EXPECT_EQ(flown->GetDependencyListString(), "[[cluster/assemblyorientation/flownrow]]");
}

} // namespace
} // namespace velmora::data::options
