/*
 * Checks how a hardware component answers queries about its joints, connection points, neighbours
 * and connection options. Most answers depend on which joints are in use. setConnectionState marks
 * a joint, setActiveConnectionOption picks an option on the joints in use that allow it, and the
 * active connection points then follow that option's overrides. Neighbours come from the ids a
 * joint records and are kept only when they are siblings under the same parent. Some tests change
 * joints directly through getConnectionsRef while holding getLock.
 */
#include "builder/ComponentBuilder.h"

#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace velmora::testing {
namespace {

using hardware::ComponentType;
using hardware::HardwareComponent;
using hardware::HardwareComponentImpl;
using mechanical::All;
using mechanical::Above;
using mechanical::Below;
using mechanical::Connection;
using mechanical::ConnectionPosition;
using mechanical::Left;
using mechanical::None;

using Component = std::shared_ptr<HardwareComponentImpl>;

// A cabinet with a joint on top (allowing Link, Tight and Ghost) and one below (allowing Link and
// Loose). Tight names the top point A2 as the active one; Ghost names a point that does not
// exist. A1 and B1 are the default points of their sides, A2 and B2 are not.
ComponentBuilder cabinet(const std::string& name = "Cab")
{
    // Joints are stored in declaration order, so connections[0] is the joint above and
    // connections[1] the joint below; later tests index them directly. The trailing false marks A2
    // and B2 as not default.
    return ComponentBuilder(ComponentType::linearray, name)
        .option("Link", All)
        .option("Tight", All, OptionSpec().connectionPoints({ "A2" }))
        .option("Ghost", All, OptionSpec().connectionPoints({ "X" }))
        .option("Loose", All)
        .option("Free", None)
        .joint(JointSpec("Link", Above).allow("Link").allow("Tight").allow("Ghost"))
        .joint(JointSpec("Link", Below).allow("Link").allow("Loose"))
        .connectionPoint(Above, "A1", { 0.1, 0, 0 }, 100)
        .connectionPoint(Above, "A2", { -0.1, 0, 0 }, 100, false)
        .connectionPoint(Below, "B1", { 0.1, 0, -0.5 }, 100)
        .connectionPoint(Below, "B2", { -0.1, 0, -0.5 }, 100, false);
}

void use(const Component& component, ConnectionPosition side, const std::string& joint = "Link")
{
    // An empty id leaves the choice of joint to name and position, so the first match is marked.
    component->setConnectionState(joint, side, Connection::InUse, "");
}

// Only the point names are compared, as a set, so the order of the map does not matter.
std::set<std::string> names(const hardware::ForcePointMap& points)
{
    std::set<std::string> result;
    for (const auto& entry : points)
        result.insert(entry.first);
    return result;
}

std::vector<std::string> optionNames(const std::vector<mechanical::ConnectionOption>& options)
{
    std::vector<std::string> result;
    for (const auto& option : options)
        result.push_back(option.getName());
    return result;
}

std::vector<uint64_t> uids(const std::vector<std::shared_ptr<HardwareComponent>>& components)
{
    std::vector<uint64_t> result;
    for (const auto& c : components)
        result.push_back(c->getUid());
    return result;
}

TEST(ComponentConnections, ConnectionPointsWithoutJointsInUse)
{
    const auto component = cabinet().build();
    // With no joint in use no point is active, though all four stay stored.
    EXPECT_TRUE(component->getConnectionPoints(All, true).empty());
    EXPECT_EQ(names(component->getConnectionPoints(All, false)), (std::set<std::string>{ "A1", "A2", "B1", "B2" }));
    EXPECT_EQ(names(component->getConnectionPoints(false)), (std::set<std::string>{ "A1", "A2", "B1", "B2" }));
    EXPECT_EQ(component->getNumConnectionPoints(Above, false), 2u);
    EXPECT_FALSE(component->isConnectionPointActive(All, "", nullptr));
    // getConnectionPointMap(true) keeps the side's default point, A1, even with no joint in use,
    // so its flag means something other than the flag of getConnectionPoints.
    EXPECT_EQ(component->getConnectionPointMap(true).at(Above).size(), 1u);
    EXPECT_EQ(component->getConnectionPointMap(false).at(Above).size(), 2u);
}

TEST(ComponentConnections, ActivePointsFollowTheOverridesOfTheActiveOptions)
{
    struct Case
    {
        const char* what;
        bool aboveInUse;
        bool belowInUse;
        const char* aboveOption;
        const char* belowOption;
        ConnectionPosition mask;
        std::set<std::string> active;
    };
    // Each case chooses the joints in use and the option for each side; the expected set is the
    // points active under the mask.
    const Case cases[] = {
        { "top in use, no option: its defaults", true, false, nullptr, nullptr, All, { "A1" } },
        { "option without overrides: defaults", true, false, "Link", nullptr, All, { "A1" } },
        { "overrides replace the defaults", true, false, "Tight", nullptr, All, { "A2" } },
        { "overrides naming no stored point: nothing", true, false, "Ghost", nullptr, All, {} },
        { "overrides on top, none below", true, true, "Tight", "Loose", All, { "A2", "B1" } },
        { "mask selects the side", true, true, "Tight", "Loose", Below, { "B1" } },
        { "both in use, no options", true, true, nullptr, nullptr, All, { "A1", "B1" } },
        { "joint not in use", false, true, nullptr, nullptr, Above, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto component = cabinet().build();
        if (c.aboveInUse)
            use(component, Above);
        if (c.belowInUse)
            use(component, Below);
        if (c.aboveOption)
            component->setActiveConnectionOption(c.aboveOption, Above);
        if (c.belowOption)
            component->setActiveConnectionOption(c.belowOption, Below);
        EXPECT_EQ(names(component->getConnectionPoints(c.mask, true)), c.active);
        EXPECT_EQ(component->getNumConnectionPoints(c.mask, true), c.active.size());
        bool several = false;
        // The name argument makes no difference here. The result is true when any point is active,
        // and several is set when two or more are.
        EXPECT_EQ(component->isConnectionPointActive(c.mask, "ignored", &several), !c.active.empty());
        EXPECT_EQ(several, c.active.size() >= 2);
        EXPECT_EQ(component->getNumConnectionPoints(All, false), 4u) << "every stored point as well";
    }
}

TEST(ComponentConnections, OneConnectionPointByName)
{
    const auto component = cabinet().build();
    use(component, Above);
    component->setActiveConnectionOption("Tight", Above);
    // Tight overrides the top side to A2, so A1 is no longer active though it is still stored.
    ASSERT_TRUE(component->getConnectionPoint(Above, "A2", true));
    EXPECT_EQ(component->getConnectionPoint(Above, "A2", true)->location, (Vec3{ -0.1, 0, 0 }));
    EXPECT_FALSE(component->getConnectionPoint(Above, "A1", true));
    EXPECT_TRUE(component->getConnectionPoint(Above, "A1", false));
    EXPECT_FALSE(component->getConnectionPoint(Above, "a2", true)) << "names are exact";
}

TEST(ComponentConnections, SetConnectionStateMarksTheFirstExactMatch)
{
    // Two joints share name and side and differ only by id; the third sits above.
    const auto component = ComponentBuilder()
                               .joint(JointSpec("Link", Below).id("1"))
                               .joint(JointSpec("Link", Below).id("2"))
                               .joint(JointSpec("Link", Above))
                               .build();
    const auto states = [&component] {
        std::vector<int32_t> result;
        for (const auto& joint : component->getConnections().connections)
            result.push_back(joint.state);
        return result;
    };
    component->setConnectionState("Link", All, Connection::InUse, "");
    // No joint sits at exactly All, so nothing changes. 4 is the state the builder leaves, and the
    // checks below show InUse stored as 2.
    EXPECT_EQ(states(), (std::vector<int32_t>{ 4, 4, 4 })) << "the position is compared exactly";
    // With an id only that joint changes; with an empty id the first joint matching name and side
    // changes.
    component->setConnectionState("Link", Below, Connection::InUse, "2");
    EXPECT_EQ(states(), (std::vector<int32_t>{ 4, 2, 4 }));
    component->setConnectionState("Link", Below, Connection::InUse, "");
    EXPECT_EQ(states(), (std::vector<int32_t>{ 2, 2, 4 }));
    component->setConnectionState("link", Above, Connection::InUse, "");
    EXPECT_EQ(states(), (std::vector<int32_t>{ 2, 2, 4 })) << "names are exact";
    // Two joints are in use after the steps above, and the returned set has an empty name.
    EXPECT_EQ(component->getConnectionsInUse().connections.size(), 2u);
    EXPECT_EQ(component->getConnectionsInUse().name, "");
}

TEST(ComponentConnections, NeighboursOfAStack)
{
    Node parent;
    const auto top = cabinet("Top").build();
    const auto middle = cabinet("Middle").build();
    const auto bottom = cabinet("Bottom").build();
    ASSERT_TRUE(stack(parent, { top, middle, bottom }));

    // An empty Connections argument returns both neighbours, top before bottom.
    EXPECT_EQ(uids(middle->getNeighbors(mechanical::Connections())), (std::vector<uint64_t>{ top->getUid(), bottom->getUid() }));
    EXPECT_EQ(uids(middle->getNeighbors(Below)), (std::vector<uint64_t>{ bottom->getUid() }));
    // Left has no joint, and a side without joints returns every neighbour rather than none.
    EXPECT_EQ(uids(middle->getNeighbors(Left)), (std::vector<uint64_t>{ top->getUid(), bottom->getUid() }))
        << "a side without joints: every neighbour";
    EXPECT_TRUE(top->getNeighbors(Above).empty()) << "a joint not in use joins nothing";
    const auto bottomTop = bottom->getConnections().getConnectionsByPosition(Above, Connection::AnyState);
    // Passing a joint gives the neighbours recorded on that joint: bottom's upper joint joins the
    // middle cabinet.
    EXPECT_EQ(uids(bottom->getNeighbors(bottomTop.connections[0])), (std::vector<uint64_t>{ middle->getUid() }));

    // A neighbour that is no sibling is passed over.
    const auto stranger = cabinet("Stranger").build();
    // The call succeeds and replaces the ids on top's lower joint. Stranger shares no parent with
    // top and middle is no longer recorded there, so the list comes back empty.
    ASSERT_TRUE(top->setNeighbor(stranger, Below));
    EXPECT_TRUE(top->getNeighbors(Below).empty());
}

TEST(ComponentConnections, SetNeighborRefusals)
{
    const auto component = cabinet().build();
    const auto neighbour = cabinet("Other").build();
    // A copy of the lower joint taken while it is free; setNeighbor refuses a joint that is not in
    // use.
    const Connection below = component->getConnections().connections[1];

    EXPECT_FALSE(component->setNeighbor(neighbour, below)) << "the handed-in joint is free";
    use(component, Below);
    Connection inUse = component->getConnections().connections[1];
    EXPECT_FALSE(component->setNeighbor(nullptr, inUse)) << "no neighbour";
    Connection moved = inUse;
    // Moving the offset makes the copy equal to no stored joint, so it is refused and the stored
    // ids stay empty.
    moved.offset.setLocation({ 0, 0, 1 });
    EXPECT_FALSE(component->setNeighbor(neighbour, moved)) << "equal to none of the joints";
    EXPECT_TRUE(component->getConnections().connections[1].joinedComponentIds.empty());

    {
        // getConnectionsRef hands out the stored joints, so the write is made under the
        // component's lock.
        std::lock_guard<const Lock> guard(component->getLock());
        component->getConnectionsRef().connections[1].joinedComponentIds = { 5, 6, 7 };
    }
    // Whatever ids the joint held, three here, are replaced by exactly the component's own uid and
    // the neighbour's uid.
    EXPECT_TRUE(component->setNeighbor(neighbour, inUse));
    EXPECT_EQ(component->getConnections().connections[1].joinedComponentIds,
              (std::vector<uint64_t>{ component->getUid(), neighbour->getUid() }))
        << "exactly two ids, own first";
}

TEST(ComponentConnections, SetNeighborOnTheComponentsOwnJoint)
{
    const auto component = cabinet().build();
    const auto neighbour = cabinet("Other").build();
    use(component, Below);
    // The guard stays held while the reference to the stored joint is used, including across
    // setNeighbor, which here receives that same joint.
    std::lock_guard<const Lock> guard(component->getLock());
    const Connection& own = component->getConnectionsRef().connections[1];
    EXPECT_TRUE(component->setNeighbor(neighbour, own));
    EXPECT_EQ(own.joinedComponentIds, (std::vector<uint64_t>{ component->getUid(), neighbour->getUid() }));
}

TEST(ComponentConnections, SetNeighborAtASideNeedsExactlyOneJointInUse)
{
    const auto component = ComponentBuilder()
                               .joint(JointSpec("Link", Below).id("1"))
                               .joint(JointSpec("Link", Below).id("2"))
                               .joint(JointSpec("Tie", Above).maxJoined(1))
                               .build();
    const auto neighbour = cabinet("Other").build();
    // Setting by side needs exactly one joint in use on that side, so both none and two are
    // refused.
    EXPECT_FALSE(component->setNeighbor(neighbour, Below)) << "none in use";
    component->setConnectionState("Link", Below, Connection::InUse, "1");
    component->setConnectionState("Link", Below, Connection::InUse, "2");
    EXPECT_FALSE(component->setNeighbor(neighbour, Below)) << "two in use";
    component->setConnectionState("Tie", Above, Connection::InUse, "");
    // Tie allows one joined id, fewer than the two that the own uid and the neighbour need, so it
    // is refused.
    EXPECT_FALSE(component->setNeighbor(neighbour, Above)) << "a joint recording fewer than two ids";
}

TEST(ComponentConnections, DefinedOptionsByNameAndPosition)
{
    const auto component = cabinet().build();
    // An option's position is matched against the query: an option at All answers for Above and
    // All but not None, while Free, at None, answers only None. Names are exact.
    EXPECT_TRUE(component->hasConnectionOption("Link", Above));
    EXPECT_TRUE(component->hasConnectionOption("Link", All));
    EXPECT_FALSE(component->hasConnectionOption("Link", None));
    EXPECT_FALSE(component->hasConnectionOption("link", All));
    EXPECT_TRUE(component->hasConnectionOption("Free", None));
    EXPECT_FALSE(component->hasConnectionOption("Free", All));

    // A null option is accepted, and later lookups step over it.
    component->addConnectionOption(nullptr);
    EXPECT_TRUE(component->hasConnectionOption("Loose", Below)) << "empty entries are skipped";
}

TEST(ComponentConnections, OptionsLookOnlyAtJointsInUse)
{
    const auto component = cabinet().build();
    // With no joint in use no option can be set, setting one does nothing, and no option is listed
    // as available or clearable.
    EXPECT_FALSE(component->canSetAsActiveConnectionOption("Link", All));
    component->setActiveConnectionOption("Link", All);
    EXPECT_TRUE(component->getActiveConnectionOptions().empty());
    EXPECT_TRUE(component->getAvailableConnectionOptions(All).empty());
    EXPECT_FALSE(component->canClearActiveConnectionOption(All));

    use(component, Above);
    EXPECT_TRUE(component->canSetAsActiveConnectionOption("Tight", Above));
    EXPECT_FALSE(component->canSetAsActiveConnectionOption("Tight", Below));
    // Loose is allowed only on the lower joint, which is not in use yet.
    EXPECT_FALSE(component->canSetAsActiveConnectionOption("Loose", All)) << "allowed only below";
    use(component, Below);
    EXPECT_TRUE(component->canSetAsActiveConnectionOption("Loose", All));

    component->setActiveConnectionOption("Link", All);
    // One entry for each joint in use, the upper joint first.
    EXPECT_EQ(optionNames(component->getActiveConnectionOptions()), (std::vector<std::string>{ "Link", "Link" }));
    component->setActiveConnectionOption("Tight", All);
    EXPECT_EQ(optionNames(component->getActiveConnectionOptions()), (std::vector<std::string>{ "Tight", "Link" }))
        << "a joint that does not allow the name keeps its option";

    // Available options are listed joint by joint, each in the order that joint allows them, so
    // Link appears once for each joint.
    EXPECT_EQ(optionNames(component->getAvailableConnectionOptions(All)),
              (std::vector<std::string>{ "Link", "Tight", "Ghost", "Link", "Loose" }));
    EXPECT_EQ(optionNames(component->getAvailableConnectionOptions(Below)), (std::vector<std::string>{ "Link", "Loose" }));
}

TEST(ComponentConnections, AJointWithTwoActiveOptionsGivesAnEmptyOption)
{
    const auto component = cabinet().build();
    use(component, Above);
    {
        std::lock_guard<const Lock> guard(component->getLock());
        // Marks every allowed option of the upper joint active at once, bypassing
        // setActiveConnectionOption.
        for (auto& option : component->getConnectionsRef().connections[0].allowedOptions)
            option.setActive(true);
    }
    // A joint with more than one active option reports one option with an empty name.
    EXPECT_EQ(optionNames(component->getActiveConnectionOptions()), (std::vector<std::string>{ "" }));
}

TEST(ComponentConnections, ClearingActiveOptions)
{
    // Adds a third joint, Bar at All, which stays free until later.
    const auto component = cabinet().joint(JointSpec("Bar", All).allow("Link")).build();
    use(component, Above);
    use(component, Below);
    component->setActiveConnectionOption("Link", All);

    EXPECT_FALSE(component->canClearActiveConnectionOption(Left)) << "no joint in use there";
    // canClear with All asks the first joint in use, the upper one. clear with All looks for a
    // joint in use sitting at exactly All and finds none.
    EXPECT_TRUE(component->canClearActiveConnectionOption(All)) << "the first joint in use decides";
    EXPECT_FALSE(component->clearActiveConnectionOption(All)) << "no joint in use at exactly All";
    EXPECT_TRUE(component->clearActiveConnectionOption(Below));
    EXPECT_EQ(optionNames(component->getActiveConnectionOptions()), (std::vector<std::string>{ "Link" }));

    use(component, All, "Bar");
    component->setActiveConnectionOption("Link", All);
    EXPECT_TRUE(component->clearActiveConnectionOption(All)) << "the joint at exactly All";
    // Only Bar's option is cleared; the upper and lower joints, which the call above set to Link
    // again, keep it, leaving two.
    EXPECT_EQ(component->getActiveConnectionOptions().size(), 2u);
}

TEST(ComponentConnections, JointsRequiringAnOptionCannotBeCleared)
{
    const auto component = ComponentBuilder()
                               .option("Link", All)
                               .joint(JointSpec("Link", Above).allow("Link").optionRequired())
                               .joint(JointSpec("Link", Below).allow("Link"))
                               .build();
    use(component, Above);
    use(component, Below);
    component->setActiveConnectionOption("Link", All);
    // The upper joint is the first in use and requires an option, so All is refused while Below is
    // allowed.
    EXPECT_FALSE(component->canClearActiveConnectionOption(All)) << "the first joint in use requires one";
    EXPECT_TRUE(component->canClearActiveConnectionOption(Below));
    EXPECT_FALSE(component->clearActiveConnectionOption(Above));
    EXPECT_TRUE(component->clearActiveConnectionOption(Below));
    // Clearing the lower joint leaves only the upper joint's option.
    EXPECT_EQ(component->getActiveConnectionOptions().size(), 1u);
}

} // namespace
} // namespace velmora::testing
