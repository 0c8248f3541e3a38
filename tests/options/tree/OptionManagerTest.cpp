/*
 * Drives OptionManager over component trees that are registered in the process-wide
 * OptionCatalogue singleton. Each test builds a ComponentTree, links its root in the catalogue and
 * hands the root to a manager, which records the defaults as active options, one per type. Tests
 * then activate, clear and look up options by path. They check that options from another component
 * are refused, that unmet dependencies and required flags block changes, and that copies share
 * option objects. The catalogue keeps roots between tests, so each tree gets a unique component
 * name unless one is passed in.
 */
#include "options/tree/OptionCatalogue.h"
#include "options/tree/OptionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace velmora::data::options {
namespace {

Option::Ptr newOption(const juce::String& name, const juce::String& defaultName = "", bool required = false)
{
    return std::make_shared<Option>(name, "", required, defaultName, false);
}

// A component tree with a name no other test uses: hardware/spmfile/{a, b} (default a, or
// defaultSpm), cluster/clusterconfig/{flown (required), ground}.
struct ComponentTree
{
    juce::String componentName;
    Option::Ptr root, spmA, spmB, flown, ground;

    explicit ComponentTree(const juce::String& defaultSpm = "a", const juce::String& name = "")
    {
        // The static counter gives each tree a distinct name across the whole run, so catalogue
        // entries left by earlier tests never collide.
        static std::atomic<int> counter { 0 };
        componentName = name.isNotEmpty() ? name : "managertest" + juce::String(++counter);
        root = newOption(componentName);
        auto hardware = newOption("hardware");
        // The type name is capitalised here while lookups use lowercase paths. Its default name
        // marks which child starts out active.
        auto spm = newOption("SpmFile", defaultSpm);
        spmA = newOption("a");
        spmB = newOption("b");
        spm->AddOption(spmA);
        spm->AddOption(spmB);
        hardware->AddOption(spm);
        auto cluster = newOption("cluster");
        auto config = newOption("clusterconfig");
        // flown is required, so once it is active it cannot be cleared.
        flown = newOption("flown", "", true);
        ground = newOption("ground");
        config->AddOption(flown);
        config->AddOption(ground);
        cluster->AddOption(config);
        root->AddOption(hardware);
        root->AddOption(cluster);
    }

    // As the reader does: link under the catalogue, then install in the manager.
    void install(OptionManager& manager, bool link = true)
    {
        // Passing false skips registration. This is for the test in which the catalogue already
        // holds a root of the same name.
        if (link)
            OptionCatalogue::Instance().LinkComponentRoot(root);
        manager.SetRootOption(root);
    }
};

TEST(OptionManager, DefaultsAreRecordedAndPathsListed)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    EXPECT_TRUE(manager.IsInitialized());
    // Only spmfile has a default, so exactly one path is listed, with the component name
    // lowercased.
    EXPECT_EQ(manager.ListDefaultOptionPaths().joinIntoString(";"), tree.componentName.toLowerCase() + "/hardware/spmfile/a");
    EXPECT_EQ(manager.GetActiveOption("hardware/spmfile"), tree.spmA);
    EXPECT_TRUE(manager.HasOption("hardware/spmfile/b"));
}

TEST(OptionManager, ActivationReplacesPerTypeAndKeepsTheSameName)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    EXPECT_TRUE(manager.SetActiveOption(tree.spmB));
    // Activating the option that is already active succeeds again. Each type holds one active
    // option, so spmB replaces spmA and the count stays at 1.
    EXPECT_TRUE(manager.SetActiveOption(tree.spmB));
    EXPECT_EQ(manager.GetAllActiveOptions().size(), 1u);
    // A bare type name is enough for this lookup.
    EXPECT_EQ(manager.GetActiveOption("spmfile"), tree.spmB);
    // ground belongs to a second type, so the count rises to 2.
    EXPECT_TRUE(manager.SetActiveOption(tree.ground));
    EXPECT_EQ(manager.GetAllActiveOptions().size(), 2u);
    EXPECT_FALSE(manager.SetActiveOption(nullptr));
}

TEST(OptionManager, OptionsOfAnotherModelAreRefusedAndCaseOfTheRootDoesNotMatter)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    ComponentTree other;
    // other has a different component name, so its option is refused.
    EXPECT_FALSE(manager.SetActiveOption(other.spmB));
    ComponentTree sameNameOtherCase("b", tree.componentName.toUpperCase());
    // The same name in upper case counts as the same component, and the manager then stores this
    // tree's option object, not the installed one.
    EXPECT_TRUE(manager.SetActiveOption(sameNameOtherCase.spmB));
    EXPECT_EQ(manager.GetActiveOption("hardware/spmfile"), sameNameOtherCase.spmB);
}

TEST(OptionManager, AnUnmetDependencyKeepsThePreviousOption)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    // spmB now needs ground to be active. Nothing in cluster/clusterconfig is active yet, so
    // activation fails and spmA stays.
    tree.spmB->AddDependency(OptionDependency({ DependencyElement { tree.componentName, "cluster/clusterconfig", "ground" } }));
    EXPECT_FALSE(manager.SetActiveOption(tree.spmB));
    EXPECT_EQ(manager.GetActiveOption("hardware/spmfile"), tree.spmA);
    ASSERT_TRUE(manager.SetActiveOption(tree.ground));
    EXPECT_TRUE(manager.SetActiveOption(tree.spmB));
}

