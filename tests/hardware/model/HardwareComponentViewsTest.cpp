/*
 * Tests that a component's views can be queried by point of view, either as an exact match or as
 * any overlap, in the order they were added, and that a bill of materials merges equal items.
 * withViews builds one component with four views. Two of them sit at the same front position and
 * one at a combined front|left position. Each view case is read through several accessors that
 * must agree. The BOM tests check merging by exact text, a clamped quantity, and that the BOM
 * survives a clone.
 */
#include "builder/ComponentBuilder.h"

#include "hardware/model/BOM.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace velmora::testing {
namespace {

using hardware::ComponentView;
using Pov = ComponentView::PointOfView;

// frontLeft holds two flag bits, so it overlaps a front or a left query but matches exactly only
// itself.
constexpr Pov frontLeft = static_cast<Pov>(ComponentView::front | ComponentView::left);

std::shared_ptr<hardware::HardwareComponentImpl> withViews()
{
    // Views are added in this order, and every expected list below follows it, duplicate front
    // entries included.
    return ComponentBuilder(hardware::ComponentType::linearray)
        .view(ComponentView::front, "front-1")
        .view(ComponentView::back, "back")
        .view(frontLeft, "front-left")
        .view(ComponentView::front, "front-2")
        .build();
}

TEST(ComponentViews, ExactAndAnyMatches)
{
    const auto component = withViews();
    struct Case
    {
        Pov pov;
        bool exact;
        std::vector<std::string> data;
    };
    // With any-match, front picks each view whose position shares the front bit: front-1,
    // front-left, front-2. Exact drops front-left because its position also carries left. Exact
    // left finds nothing, since no view is left alone, and allSides with any-match returns all
    // four.
    const Case cases[] = {
        { ComponentView::front, false, { "front-1", "front-left", "front-2" } },
        { ComponentView::front, true, { "front-1", "front-2" } },
        { frontLeft, true, { "front-left" } },
        { ComponentView::left, false, { "front-left" } },
        { ComponentView::left, true, {} },
        { ComponentView::above, false, {} },
        { ComponentView::allSides, false, { "front-1", "back", "front-left", "front-2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "pov " << c.pov << (c.exact ? " exact" : " any"));
        std::vector<std::string> data;
        for (const auto& view : component->getComponentViews(c.pov, c.exact))
            data.push_back(view.data);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(component->getNumComponentViews(c.pov, c.exact), c.data.size());
        EXPECT_EQ(component->hasComponentViews(c.pov, c.exact), !c.data.empty());
        // The loop runs one past the end, and at k == size the expected value is an empty string,
        // so an out-of-range data lookup must return "" rather than fail.
        for (std::size_t k = 0; k <= c.data.size(); ++k)
            EXPECT_EQ(component->getComponentViewData(c.pov, c.exact, k), k < c.data.size() ? c.data[k] : "")
                << "index " << k;
    }
    // The overload without the exact flag must behave as any-match, so index 1 of the front list
    // is front-left.
    EXPECT_EQ(component->getComponentViewData(ComponentView::front, 1), "front-left") << "any match by default";
}

TEST(ComponentViews, PositionsWithViews)
{
    const auto component = withViews();
    // Positions are listed once per view and not deduplicated, so front appears twice.
    EXPECT_EQ(component->getPositionsWithComponentViews(ComponentView::allSides, false),
              (std::vector<Pov>{ ComponentView::front, ComponentView::back, frontLeft, ComponentView::front }));
    EXPECT_EQ(component->getPositionsWithComponentViews(ComponentView::front, true),
              (std::vector<Pov>{ ComponentView::front, ComponentView::front }));
}

TEST(ComponentViews, UnsetAndEmptyListsHaveNoViews)
{
    // A default-constructed component has no view list at all (a null pointer), and queries on it
    // must still give zero counts and empty data.
    const auto component = std::make_shared<hardware::HardwareComponentImpl>();
    EXPECT_FALSE(component->hasComponentViews());
    EXPECT_EQ(component->getComponentViewsPtr(), nullptr);
    EXPECT_EQ(component->getNumComponentViews(ComponentView::allSides, false), 0u);
    EXPECT_EQ(component->getComponentViewData(ComponentView::front, 0), "");
    // An empty but non-null list must count as having no views, the same as the null one.
    component->setComponentViews(std::make_shared<std::vector<ComponentView>>());
    EXPECT_FALSE(component->hasComponentViews());
    EXPECT_TRUE(withViews()->hasComponentViews());
}

TEST(BillOfMaterials, EqualItemsMergeIntoOneLine)
{
    model::BOM bom;
    // Items one and three are identical and merge into the first line with quantity 2. Item four
    // differs only in SKU letter case and becomes a third line.
    bom.addItem({ "Pin", "SKU-1", "Quick-release pin" });
    bom.addItem({ "Bar", "SKU-2", "Spreader bar" });
    bom.addItem({ "Pin", "SKU-1", "Quick-release pin" });
    bom.addItem({ "Pin", "sku-1", "Quick-release pin" });
    ASSERT_EQ(bom.items.size(), 3u);
    EXPECT_EQ(bom.items[0].quantity, 2) << "identical items";
    EXPECT_EQ(bom.items[1].quantity, 1);
    EXPECT_EQ(bom.items[2].sku, "sku-1") << "a SKU in other letter case is another item";

    // The Bar line already holds 1, so adding INT32_MAX would exceed int32_t. The expected
    // quantity is exactly the maximum, so the sum is clamped.
    bom.addItem({ "Bar", "SKU-2", "Spreader bar", std::numeric_limits<int32_t>::max() });
    EXPECT_EQ(bom.items[1].quantity, std::numeric_limits<int32_t>::max()) << "the count stays in range";
}

TEST(BillOfMaterials, TravelsWithTheComponentAndItsClone)
{
    // Two identical bomItem calls in the builder must merge just as addItem does.
    const auto component = ComponentBuilder()
                               .bomItem("Pin", "SKU-1", "Quick-release pin")
                               .bomItem("Pin", "SKU-1", "Quick-release pin")
                               .build();
    // The original and the copy are checked in one loop, so the clone must carry the merged line
    // with its quantity.
    const std::unique_ptr<hardware::HardwareComponentImpl> copy(component->clone(false));
    for (const auto* c : { component.get(), copy.get() })
    {
        ASSERT_EQ(c->getBOM().items.size(), 1u);
        EXPECT_EQ(c->getBOM().items[0].quantity, 2);
    }
}

} // namespace
} // namespace velmora::testing
