/*
 * Tests how an Option decides whether it is valid from its dependencies and the options that are
 * currently active. Each OptionDependency is an AND of DependencyElements, and each element names
 * a component, a type path and an option name. An option's list of dependencies is an OR, and
 * matching ignores case. The Fixture builds a small tree under the root comp so that elements
 * resolve to real leaves, while the tested option stays outside that tree. The file also pins the
 * text form, duplicate refusal in AddDependency and the hash.
 */
#include "options/tree/Option.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::data::options {
namespace {

// Packs the four fields so the case tables stay compact; isActive defaults to true.
DependencyElement element(const char* component, const char* path, const char* name, bool isActive = true)
{
    return DependencyElement { component, path, name, isActive };
}

// comp/hardware/spmfile/{a,b} and comp/cluster/clusterconfig/c, and a leaf to test.
struct Fixture
{
    // The name comp is the component that the dependency elements must name.
    Option::Ptr root = std::make_shared<Option>("comp", "", false, "", false);
    Option::Ptr a = leaf("hardware", "spmfile", "a");
    Option::Ptr b = leaf("hardware", "spmfile2", "b");
    Option::Ptr c = leaf("cluster", "clusterconfig", "c");
    Option::Ptr tested = std::make_shared<Option>("t", "", false, "", false);

    // Finds the group and type children by name and creates each one only if it is missing.
    // Several leaves therefore share one hardware group, and each leaf takes its type name as its
    // second constructor argument.
    Option::Ptr leaf(const char* group, const char* type, const char* name)
    {
        auto g = root->GetOption(juce::StringRef(group));
        if (!g) {
            g = std::make_shared<Option>(group, "", false, "", false);
            root->AddOption(g);
        }
        auto t = g->GetOption(juce::StringRef(type));
        if (!t) {
            t = std::make_shared<Option>(type, type, false, "", false);
            g->AddOption(t);
        }
        auto l = std::make_shared<Option>(name, type, false, "", false);
        t->AddOption(l);
        return l;
    }
};

TEST(OptionValidity, OrOfAnds)
{
    Fixture f;
    // An option with no dependencies is valid whatever is active.
    EXPECT_TRUE(f.tested->GetIsValid({}));
    EXPECT_TRUE(f.tested->GetIsValid({ f.a }));

    f.tested->AddDependency(OptionDependency({ element("COMP", "Hardware/SpmFile", "A") }));
    const struct
    {
        std::vector<Option::Ptr> active;
        bool valid;
    } oneElement[] = { { {}, false }, { { f.a }, true }, { { f.b }, false }, { { f.c, f.a }, true } };
    for (const auto& c : oneElement)
        EXPECT_EQ(f.tested->GetIsValid(c.active), c.valid) << c.active.size();

    // A new fixture, so g's option starts with no dependencies.
    Fixture g;
    g.tested->AddDependency(OptionDependency({ element("comp", "hardware/spmfile", "a"),
                                               element("comp", "cluster/clusterconfig", "c", false) }));
    EXPECT_FALSE(g.tested->GetIsValid({ g.a })) << "an AND with one element missing; isActive false still required";
    EXPECT_TRUE(g.tested->GetIsValid({ g.a, g.c }));
    g.tested->AddDependency(OptionDependency({ element("comp", "hardware/spmfile2", "b") }));
    EXPECT_TRUE(g.tested->GetIsValid({ g.b })) << "the second dependency holds";
}

TEST(OptionValidity, AnotherComponentDoesNotMatch)
{
    Fixture f;
    // The component name must match too; a matching path and name are not enough.
    f.tested->AddDependency(OptionDependency({ element("other", "hardware/spmfile", "a") }));
    EXPECT_FALSE(f.tested->GetIsValid({ f.a }));
}

TEST(OptionValidity, ValidLeafOnlyWithoutChildren)
{
    Fixture f;
    const auto group = f.root->GetOption("hardware/spmfile");
    // The type node has children, so it is not a leaf, and therefore not a valid leaf even when a
    // is active.
    EXPECT_FALSE(Option::IsValidLeafOption(group, { f.a }));
    EXPECT_TRUE(Option::IsValidLeafOption(f.a, {}));
    EXPECT_TRUE(Option::IsLeafOption(f.a));
    EXPECT_FALSE(Option::IsLeafOption(group));
}

TEST(OptionDependencies, TextsAndDeduplication)
{
    Fixture f;
    EXPECT_EQ(f.tested->GetDependencyListString(), "");
    EXPECT_EQ(OptionDependency().ToString(), "");
    // An empty dependency is refused and not stored.
    EXPECT_FALSE(f.tested->AddDependency(OptionDependency()));
    EXPECT_TRUE(f.tested->AddDependency(OptionDependency({ element("comp", "hardware/spmfile", "a") })));
    EXPECT_EQ(f.tested->GetDependencyListString(), "[[hardware/spmfile/a]]");
    // This dependency differs only in case and in isActive, so it counts as a duplicate and the
    // list keeps one entry.
    EXPECT_FALSE(f.tested->AddDependency(OptionDependency({ element("COMP", "HARDWARE/spmfile", "A", false) })));
    EXPECT_EQ(f.tested->getDependencies().size(), 1u);

    // The text form leaves out the component and lists path/name pairs, separated by commas,
    // inside brackets.
    const OptionDependency two({ element("c", "hardware/spmfile", "a"), element("c", "cluster/clusterconfig", "b") });
    EXPECT_EQ(two.ToString(), "[hardware/spmfile/a,cluster/clusterconfig/b]");
    const OptionDependency swapped({ element("c", "cluster/clusterconfig", "b"), element("c", "hardware/spmfile", "a") });
    EXPECT_NE(two, swapped) << "equality is position by position";
    // The hash ignores case, as equality does, so dependencies that are equal apart from case hash
    // alike.
    EXPECT_EQ(OptionDependencyHash()(two),
              OptionDependencyHash()(OptionDependency({ element("C", "Hardware/SpmFile", "A"),
                                                        element("c", "cluster/clusterconfig", "B") })));
}

} // namespace
} // namespace velmora::data::options