TEST(OptionManager, ClearingIsExactAndKeepsRequiredOptions)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    ASSERT_TRUE(manager.SetActiveOption(tree.flown));
    // Clearing needs the path in its exact case, so the upper-case path finds nothing to clear.
    EXPECT_FALSE(manager.ClearActiveOption("HARDWARE/SPMFILE"));
    EXPECT_FALSE(manager.ClearActiveOption("cluster/clusterconfig")) << "flown is required";
    EXPECT_EQ(manager.GetActiveOption("cluster/clusterconfig"), tree.flown);
    EXPECT_TRUE(manager.ClearActiveOption("hardware/spmfile"));
    EXPECT_EQ(manager.GetActiveOption("hardware/spmfile"), nullptr);
    // A second clear fails, because nothing is active there any more.
    EXPECT_FALSE(manager.ClearActiveOption("hardware/spmfile"));
}

TEST(OptionManager, ActiveLookupsByText)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    ASSERT_TRUE(manager.SetActiveOption(tree.ground));
    // GetActiveOption ignores case and accepts a bare type name, while GetActiveOptions matches
    // case exactly. An empty string makes the list form return every active option and the single
    // form return some active option.
    EXPECT_EQ(manager.GetActiveOption("SPMFILE"), tree.spmA);
    EXPECT_TRUE(manager.GetActiveOptions("SPMFILE").empty());
    EXPECT_EQ(manager.GetActiveOptions("spmfile").size(), 1u);
    EXPECT_EQ(manager.GetActiveOptions("").size(), 2u);
    EXPECT_NE(manager.GetActiveOption(""), nullptr);
}

TEST(OptionManager, WithoutDefaultsNeverInitialisedButOptionsAreFound)
{
    // With an empty default name, no child is marked default, so the manager never reports itself
    // initialised and HasOption is false. GetOption and GetOptions still walk the tree, although
    // an empty path returns nothing.
    ComponentTree tree("");
    OptionManager manager;
    tree.install(manager);
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_FALSE(manager.HasOption("hardware/spmfile/a"));
    EXPECT_EQ(manager.GetOption("hardware/spmfile/a"), tree.spmA);
    EXPECT_EQ(manager.GetOptions("hardware/spmfile").size(), 2u);
    EXPECT_TRUE(manager.GetOptions("").empty());
}

TEST(OptionManager, PredicateSearchesStartBelowThePath)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    const auto always = [](const Option::Ptr&) { return true; };
    // A recursive search starts among the children of the path, so the first match is spmA rather
    // than the type node. An empty path yields null.
    EXPECT_EQ(manager.GetOption("hardware/spmfile", Option::Predicate(always), true), tree.spmA);
    EXPECT_EQ(manager.GetOption("", Option::Predicate(always), true), nullptr);
    // Both spm leaves have no children and no dependencies, so both pass as valid leaves.
    const auto valid = manager.GetOptions("hardware/spmfile", Option::ActivePredicate(&Option::IsValidLeafOption), true);
    EXPECT_EQ(valid.size(), 2u);
}

TEST(OptionManager, CopyAndSwapShareTheOptionObjects)
{
    ComponentTree tree;
    OptionManager manager;
    tree.install(manager);
    // The copy holds the same shared option objects, so the pointer comparisons succeed.
    OptionManager copy(manager);
    EXPECT_EQ(copy.GetActiveOption("spmfile"), tree.spmA);
    EXPECT_EQ(copy.GetRootOption(), tree.root);
    OptionManager empty;
    // The swap moves all state, including the initialised flag, from copy to empty.
    swap(copy, empty);
    EXPECT_EQ(copy.GetRootOption(), nullptr);
    EXPECT_EQ(empty.GetActiveOption("spmfile"), tree.spmA);
    EXPECT_TRUE(empty.IsInitialized());
}

TEST(OptionManager, ASecondTreeOfTheSameNameTakesItsDefaultsFromTheFirst)
{
    ComponentTree first;
    OptionManager firstManager;
    first.install(firstManager);
    ComponentTree second("a", first.componentName);
    // The catalogue already holds a root with this name, so linking the second root fails.
    // Installing the second tree without linking still sets its root, but its active defaults
    // resolve to the first tree's objects.
    EXPECT_FALSE(OptionCatalogue::Instance().LinkComponentRoot(second.root));
    OptionManager secondManager;
    second.install(secondManager, false);
    EXPECT_EQ(secondManager.GetRootOption(), second.root);
    EXPECT_EQ(secondManager.GetActiveOption("spmfile"), first.spmA);
    // An empty path gives the catalogue's own root, and an unknown component gives null.
    EXPECT_EQ(OptionCatalogue::Instance().GetOption(""), OptionCatalogue::Instance().getRootOption());
    EXPECT_EQ(OptionCatalogue::Instance().GetOption("nosuchcomponent"), nullptr);
}

} // namespace
} // namespace velmora::data::options
