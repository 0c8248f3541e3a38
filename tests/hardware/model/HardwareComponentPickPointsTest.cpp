/*
 * Tests the pick points of HardwareComponentImpl. They cover which points a component offers and
 * which it names as defaults while options on an in-use joint mask or override them, and how
 * activating a point off the centre plane adds a mirrored partner. They also cover how lists of
 * names are activated and cleared, and when a quill box withholds its points. The grid helper
 * builds the component the tests share, and keys and activeNames turn results into name lists so
 * whole sequences can be compared.
 */
#include "builder/ComponentBuilder.h"

#include "hardware/model/CompressionStrapImpl.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using hardware::ComponentType;
using hardware::HardwareComponentImpl;
using mechanical::Above;
using mechanical::Below;
using mechanical::ForcePoint;

using Names = std::vector<std::string>;

// Pick points P off the centre plane (y = 0.5), Q on it and R within 25 ulps of it; defaults P
// and Q. The top joint allows options that mask P (exactly or in other case) and options that
// override the defaults.
std::shared_ptr<HardwareComponentImpl> grid(ComponentType type = ComponentType::topgrid)
{
    return ComponentBuilder(type, "Grid")
        .pickPoint("P", { 0.2, 0.5, 0.1 }, 500, "Main")
        .pickPoint("Q", { -0.2, 0, 0.1 }, 250)
        .pickPoint("R", { 0, 1e-17, 0.1 }, 250)
        .defaultPickpoints({ "P", "Q" })
        .option("MaskExact", Above, OptionSpec().masking({ "P" }))
        .option("MaskCase", Above, OptionSpec().masking({ "p" }))
        .option("Override", Above, OptionSpec().defaultPickPoints({ "Q", "P", "Q" }))
        .option("OverrideMasked", Above, OptionSpec().defaultPickPoints({ "P" }).masking({ "P" }))
        .joint(JointSpec("Link", Above).allow("MaskExact").allow("MaskCase").allow("Override").allow("OverrideMasked"))
        .joint(JointSpec("Link", Below))
        .build();
}

// Names in the map's own iteration order.
Names keys(const hardware::ForcePointMap& points)
{
    Names result;
    for (const auto& entry : points)
        result.push_back(entry.first);
    return result;
}

Names activeNames(const HardwareComponentImpl& component)
{
    Names result;
    for (const auto& point : component.getActivePickPoints())
        result.push_back(point.name);
    return result;
}

TEST(PickPoints, OfferedAndDefaultPointsFollowTheActiveOption)
{
    struct Case
    {
        const char* option; // active on the top joint; null for none
        Names offered;
        Names defaults;
        Names defaultsIgnoringOverrides;
    };
    // MaskCase: the lower-case mask leaves P offered but still drops it from the defaults.
    // Override: the repeated Q is kept once, in the override's order. OverrideMasked: the
    // overriding P is masked away, which leaves no defaults, while ignoring overrides gives the
    // component's defaults without P.
    const Case cases[] = {
        { nullptr, { "P", "Q", "R" }, { "P", "Q" }, { "P", "Q" } },
        { "MaskExact", { "Q", "R" }, { "Q" }, { "Q" } },
        { "MaskCase", { "P", "Q", "R" }, { "Q" }, { "Q" } },
        { "Override", { "P", "Q", "R" }, { "Q", "P" }, { "P", "Q" } },
        { "OverrideMasked", { "Q", "R" }, {}, { "Q" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.option ? c.option : "no option");
        const auto component = grid();
        // The top joint is put in use first, because options on a joint that is not in use have no
        // effect, as the next test shows.
        component->setConnectionState("Link", Above, mechanical::Connection::InUse, "");
        if (c.option)
            component->setActiveConnectionOption(c.option, Above);
        EXPECT_EQ(keys(component->getPickPoints(false)), c.offered);
        // Passing true lists all three points whatever option is active.
        EXPECT_EQ(keys(component->getPickPoints(true)), (Names{ "P", "Q", "R" }));
        EXPECT_TRUE(component->hasPickPoints(false));
        EXPECT_EQ(component->getDefaultPickpoints(false), c.defaults);
        EXPECT_EQ(component->getDefaultPickpoints(true), c.defaultsIgnoringOverrides);
    }
}

TEST(PickPoints, OptionsOfJointsNotInUseChangeNothing)
{
    const auto component = grid();
    component->setActiveConnectionOption("MaskExact", Above);
    EXPECT_EQ(keys(component->getPickPoints(false)), (Names{ "P", "Q", "R" }));
}

TEST(PickPoints, PointsOffTheCentrePlaneAreMirroredOnActivation)
{
    const auto component = grid();
    // Activating P at y 0.5 adds PNegative at y -0.5 with the same wll, the builder's 500 times
    // standard gravity 9.80665; the mirror does not take the Main category.
    ASSERT_TRUE(component->setPickpointToActive("P"));
    const auto active = component->getActivePickPoints();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].name, "P");
    EXPECT_EQ(active[0].category, "Main");
    EXPECT_EQ(active[1].name, "PNegative");
    EXPECT_EQ(active[1].location, (Vec3{ 0.2, -0.5, 0.1 }));
    EXPECT_EQ(active[1].wll, active[0].wll);
    EXPECT_NEAR(active[1].wll, 500 * 9.80665, 1e-9);
    EXPECT_EQ(active[1].category, "");

    // Each single activation replaces the previous set. Q lies on the plane and R is within
    // tolerance of it, so neither gets a mirror.
    EXPECT_TRUE(component->setPickpointToActive("Q"));
    EXPECT_EQ(activeNames(*component), (Names{ "Q" })) << "replaces, on the plane: no mirror";
    EXPECT_TRUE(component->setPickpointToActive("R"));
    EXPECT_EQ(activeNames(*component), (Names{ "R" })) << "within 25 ulps of the plane";
}

