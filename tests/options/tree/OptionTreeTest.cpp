/*
 * Tests the Option tree itself: names lowercased and hashed to integer keys, parent-child links,
 * inherited flags, default marks, relative paths, and lookups by path or by predicate. Children
 * join through AddOption, which refuses names that clash after lowercasing and copies some flags
 * from the parent at that moment. A path is a slash-separated list of names, resolved one segment
 * at a time from the node that is asked.
 */
#include "options/tree/Option.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::data::options {
namespace {

// The second constructor argument stays empty, and the flags default to off.
Option::Ptr make(const juce::String& name, const juce::String& defaultName = "", bool required = false,
                 bool hidden = false)
{
    return std::make_shared<Option>(name, "", required, defaultName, hidden);
}

// Collects the names so that a search order can be compared as one whole list.
std::vector<std::string> names(const std::vector<Option::Ptr>& options)
{
    std::vector<std::string> out;
    for (const auto& option : options)
        out.push_back(option->getName().toStdString());
    return out;
}

TEST(OptionKeys, KeysOfTheGroupAndTypeNames)
{
    // Pins the KeyOf result for each name. The key depends only on the lowercased name, so SpmFile
    // and spmfile agree, and the empty name gives 0.
    const struct
    {
        const char* name;
        int key;
    } cases[] = {
        { "hardware", 116909544 },          { "cluster", 872092154 },       { "cardioidorientation", 1447574879 },
        { "spmfile", -2000987348 },         { "horncert", -334297561 },     { "clusterconfig", -1379946052 },
        { "assemblyorientation", 464989226 }, { "", 0 },                    { "SpmFile", -2000987348 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Option::KeyOf(c.name), c.key) << c.name;
    EXPECT_EQ(OPTION_GROUP_HARDWARE_KEY, 116909544);
    EXPECT_EQ(OPTION_TYPE_ASSEMBLY_ORIENTATION_KEY, 464989226);
    EXPECT_EQ(OPTION_TYPE_SPM_FILE_KEY, -2000987348);
    EXPECT_EQ(SPM_FILE_OPTION_TYPE_PATH, "hardware/spmfile");
    EXPECT_EQ(CLUSTER_CONFIG_OPTION_TYPE_PATH, "cluster/clusterconfig");
    // Names are stored lowercased.
    EXPECT_EQ(make("MiXeD")->getName(), "mixed");
}

TEST(OptionTree, SiblingsDifferingOnlyInCaseAreRefused)
{
    auto group = make("g");
    EXPECT_TRUE(group->AddOption(make("Wide")));
    // WIDE clashes with wide once lowercased, and null is refused, so one child remains.
    EXPECT_FALSE(group->AddOption(make("WIDE")));
    EXPECT_FALSE(group->AddOption(nullptr));
    EXPECT_EQ(group->getNumChildren(), 1u);
}

TEST(OptionTree, FlagsAreInheritedOneLevelWhenAdded)
{
    auto top = make("top", "", true, true);
    auto middle = make("middle");
    auto leaf = make("leaf");
    // The leaf gets no flags when middle later joins top. Inheritance reaches one level and
    // happens only inside AddOption.
    ASSERT_TRUE(middle->AddOption(leaf)); // added before middle joins top
    ASSERT_TRUE(top->AddOption(middle));
    EXPECT_TRUE(middle->getRequired());
    EXPECT_TRUE(middle->getHideApi());
    EXPECT_FALSE(leaf->getRequired());
    EXPECT_FALSE(leaf->getHideApi());

    // A parent with no flags leaves the child's own flags set.
    auto plain = make("plain");
    auto ownFlags = make("own", "", true, true);
    ASSERT_TRUE(plain->AddOption(ownFlags));
    EXPECT_TRUE(ownFlags->getRequired());
    EXPECT_TRUE(ownFlags->getHideApi());
}

TEST(OptionTree, DefaultMarks)
{
    auto group = make("g", "a");
    auto a = make("A");
    auto b = make("b");
    group->AddOption(a);
    group->AddOption(b);
    // The default name is compared with the lowercased child name, so A becomes the default for a.
    EXPECT_TRUE(a->getIsDefault());
    EXPECT_FALSE(b->getIsDefault());

    auto noDefault = make("h");
    auto unnamed = make("");
    auto named = make("x");
    noDefault->AddOption(unnamed);
    noDefault->AddOption(named);
    // With no default name, the unnamed child counts as the default, because its empty name equals
    // the empty default.
    EXPECT_TRUE(unnamed->getIsDefault());
    EXPECT_FALSE(named->getIsDefault());
}

struct Tree
{
    Option::Ptr root = make("comp");
    Option::Ptr group = make("hardware");
    Option::Ptr type = make("spmfile");
    Option::Ptr leaf = make("x");
    Tree()
    {
        type->AddOption(leaf);
        group->AddOption(type);
        root->AddOption(group);
    }
};

TEST(OptionTree, RelativePaths)
{
    Tree t;
    // front drops segments from the root end and back drops them from the leaf end, so the leaf
    // with 1,1 loses comp and x and gives hardware/spmfile. Dropping all the segments, or more
    // than exist, gives an empty string.
    const struct
    {
        Option::Ptr option;
        int front, back;
        const char* expected;
    } cases[] = {
        { t.leaf, 0, 0, "comp/hardware/spmfile/x" }, { t.leaf, 1, 1, "hardware/spmfile" },
        { t.leaf, 1, 0, "hardware/spmfile/x" },      { t.root, 1, 1, "" },
        { t.group, 1, 1, "" },                       { t.leaf, 9, 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.option->GetRelativePath(c.front, c.back), c.expected)
            << c.option->getName() << " " << c.front << "," << c.back;
    // GetRoot returns a raw pointer to the topmost ancestor.
    EXPECT_EQ(t.leaf->GetRoot(), t.root.get());
}

TEST(OptionTree, PathLookups)
{
    Tree t;
    EXPECT_EQ(t.root->GetOption("hardware/spmfile/x"), t.leaf);
    // Each segment is matched without regard to case.
    EXPECT_EQ(t.root->GetOption("HARDWARE/SpmFile/X"), t.leaf);
    EXPECT_EQ(t.root->GetOption(""), nullptr);
    EXPECT_EQ(t.root->GetOption("hardware/nothing"), nullptr);
    // A trailing slash asks for a child with key 0, and only an unnamed child has that key.
    EXPECT_EQ(t.root->GetOption("hardware/spmfile/"), nullptr);
    t.type->AddOption(make(""));
    EXPECT_NE(t.root->GetOption("hardware/spmfile/"), nullptr) << "a trailing delimiter looks for key 0";
    EXPECT_EQ(t.root->GetOption("hardware/spmfile/")->getKey(), 0);
}

TEST(OptionTree, RecursiveSearchOrders)
{
    auto root = make("r");
    auto g1 = make("g1");
    auto g2 = make("g2");
    g1->AddOption(make("a"));
    g1->AddOption(make("b"));
    root->AddOption(g1);
    root->AddOption(g2);
    const auto always = [](const Option::Ptr&) { return true; };
    // The recursive list puts each child's descendants before the child itself: a and b, then g1
    // and g2. The non-recursive list holds only the direct children.
    EXPECT_EQ(names(root->GetOptions(always, true)), (std::vector<std::string> { "a", "b", "g1", "g2" }));
    EXPECT_EQ(names(root->GetOptions(always, false)), (std::vector<std::string> { "g1", "g2" }));
    // The single lookup tests a child before its descendants, so it stops at g1, unlike the list
    // order above.
    EXPECT_EQ(root->GetOption(always, true), g1);
    const auto leafB = [](const Option::Ptr& o) { return o->getName() == "b"; };
    EXPECT_EQ(root->GetOption(leafB, true)->getName(), "b");
    // b is a grandchild, so it is not found without recursion.
    EXPECT_EQ(root->GetOption(leafB, false), nullptr);
    int calls = 0;
    // A childless node never calls the predicate.
    make("empty")->GetOption([&](const Option::Ptr&) { return ++calls > 0; }, true);
    EXPECT_EQ(calls, 0);
}

TEST(OptionTree, CreatePathAndFindIgnoreCase)
{
    EXPECT_EQ(CreatePath({ "Hardware", "SpmFile" }), "hardware/spmfile");
    // Empty segments are kept, which gives a double slash.
    EXPECT_EQ(CreatePath({ "a", "", "b" }), "a//b");
    EXPECT_EQ(CreatePath({}), "");
    // The first argument is searched for inside the second. An empty needle matches anything, even
    // an empty text, while a non-empty needle never matches an empty text.
    EXPECT_TRUE(std::findIgnoreCase("row", "DefaultRow"));
    EXPECT_TRUE(std::findIgnoreCase("", "anything"));
    EXPECT_TRUE(std::findIgnoreCase("", ""));
    EXPECT_FALSE(std::findIgnoreCase("x", ""));
    EXPECT_FALSE(std::findIgnoreCase("column", "DefaultRow"));
}

TEST(OptionTree, DestroyingAGroupLeavesAHeldLeafWithoutParent)
{
    Option::Ptr leaf;
    {
        Tree t;
        leaf = t.leaf;
    }
    // The parent link does not keep the parent alive. Once the tree is destroyed, the held leaf
    // has no parent and is its own root.
    EXPECT_EQ(leaf->getParent(), nullptr);
    EXPECT_EQ(leaf->GetRoot(), leaf.get());
    juce::StringArray segments;
    // The path segments then hold only the leaf's own name.
    EXPECT_TRUE(leaf->GetPathSegments(segments));
    EXPECT_EQ(segments.joinIntoString("/"), "x");
}

} // namespace
} // namespace velmora::data::options
