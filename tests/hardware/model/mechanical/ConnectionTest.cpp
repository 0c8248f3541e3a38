/*
 * Tests the position helpers on Connection, the option bookkeeping of one Connection, the filters
 * of Connections and PickpointKey hashing. Position text parses without regard to case but is not
 * trimmed, only the six single sides count as valid, and opposites swap the pairs while All and
 * None map to themselves. On a Connection, activating an option by name is exclusive, and the
 * default is marked by name and reported through an optional found flag. Equality ignores allowed
 * options, joined component ids and optionRequired. Filtered Connections keep the source list's
 * name.
 */
#include "hardware/model/mechanical/Connection.h"
#include "hardware/model/mechanical/Connections.h"
#include "hardware/model/mechanical/PickpointKey.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

namespace velmora::mechanical {
namespace {

TEST(ConnectionPosition, FromText)
{
    struct Case
    {
        const char* text;
        ConnectionPosition position;
    };
    // Parsing ignores case but not whitespace, so "Below " gives None; empty and unknown text also
    // give None.
    const Case cases[] = {
        { "Below", Below }, { "below", Below }, { "BELOW", Below }, { "Below ", None }, { "Above", Above },
        { "left", Left },   { "Right", Right }, { "front", Front }, { "Back", Back },    { "all", All },
        { "None", None },   { "", None },       { "Top", None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Connection::getPositionFromString(c.text), c.position) << '"' << c.text << '"';
}

TEST(ConnectionPosition, OnlySingleSidesAreValid)
{
    for (const ConnectionPosition p : { Above, Below, Left, Right, Front, Back })
        EXPECT_TRUE(Connection::positionIsValid(p)) << p;
    // Zero, negative and other values that are not one of the six sides are rejected.
    for (const int32_t p : { 0, 819, 3, 0x110, 4, -1 })
        EXPECT_FALSE(Connection::positionIsValid(static_cast<ConnectionPosition>(p))) << p;
    EXPECT_TRUE(Connection::positionStringIsValid("left"));
    // All and None parse, but they are not valid, because validity requires a single side.
    EXPECT_FALSE(Connection::positionStringIsValid("All"));
    EXPECT_FALSE(Connection::positionStringIsValid("None"));
}

TEST(ConnectionPosition, Opposites)
{
    // The keys are int32_t so that 3, which is no named position, can be listed; it maps to None.
    const std::pair<int32_t, ConnectionPosition> cases[] = {
        { Above, Below }, { Below, Above }, { Left, Right }, { Right, Left },
        { Front, Back },  { Back, Front },  { All, All },    { None, None },  { 3, None },
    };
    for (const auto& [position, opposite] : cases)
        EXPECT_EQ(oppositePosition(static_cast<ConnectionPosition>(position)), opposite) << position;
}

// Each allowed option refines its own parent of that name at Below, so a repeated name yields
// separate options.
Connection jointWithOptions(const std::vector<std::string>& names)
{
    Connection joint("Link", Below, Connection::InUse);
    for (const auto& name : names)
        joint.allowedOptions.push_back(ConnectionOption(std::make_shared<ConnectionOption>(name, Below)));
    return joint;
}

std::vector<bool> activeFlags(const Connection& joint)
{
    std::vector<bool> flags;
    for (const auto& option : joint.allowedOptions)
        flags.push_back(option.isActive());
    return flags;
}

TEST(Connection, ActivationIsExclusive)
{
    Connection joint = jointWithOptions({ "Hang", "Stand" });
    bool found = true;
    // found starts as true, so the call must clear it.
    joint.getActiveConnectionOption(found);
    EXPECT_FALSE(found) << "nothing active at first";

    joint.setConnectionOptionActive("Hang", true);
    EXPECT_EQ(activeFlags(joint), (std::vector<bool>{ true, false }));
    // Activating Stand deactivates Hang: the setter leaves only the named option active.
    joint.setConnectionOptionActive("Stand", true);
    EXPECT_EQ(activeFlags(joint), (std::vector<bool>{ false, true }));
    EXPECT_EQ(joint.getActiveConnectionOption(found).getName(), "Stand");
    EXPECT_TRUE(found);

    joint.setConnectionOptionActive("Unknown", true);
    EXPECT_EQ(activeFlags(joint), (std::vector<bool>{ false, true })) << "an unknown name changes nothing";

    // Bypasses the exclusive setter to make two options active; the getter then reports failure
    // with an empty option instead of choosing one.
    joint.allowedOptions[0].setActive(true);
    EXPECT_EQ(joint.getNumActiveConnectionOptions(), 2u);
    EXPECT_EQ(joint.getActiveConnectionOption(found).getName(), "") << "two active: an empty option";
    EXPECT_FALSE(found);
}

TEST(Connection, DefaultOption)
{
    // Hang appears twice so that setting the default by name can mark two options.
    Connection joint = jointWithOptions({ "Hang", "Stand", "Hang" });
    bool found = true;
    EXPECT_EQ(joint.getDefaultConnectionOption(&found).getName(), "");
    EXPECT_FALSE(found) << "none marked";

    joint.setDefaultConnectionOption(std::string("Stand"));
    EXPECT_EQ(joint.getDefaultConnectionOption(&found).getName(), "Stand");
    EXPECT_TRUE(found);
    EXPECT_EQ(joint.getDefaultConnectionOption(nullptr).getName(), "Stand") << "the report is optional";

    // Two marked (the name appears twice): false, and the second marked one.
    joint.setDefaultConnectionOption(std::string("Hang"));
    // The friendly name tells the two Hang entries apart, showing that the second marked one is
    // returned.
    joint.allowedOptions[2].setFriendlyName("second");
    EXPECT_EQ(joint.getDefaultConnectionOption(&found).getFriendlyName(), "second");
    EXPECT_FALSE(found);

    // Passing nullopt clears both the stored name and the default marks on the options.
    joint.setDefaultConnectionOption(std::nullopt);
    EXPECT_FALSE(joint.defaultOptionName);
    joint.getDefaultConnectionOption(&found);
    EXPECT_FALSE(found) << "clearing the name clears the marks";
}

TEST(Connection, EqualityIgnoresOptionsAndJoinedIds)
{
    Connection a = jointWithOptions({ "Hang" });
    Connection b = jointWithOptions({});
    // b differs from a only in fields equality ignores: no options, joined ids and optionRequired.
    b.joinedComponentIds = { 7, 8 };
    b.optionRequired = true;
    EXPECT_TRUE(a == b);

    struct Change
    {
        const char* what;
        void (*apply)(Connection&);
    };
    const Change changes[] = {
        { "id", [](Connection& c) { c.id = "2"; } },
        { "name", [](Connection& c) { c.name = "link"; } },
        { "state", [](Connection& c) { c.state = Connection::Free; } },
        { "position", [](Connection& c) { c.position = Above; } },
        { "canSplay", [](Connection& c) { c.canSplay = false; } },
        { "offset", [](Connection& c) { c.offset.setLocation({ 0, 0, 1 }); } },
    };
    for (const auto& change : changes)
    {
        // Each change is applied to a fresh copy of a, so exactly one compared field differs per
        // check.
        Connection c = a;
        change.apply(c);
        EXPECT_FALSE(a == c) << change.what;
    }
}

TEST(Connection, EqualsItselfAndSurvivesSelfAssignment)
{
    Connection joint = jointWithOptions({ "Hang" });
    joint.offset.setLocation({ 1, 2, 3 });
    EXPECT_TRUE(joint == joint);
    // The cast selects copy assignment from the object itself; the options and the offset must
    // survive it.
    joint = static_cast<const Connection&>(joint);
    EXPECT_EQ(joint.allowedOptions.size(), 1u);
    EXPECT_EQ(joint.offset.getLocation(), (math::Vector3T<double>{ 1, 2, 3 }));
}

TEST(Connection, CopyCarriesEveryField)
{
    Connection joint = jointWithOptions({ "Hang" });
    joint.id = "7";
    joint.offset.setLocation({ 0, 0, -1 });
    joint.joinedComponentIds = { 1, 2 };
    joint.defaultOptionName = "Hang";
    Connection copy("Other", Above, Connection::Free);
    copy = joint;
    EXPECT_TRUE(copy == joint);
    EXPECT_EQ(copy.joinedComponentIds, joint.joinedComponentIds);
    EXPECT_EQ(copy.defaultOptionName, joint.defaultOptionName);
    ASSERT_EQ(copy.allowedOptions.size(), 1u);
    copy.allowedOptions[0].setActive(true);
    // The options are copied by value, so activating one on the copy leaves the source untouched.
    EXPECT_FALSE(joint.allowedOptions[0].isActive()) << "the options are copied, not shared";
}

TEST(Connections, QueriesByPositionAndName)
{
    Connections list;
    list.name = "Cab";
    list.connections.emplace_back("Link", Above, Connection::Free);
    list.connections.emplace_back("Link", Below, Connection::InUse);
    list.connections.emplace_back("Grid", Below, Connection::Free);
    list.connections.back().id = "g";

    // AnyState keeps every state, and the result keeps the source order, so Grid comes second.
    const auto below = list.getConnectionsByPosition(Below, Connection::AnyState);
    EXPECT_EQ(below.name, "Cab");
    ASSERT_EQ(below.connections.size(), 2u);
    EXPECT_EQ(below.connections[1].name, "Grid");
    // All matches every side, so only the state filter narrows this to the one InUse connection.
    EXPECT_EQ(list.getConnectionsByPosition(All, Connection::InUse).connections.size(), 1u);
    EXPECT_EQ(list.getConnectionsByPosition(Left, Connection::AnyState).connections.size(), 0u);

    // Name matching is case-sensitive. An empty id places no restriction, and a nonempty id must
    // match.
    EXPECT_EQ(list.getConnectionsByName("Link", "", Connection::AnyState).connections.size(), 2u);
    EXPECT_EQ(list.getConnectionsByName("link", "", Connection::AnyState).connections.size(), 0u);
    EXPECT_EQ(list.getConnectionsByName("Grid", "g", Connection::AnyState).connections.size(), 1u);
    EXPECT_EQ(list.getConnectionsByName("Grid", "h", Connection::AnyState).connections.size(), 0u);
    EXPECT_EQ(list.getConnectionsByName("Grid", "", Connection::AnyState).name, "Cab");
}

TEST(PickpointKey, KeysEqualIgnoringCaseMeetInAHashedTable)
{
    const PickpointKey stored{ "Grid", "FrontPick" };
    const PickpointKey asked{ "GRID", "frontpick" };
    // Equality and hash both ignore case, which the lookup below needs: equal keys with different
    // hashes could fall into different buckets, and find would miss.
    EXPECT_TRUE(stored == asked);
    EXPECT_FALSE(stored == (PickpointKey{ "Grid", "FrontPick2" }));
    EXPECT_EQ(PickpointKeyHash()(stored), PickpointKeyHash()(asked));

    std::unordered_map<PickpointKey, uint64_t, PickpointKeyHash> counts{ { stored, 12 } };
    const auto found = counts.find(asked);
    ASSERT_NE(found, counts.end());
    EXPECT_EQ(found->second, 12u);
}

} // namespace
} // namespace velmora::mechanical
