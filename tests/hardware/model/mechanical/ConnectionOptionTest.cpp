/*
 * Tests ConnectionOption, where an option can refine a parent option held by shared pointer. Name
 * and position come from the root of the parent chain, and friendly name, offset and lists fall
 * back to the parent when the child has none of its own. Equality compares the resolved name
 * exactly, and All matches any single side. Copy, move and swap carry all data, including the
 * parent link, and self-comparison, self-swap and self-assignment leave the data intact. Several
 * checks change the parent after the child is built, so the child must read the parent on each
 * call rather than copy its values.
 */
#include "hardware/model/mechanical/ConnectionOption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velmora::mechanical {
namespace {

// Returns a shared option so that it can serve as a parent to refining options.
std::shared_ptr<ConnectionOption> defined(const std::string& name, ConnectionPosition position)
{
    return std::make_shared<ConnectionOption>(name, position);
}

TEST(ConnectionOption, RefiningOptionAnswersWithItsParent)
{
    const auto parent = defined("Hang", Below);
    // Built from the parent pointer alone, the child has no name or position of its own.
    const ConnectionOption child(parent);
    EXPECT_EQ(child.getName(), "Hang");
    EXPECT_EQ(child.getPosition(), Below);
    EXPECT_EQ(child.getParent(), parent);
    EXPECT_FALSE(child.hasFriendlyName());
    // With no friendly name on either option, the friendly name falls back to the resolved plain
    // name.
    EXPECT_EQ(child.getFriendlyName(), "Hang") << "no friendly name anywhere: the parent's own name";
    EXPECT_FALSE(child.hasOffset());
    EXPECT_EQ(child.getOffset(), Placement()) << "identity without offsets";

    // Set after the child exists; the child must see it, so values are read from the parent at
    // call time.
    parent->setFriendlyName("Hang from below");
    EXPECT_TRUE(child.hasFriendlyName());
    EXPECT_EQ(child.getFriendlyName(), "Hang from below");

    Placement moved;
    moved.setLocation({ 0, 0, -0.1 });
    parent->setOffset(moved);
    EXPECT_TRUE(child.hasOffset());
    EXPECT_EQ(child.getOffset(), moved);

    // A chain of two: the root answers the name.
    const auto middle = std::make_shared<ConnectionOption>(parent);
    // grandchild refines middle, which refines parent, so name and position resolve two levels up.
    const ConnectionOption grandchild(middle);
    EXPECT_EQ(grandchild.getName(), "Hang");
    EXPECT_EQ(grandchild.getPosition(), Below);
}

TEST(ConnectionOption, OwnValuesWinOverTheParents)
{
    const auto parent = defined("Hang", Below);
    parent->setFriendlyName("Parent");
    parent->setMaskedPickPoints({ "Front" });
    ConnectionOption child(parent);
    child.setFriendlyName("Child");
    child.setMaskedPickPoints({ "Rear" });
    EXPECT_EQ(child.getFriendlyName(), "Child");
    EXPECT_EQ(child.getMaskedPickPoints(), std::vector<std::string>{ "Rear" });
    // The child's own mask list replaces the parent's entirely rather than merging, so Front is no
    // longer masked.
    EXPECT_FALSE(child.masksPickPoint("Front"));
}

TEST(ConnectionOption, ListsFallBackToTheParentWhenEmpty)
{
    const auto parent = defined("Hang", Below);
    parent->setMaskedPickPoints({ "FrontPick" });
    parent->setDefaultPickPointOverrides({ "Rear" });
    parent->setConnectionPointOverrides({ "A" });
    const ConnectionOption child(parent);
    EXPECT_EQ(child.getMaskedPickPoints(), std::vector<std::string>{ "FrontPick" });
    EXPECT_TRUE(child.masksPickPoint("frontpick")) << "masks compare ignoring case";
    EXPECT_TRUE(child.masksPickPoint("FRONTPICK"));
    // Masks must match the whole name: FrontPick2 is not masked even though it begins with
    // FrontPick.
    EXPECT_FALSE(child.masksPickPoint("FrontPick2"));
    EXPECT_TRUE(child.hasDefaultPickPointOverrides());
    EXPECT_EQ(child.getDefaultPickPointOverrides(), std::vector<std::string>{ "Rear" });
    EXPECT_TRUE(child.hasConnectionPointOverrides());
    EXPECT_EQ(child.getConnectionPointOverrides(), std::vector<std::string>{ "A" });

    // An option with no parent and no lists reports no overrides and an empty mask list.
    const ConnectionOption bare("Bare", Above);
    EXPECT_FALSE(bare.hasDefaultPickPointOverrides());
    EXPECT_FALSE(bare.hasConnectionPointOverrides());
    EXPECT_TRUE(bare.getMaskedPickPoints().empty());
}

TEST(ConnectionOption, EqualityComparesResolvedNameAndSharedPosition)
{
    const auto parent = defined("Hang", Below);
    struct Case
    {
        const char* what;
        ConnectionOption a;
        ConnectionOption b;
        bool equal;
    };
    // Each case is checked in both directions, so the operator must be symmetric. All equals
    // Below, None equals None but not Below, and names compare with case, unlike pick point masks.
    const Case cases[] = {
        { "refining option and its parent", ConnectionOption(parent), *parent, true },
        { "All against a single side", ConnectionOption("Hang", All), ConnectionOption("Hang", Below), true },
        { "both without position", ConnectionOption("Hang", None), ConnectionOption("Hang", None), true },
        { "no position against a side", ConnectionOption("Hang", None), ConnectionOption("Hang", Below), false },
        { "other sides", ConnectionOption("Hang", Above), ConnectionOption("Hang", Below), false },
        { "name in other case", ConnectionOption("hang", Below), ConnectionOption("Hang", Below), false },
        { "other name", ConnectionOption("Stand", Below), ConnectionOption("Hang", Below), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << ", reversed";
    }
}

TEST(ConnectionOption, ComparingOrSwappingAnOptionWithItselfIsHarmless)
{
    ConnectionOption option("Hang", Below);
    option.setMaskedPickPoints({ "Front" });
    option.setActive(true);
    EXPECT_TRUE(option == option);
    EXPECT_FALSE(option != option);

    // A self-swap must leave name, masks and the active flag in place.
    swap(option, option);
    EXPECT_EQ(option.getName(), "Hang");
    EXPECT_EQ(option.getMaskedPickPoints(), std::vector<std::string>{ "Front" });
    EXPECT_TRUE(option.isActive());

    // The cast selects copy assignment from the object itself, which must not lose its data.
    option = static_cast<const ConnectionOption&>(option);
    EXPECT_EQ(option.getName(), "Hang");
    EXPECT_TRUE(option.isActive());

    // A search that meets the probe itself.
    std::vector<ConnectionOption> options{ ConnectionOption("Stand", Below), ConnectionOption("Hang", Below) };
    const ConnectionOption& probe = options[1];
    // find has to stop at index 1, where the element is the probe itself, so comparing an element
    // with itself through a reference must return true.
    EXPECT_EQ(std::find(options.begin(), options.end(), probe), options.begin() + 1);
}

TEST(ConnectionOption, CopiesMovesAndSwapsCarryAllData)
{
    const auto parent = defined("Hang", Below);
    ConnectionOption original(parent);
    original.setFriendlyName("Short");
    original.setDefaultPickPointOverrides({ "Rear" });
    original.setActive(true);
    original.setMarkedDefault(true);

    // The copy still refines the same parent object, so its name resolves through that parent.
    const ConnectionOption copy(original);
    EXPECT_EQ(copy.getName(), "Hang") << "a copy of a refining option keeps its parent";
    EXPECT_EQ(copy.getParent(), parent);
    EXPECT_EQ(copy.getFriendlyName(), "Short");
    EXPECT_EQ(copy.getDefaultPickPointOverrides(), std::vector<std::string>{ "Rear" });
    EXPECT_TRUE(copy.isActive());
    EXPECT_TRUE(copy.isMarkedDefault());

    ConnectionOption assigned("Other", Above);
    assigned = copy;
    EXPECT_EQ(assigned.getName(), "Hang");
    EXPECT_TRUE(assigned.isMarkedDefault());

    // assigned is moved from and not read again.
    ConnectionOption moved(std::move(assigned));
    EXPECT_EQ(moved.getName(), "Hang");
    EXPECT_TRUE(moved.isActive());

    ConnectionOption other("Stand", Above);
    // Swap exchanges every field, including the parent link: other now resolves to Hang with
    // friendly name Short, and moved loses the active flag.
    swap(moved, other);
    EXPECT_EQ(moved.getName(), "Stand");
    EXPECT_FALSE(moved.isActive());
    EXPECT_EQ(other.getName(), "Hang");
    EXPECT_EQ(other.getFriendlyName(), "Short");
}

} // namespace
} // namespace velmora::mechanical
