/*
 * Tests the command that lists, adds and removes the groups attached to a measurement named by
 * UID. One fixture helper builds each request, runs one verb, and checks whether the reply carries
 * the UIDs list, which only a listing may write. Other helpers wrap a change, a listing, and a
 * group holding one set of field points. The cases check the order of key validation and that only
 * groups are accepted, with a refused list adding none of its groups. They also check that Remove
 * needs at least one current member, and that a line measurement takes only point sets lying near
 * one straight line in plan.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "commands/measurement/MembersCommands.h"
#include "engine/FieldPoints.h"

#include <gtest/gtest.h>

#include <array>

namespace velmora::test {
namespace {

using commands::measurement::MembersCommands;
using Uids = std::vector<uint64_t>;

enum class Verb { GetList, Add, Remove };

class Members : public EngineTest
{
protected:
    // When listed is given, the reply must hold UIDs and they are copied into it; otherwise the
    // reply must not carry UIDs at all. The result starts as InternalError, so a verb outside the
    // switch shows as that code.
    ResultCodes run(Verb verb, const std::function<void(data::Properties&)>& fill, Uids* listed = nullptr)
    {
        data::Properties request;
        data::Properties response;
        fill(request);
        ResultCodes result = ResultCodes::InternalError;
        switch (verb)
        {
            case Verb::GetList: result = command.executeGetList(request, response); break;
            case Verb::Add: result = command.executeAdd(request, response); break;
            case Verb::Remove: result = command.executeRemove(request, response); break;
        }
        if (listed != nullptr)
            EXPECT_TRUE(response.getValue("UIDs", *listed));
        else
            EXPECT_FALSE(response.contains({ "UIDs" }));
        return result;
    }

    ResultCodes change(Verb verb, uint64_t measurement, const Uids& groups)
    {
        return run(verb, [&](data::Properties& p) {
            p.add("UID", measurement);
            p.add("UIDs", groups);
        });
    }

    Uids members(uint64_t measurement)
    {
        Uids listed;
        EXPECT_EQ(run(Verb::GetList, [&](data::Properties& p) { p.add("UID", measurement); }, &listed), ResultCodes::Ok);
        return listed;
    }

    // A group holding one field-point set of the given (x, y) points.
    uint64_t pointGroup(std::initializer_list<std::array<double, 2>> points)
    {
        // Every point gets the same height of 1.2, so only x and y vary. The set is registered
        // under its own UID and placed in a new group.
        auto set = std::make_shared<simulation::FieldPoints>();
        for (const auto& p : points)
            set->emplace_back(p[0], p[1], 1.2);
        EXPECT_TRUE(engine->AddFieldPoints(set->getUid(), set));
        const uint64_t group = engine->CreateGroup();
        engine->AddToGroup(group, { set->getUid() });
        return group;
    }

    MembersCommands command;
};

TEST_F(Members, KeyChecks_InOrder)
{
    const uint64_t measurement = engine->CreateMeasurement(MeasurementType::Coverage);
    const auto uid = [&](data::Properties& p) { p.add("UID", measurement); };
    // UID must be a uint64: the int64 form of the same value is refused.
    const auto uidInt = [&](data::Properties& p) { p.add("UID", int64_t(measurement)); };
    const auto uids = [](data::Properties& p) { p.add("UIDs", Uids{}); };
    const auto uidsScalar = [](data::Properties& p) { p.add("UIDs", uint64_t(1)); };
    const auto both = [](auto f, auto g) { return [=](data::Properties& p) { f(p), g(p); }; };
    // UID 0xABCDEF12345 names no measurement created here, so every verb answers NotFound once the
    // keys pass.
    const auto unknown = [](data::Properties& p) {
        p.add("UID", uint64_t(0xABCDEF12345));
        p.add("UIDs", Uids{});
    };
    struct Case
    {
        const char* name;
        Verb verb;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
    };
    // Presence is checked before type: a mistyped UID with no UIDs gives BadRequest. Type is
    // checked before existence. Add with an empty list answers Ok, but Remove with one answers
    // NotFound.
    const std::vector<Case> cases{
        { "GetList missing", Verb::GetList, uids, ResultCodes::BadRequest },
        { "GetList int64", Verb::GetList, uidInt, ResultCodes::InvalidArgument },
        { "GetList unknown", Verb::GetList, unknown, ResultCodes::NotFound },
        { "Add missing UID", Verb::Add, uids, ResultCodes::BadRequest },
        { "Add missing UIDs before type", Verb::Add, uidInt, ResultCodes::BadRequest },
        { "Add UID int64", Verb::Add, both(uidInt, uids), ResultCodes::InvalidArgument },
        { "Add UIDs scalar", Verb::Add, both(uid, uidsScalar), ResultCodes::InvalidArgument },
        { "Add unknown measurement", Verb::Add, unknown, ResultCodes::NotFound },
        { "Add empty list", Verb::Add, both(uid, uids), ResultCodes::Ok },
        { "Remove missing UIDs", Verb::Remove, uid, ResultCodes::BadRequest },
        { "Remove UIDs scalar", Verb::Remove, both(uid, uidsScalar), ResultCodes::InvalidArgument },
        { "Remove empty list", Verb::Remove, both(uid, uids), ResultCodes::NotFound },
        { "Remove unknown measurement", Verb::Remove, unknown, ResultCodes::NotFound },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.verb, c.fill), c.expected) << c.name;
}

TEST_F(Members, AddListRemove_GroupsOnly)
{
    const uint64_t measurement = engine->CreateMeasurement(MeasurementType::Coverage);
    const uint64_t g1 = engine->CreateGroup();
    const uint64_t g2 = engine->CreateGroup();
    engine->AddToGroup(g1, { g1 }); // a group that holds itself does not disturb the checks

    // Adding g2 and g1, then g1 again, leaves each group once, listed in ascending order whatever
    // order they were added in.
    EXPECT_EQ(change(Verb::Add, measurement, { g2, g1 }), ResultCodes::Ok);
    EXPECT_EQ(change(Verb::Add, measurement, { g1 }), ResultCodes::Ok);
    EXPECT_EQ(members(measurement), (Uids{ std::min(g1, g2), std::max(g1, g2) }));

    engine->AddCluster(model::LoudspeakerCluster::create());
    const uint64_t cluster = engine->GetClusterList().front();
    const uint64_t g3 = engine->CreateGroup();
    // A cluster UID refuses the whole list, so g3 beside it is not added either.
    EXPECT_EQ(change(Verb::Add, measurement, { g3, cluster }), ResultCodes::InvalidArgument);
    EXPECT_EQ(members(measurement).size(), 2u) << "a refused list added some of its groups";

    // Removing only a non-member gives NotFound; with g1 beside it, the call succeeds and removes
    // g1.
    EXPECT_EQ(change(Verb::Remove, measurement, { g3 }), ResultCodes::NotFound);
    EXPECT_EQ(change(Verb::Remove, measurement, { g3, g1 }), ResultCodes::Ok);
    EXPECT_EQ(members(measurement), Uids{ g2 });

    // A removed group stays a member.
    engine->RemoveGroup({ g2 });
    EXPECT_EQ(members(measurement), Uids{ g2 });
}

TEST_F(Members, LineMeasurement_TakesOnlySetsOnALine)
{
    // The same groups go to a line measurement and a plain coverage measurement, and the test
    // expects only the line one to check geometry.
    const uint64_t line = engine->CreateMeasurement(MeasurementType::CoverageLine);
    const uint64_t coverage = engine->CreateMeasurement(MeasurementType::Coverage);
    struct Case
    {
        const char* name;
        uint64_t group;
        ResultCodes expected;
    };
    const uint64_t nested = engine->CreateGroup();
    // The middle point (1, 1.5) leaves the line from (0, 0) to (3, 3), so the set is bent.
    const uint64_t bent = pointGroup({ { 0, 0 }, { 1, 1.5 }, { 3, 3 } });
    // The nested group holds the bent group and itself, and the test expects the bent points to be
    // found through it.
    engine->AddToGroup(nested, { bent, nested });
    // A single point is refused and two points are accepted. The point (2, 2.005) is close enough
    // to pass. The vertical set shares x = 2 and is accepted even with its points out of order.
    const std::vector<Case> cases{
        { "two points", pointGroup({ { 0, 0 }, { 5, 1 } }), ResultCodes::Ok },
        { "one point", pointGroup({ { 0, 0 } }), ResultCodes::InvalidArgument },
        { "nearly straight", pointGroup({ { 0, 0 }, { 1, 1 }, { 2, 2.005 }, { 3, 3 } }), ResultCodes::Ok },
        { "bent", bent, ResultCodes::InvalidArgument },
        { "bent, through a group that holds itself", nested, ResultCodes::InvalidArgument },
        { "vertical in plan", pointGroup({ { 2, 0 }, { 2, 7 }, { 2, 3 } }), ResultCodes::Ok },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(change(Verb::Add, line, { c.group }), c.expected) << c.name;
        EXPECT_EQ(change(Verb::Add, coverage, { c.group }), ResultCodes::Ok) << c.name << ": no line test";
    }
}

// Get and Set answer NotImplemented even for an empty request.
TEST_F(Members, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
