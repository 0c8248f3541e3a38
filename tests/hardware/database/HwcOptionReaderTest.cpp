/*
 * Checks how readHwcOptions turns an Options element into an option tree on a component's option
 * manager. It also checks that the tree's root is registered in the OptionFactory singleton under
 * the component's lower-cased name. Each test builds a named component with withOptions, then
 * inspects the tree through GetRootOption and GetOption paths. activePaths shows which options
 * were activated as defaults. Because the catalogue outlives each test, every test uses a new
 * name, except the twin test, which relies on a name already taken to see which tree the catalogue
 * keeps.
 */
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "options/OptionFactory.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace velmora;
using data::options::Option;
using data::options::OptionFactory;

namespace {

// A component of that name with the Options section read; names must differ between tests, as the
// option catalogue lives for the whole process.
std::unique_ptr<hardware::HardwareComponentImpl> withOptions(const std::string& name, const std::string& options)
{
    auto component = std::make_unique<hardware::HardwareComponentImpl>();
    {
        hardware::HardwareComponentImpl::FileFields fields(*component);
        // The name is set before the options are read because the root is registered under it:
        // "ReaderTree" becomes "readertree".
        fields.name = name;
    }
    auto element = hwc::parseDocument(options);
    // EXPECT is used rather than ASSERT because the helper returns a value, so a null element is
    // still passed on to the reader.
    EXPECT_NE(element, nullptr);
    HwcFileParser::readHwcOptions(element.get(), component.get());
    return component;
}

std::vector<std::string> activePaths(hardware::HardwareComponentImpl& component)
{
    std::vector<std::string> paths;
    for (const auto& option : component.getOptionManager().GetAllActiveOptions())
        paths.push_back(option->GetRelativePath(0, 0).toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(OptionReader, BuildsTheTreeAndActivatesTheGroupsDefaults)
{
    auto c = withOptions("ReaderTree", R"(<Options>
        <OptionGroup name="cluster" required="yes">
          <OptionGroup name="clusterconfig" datatype="ClusterConfig" default="Wide">
            <Option name="wide"/><Option name="narrow"/><Option name="WIDE"/>
          </OptionGroup>
        </OptionGroup></Options>)");
    auto& manager = c->getOptionManager();
    const auto root = manager.GetRootOption();
    ASSERT_NE(root, nullptr);
    const auto group = root->GetOption("cluster/clusterconfig");
    ASSERT_NE(group, nullptr);
    // The refused one is "WIDE": option names are compared without regard to case.
    EXPECT_EQ(group->getNumChildren(), 2u); // the second "wide" is refused
    EXPECT_TRUE(group->getRequired());
    const auto wide = root->GetOption("cluster/clusterconfig/wide");
    ASSERT_NE(wide, nullptr);
    // default="Wide" marks "wide", again without regard to case.
    EXPECT_TRUE(wide->getIsDefault());
    // Options joined their group before the group joined "cluster": they keep the group's flags.
    EXPECT_FALSE(wide->getRequired());
    EXPECT_TRUE(manager.IsInitialized());
    // The active path is the group's default, fully lower-cased.
    EXPECT_EQ(activePaths(*c), std::vector<std::string> { "readertree/cluster/clusterconfig/wide" });
    EXPECT_EQ(OptionFactory::Instance().GetOption("readertree"), root);
}

TEST(OptionReader, GroupAttributesInOtherCaseAreNotRead)
{
    // Tag names in lower case are still read, but the attributes "Name" and "Default" are looked
    // up with exact case and so are missed, while "datatype" is found.
    auto c = withOptions("ReaderCase", R"(<options><optiongroup Name="x" datatype="clusterconfig" Default="a">
        <option name="a"/></optiongroup></options>)");
    const auto root = c->getOptionManager().GetRootOption();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getNumChildren(), 1u);
    const auto group = root->getChildren().front();
    EXPECT_EQ(group->getName(), "");
    EXPECT_EQ(group->getDefaultOptionName(), "");
    // With no default found, nothing is activated and the manager stays uninitialized.
    EXPECT_FALSE(c->getOptionManager().IsInitialized());
}

TEST(OptionReader, EqualDependenciesAreAddedOnceAndIncompleteOnesNotAtAll)
{
    auto c = withOptions("ReaderDeps", R"(<Options><OptionGroup name="g" datatype="clusterconfig">
        <Option name="o"><Dependencies>
          <Dependency><Option path="a/b" name="x"/><Option path="c/d" name="y"/></Dependency>
          <Dependency><Option path="A/B" name="X" isActive="no"/><Option path="c/d" name="y"/></Dependency>
          <Dependency><Option path="c/d" name="y"/><Option path="a/b" name="x"/></Dependency>
          <Dependency><Option path="a/b"/></Dependency>
        </Dependencies></Option></OptionGroup></Options>)");
    const auto option = c->getOptionManager().GetRootOption()->GetOption("g/o");
    ASSERT_NE(option, nullptr);
    // The first three dependencies hold two distinct ones between them; the fourth has no name and
    // adds nothing.
    EXPECT_EQ(option->getDependencies().size(), 2u) << option->GetDependencyListString();
}

TEST(OptionReader, AGroupWithoutABuilderKeepsItsNodeButNoOptions)
{
    auto c = withOptions("ReaderUnknown", R"(<Options>
        <OptionGroup name="m" datatype="nosuchtype" default="x"><Option name="x"/></OptionGroup>
        <OptionGroup name="k" datatype="clusterconfig" default="y"><Option name="y"/></OptionGroup></Options>)");
    const auto root = c->getOptionManager().GetRootOption();
    ASSERT_NE(root, nullptr);
    // The unknown datatype still gives a node, but with no options under it and no default; the
    // next group is read as usual.
    const auto mystery = root->GetOption("m");
    ASSERT_NE(mystery, nullptr);
    EXPECT_EQ(mystery->getNumChildren(), 0u);
    EXPECT_EQ(activePaths(*c), std::vector<std::string> { "readerunknown/k/y" });
}

TEST(OptionReader, ARefusedLastTopLevelGroupDropsTheTree)
{
    // "G" repeats "g" without regard to case and is refused. Because it is the last top-level
    // group, the whole tree is dropped and nothing is registered.
    auto c = withOptions("ReaderRepeat", R"(<Options>
        <OptionGroup name="g" datatype="clusterconfig" default="a"><Option name="a"/></OptionGroup>
        <OptionGroup name="G" datatype="clusterconfig"><Option name="b"/></OptionGroup></Options>)");
    EXPECT_EQ(c->getOptionManager().GetRootOption(), nullptr);
    EXPECT_EQ(OptionFactory::Instance().GetOption("readerrepeat"), nullptr);
    // Options outside any group give no tree at all.
    auto none = withOptions("ReaderNoGroups", "<Options><Option name='a'/></Options>");
    EXPECT_EQ(none->getOptionManager().GetRootOption(), nullptr);
}

TEST(OptionReader, ASecondComponentOfOneNameUsesTheFirstTreesDefaults)
{
    auto first = withOptions("ReaderTwin", R"(<Options><OptionGroup name="g" datatype="clusterconfig" default="a">
        <Option name="a"/><Option name="b"/></OptionGroup></Options>)");
    // The same name in another case, so the catalogue already holds the first component's tree.
    auto second = withOptions("readertwin", R"(<Options><OptionGroup name="g" datatype="clusterconfig" default="b">
        <Option name="a"/><Option name="b"/></OptionGroup></Options>)");
    const auto registered = OptionFactory::Instance().GetOption("readertwin");
    EXPECT_EQ(registered, first->getOptionManager().GetRootOption());
    EXPECT_NE(second->getOptionManager().GetRootOption(), registered);
    const auto active = second->getOptionManager().GetAllActiveOptions();
    ASSERT_EQ(active.size(), 1u);
    // The second component keeps a root of its own, but its one active option is the g/b node of
    // the first tree.
    EXPECT_EQ(active.front(), registered->GetOption("g/b")); // a node of the first tree
}

TEST(OptionReader, NullArgumentsAreIgnored)
{
    auto element = hwc::parseDocument("<Options><OptionGroup name='g'/></Options>");
    HwcFileParser::readHwcOptions(element.get(), nullptr);
    // With null arguments, the group reader reports false.
    EXPECT_FALSE(HwcFileParser::readHwcOptionGroups(element.get(), nullptr, nullptr));
}

} // namespace