TEST(PickPoints, ActivatingLists)
{
    struct Case
    {
        const char* what;
        Names asked;
        bool allFound;
        Names active;
    };
    // Every case starts with R active and ends without it, so the list replaces the set even when
    // it is empty. A repeated name is activated once, names are exact, and a mirror's name cannot
    // be asked for. A missing name makes the call return false, while the names that are found are
    // still activated in the order asked.
    const Case cases[] = {
        { "a point twice", { "P", "P" }, true, { "P", "PNegative" } },
        { "a missing name", { "Missing", "Q" }, false, { "Q" } },
        { "a mirror's name", { "PNegative" }, false, {} },
        { "names are exact", { "q" }, false, {} },
        { "nothing", {}, true, {} },
        { "two points", { "Q", "P" }, true, { "Q", "P", "PNegative" } },
    };
    for (const auto& c : cases)
    {
        const auto component = grid();
        ASSERT_TRUE(component->setPickpointToActive("R"));
        EXPECT_EQ(component->setPickpointsToActive(c.asked), c.allFound) << c.what;
        EXPECT_EQ(activeNames(*component), c.active) << c.what;
    }
}

TEST(PickPoints, ClearingAndTheLoneFlag)
{
    const auto component = grid();
    ASSERT_TRUE(component->setPickpointsToActive({ "P" }));
    // Clearing empties the active list; the lone flag stays false unless it is set directly or
    // through the builder.
    component->clearActivePickPoints();
    EXPECT_TRUE(component->getActivePickPoints().empty());
    EXPECT_FALSE(component->getCanProvideLonePickPoint());
    component->setCanProvideLonePickPoint(true);
    EXPECT_TRUE(component->getCanProvideLonePickPoint());
    EXPECT_TRUE(ComponentBuilder().canProvideLonePickPoint().build()->getCanProvideLonePickPoint());
}

TEST(PickPoints, AQuillBoxOffersPointsOnlyWithNothingOrAStrapBelow)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<HardwareComponentImpl> below;
        bool offers;
    };
    // Each lower component gets a Link joint on its Above side so that stack can join it beneath
    // the quill box.
    const auto above = [](ComponentType type) { return ComponentBuilder(type).joint(JointSpec("Link", Above)); };
    const Case cases[] = {
        { "nothing below", nullptr, true },
        { "a strap below", above(ComponentType::compressionstrap).build<hardware::CompressionStrapImpl>(), true },
        { "a loudspeaker below", above(ComponentType::linearray).build(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto quill = grid(ComponentType::quillbox);
        Node parent;
        // With nothing below, the quill box is left unstacked.
        if (c.below)
            ASSERT_TRUE(stack(parent, { quill, c.below }));
        // With a loudspeaker below, the quill box offers no points in either mode and its map is
        // empty; with nothing or a strap below, all three points are offered.
        EXPECT_EQ(quill->hasPickPoints(true), c.offers);
        EXPECT_EQ(quill->hasPickPoints(false), c.offers);
        EXPECT_EQ(quill->getPickPoints(true).size(), c.offers ? 3u : 0u);
    }
    // Any other kind of component with a loudspeaker below offers its points.
    const auto plain = grid();
    Node parent;
    ASSERT_TRUE(stack(parent, { plain, above(ComponentType::linearray).build() }));
    EXPECT_TRUE(plain->hasPickPoints(true));
}

} // namespace
} // namespace velmora::testing
