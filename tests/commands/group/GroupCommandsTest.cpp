/*
 * Tests the group membership command: GetList, Add and Remove on a group named by UID, with the
 * members given as a UID list. A parameterised suite checks the order of key validation, which
 * reports every missing key before any wrong type. A fixture then drives real engine groups to
 * check ordering, duplicates, unknown groups, a group holding itself, and the verbs left
 * unimplemented. Add, Remove and any failing call must all leave the UIDs key out of the reply.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/group/GroupCommands.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using commands::group::GroupCommands;
using Uids = std::vector<uint64_t>;

enum class Verb { GetList, Add, Remove };

// Maps a verb onto the matching execute call so one case table can cover all three; the final
// return only covers values outside the enum.
ResultCodes run(GroupCommands& command, Verb verb, const data::Properties& request, data::Properties& response)
{
    switch (verb)
    {
        case Verb::GetList: return command.executeGetList(request, response);
        case Verb::Add: return command.executeAdd(request, response);
        case Verb::Remove: return command.executeRemove(request, response);
    }
    return ResultCodes::InternalError;
}

struct KeyCase
{
    std::string name;
    Verb verb;
    std::function<void(data::Properties&)> fill;
    ResultCodes expected;
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c)
{
    return os << c.name;
}

class GroupMemberKeys : public EngineTest, public testing::WithParamInterface<KeyCase>
{
};

TEST_P(GroupMemberKeys, AreCheckedPresenceFirstThenType)
{
    GroupCommands command;
    data::Properties request;
    data::Properties response;
    // Pre-filled so the reply is not empty when the command runs; only the UIDs key is checked
    // afterwards.
    response.add("Stale", true);
    GetParam().fill(request);
    EXPECT_EQ(run(command, GetParam().verb, request, response), GetParam().expected);
    EXPECT_FALSE(response.contains({ "UIDs" }));
}

// UID must be a uint64 and UIDs a uint64 list, so the int64 and scalar fills are the mistyped
// ones.
const auto uid = [](data::Properties& p) { p.add("UID", uint64_t(1)); };
const auto uidInt = [](data::Properties& p) { p.add("UID", int64_t(1)); };
const auto uids = [](data::Properties& p) { p.add("UIDs", Uids{ 2 }); };
const auto uidsScalar = [](data::Properties& p) { p.add("UIDs", uint64_t(2)); };

// Folds any number of fills into one, applied left to right by the comma fold.
template <typename... F>
std::function<void(data::Properties&)> all(F... fills)
{
    return [=](data::Properties& p) { (fills(p), ...); };
}

// AddMissingUidsBeforeTypeOfUid sends a mistyped UID and no UIDs and expects BadRequest, so
// absence is reported before type. UID 1 names no group created here, yet Add and Remove still
// answer Ok.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupMemberKeys,
    testing::Values(KeyCase{ "GetListMissingUid", Verb::GetList, all(uids), ResultCodes::BadRequest },
                    KeyCase{ "GetListUidInt64", Verb::GetList, all(uidInt), ResultCodes::InvalidArgument },
                    KeyCase{ "AddMissingUid", Verb::Add, all(uids), ResultCodes::BadRequest },
                    KeyCase{ "AddMissingUids", Verb::Add, all(uid), ResultCodes::BadRequest },
                    KeyCase{ "AddMissingUidsBeforeTypeOfUid", Verb::Add, all(uidInt), ResultCodes::BadRequest },
                    KeyCase{ "AddUidInt64", Verb::Add, all(uidInt, uids), ResultCodes::InvalidArgument },
                    KeyCase{ "AddUidsScalar", Verb::Add, all(uid, uidsScalar), ResultCodes::InvalidArgument },
                    KeyCase{ "RemoveMissingUids", Verb::Remove, all(uid), ResultCodes::BadRequest },
                    KeyCase{ "RemoveUidsScalar", Verb::Remove, all(uid, uidsScalar), ResultCodes::InvalidArgument },
                    KeyCase{ "AddToNoGroup", Verb::Add, all(uid, uids), ResultCodes::Ok },
                    KeyCase{ "RemoveFromNoGroup", Verb::Remove, all(uid, uids), ResultCodes::Ok }),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

class GroupMembers : public EngineTest
{
protected:
    // Sends the group and its members together, and also checks that a change never answers with a
    // UIDs list.
    ResultCodes change(Verb verb, uint64_t group, const Uids& members)
    {
        data::Properties request;
        data::Properties response;
        request.add("UID", group);
        request.add("UIDs", members);
        const ResultCodes result = run(command, verb, request, response);
        EXPECT_FALSE(response.contains({ "UIDs" }));
        return result;
    }

    Uids list(uint64_t group)
    {
        data::Properties request;
        data::Properties response;
        request.add("UID", group);
        EXPECT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
        // Seeded with an entry, so an unwritten reply cannot pass as an empty list.
        Uids members{ 12345 };
        EXPECT_TRUE(response.getValue("UIDs", members));
        return members;
    }

    GroupCommands command;
};

// Adding 30, 10, 20, 10 and then 20 lists 10, 20, 30: ascending, with each member once. Removing
// 99, which was never added, and sending an empty list to either verb still answer Ok.
TEST_F(GroupMembers, ListIsAscendingAndEachMemberOnce)
{
    const uint64_t group = engine->CreateGroup();
    EXPECT_EQ(list(group), Uids{});
    EXPECT_EQ(change(Verb::Add, group, { 30, 10, 20, 10 }), ResultCodes::Ok);
    EXPECT_EQ(change(Verb::Add, group, { 20 }), ResultCodes::Ok);
    EXPECT_EQ(list(group), (Uids{ 10, 20, 30 }));
    EXPECT_EQ(change(Verb::Remove, group, { 20, 99 }), ResultCodes::Ok);
    EXPECT_EQ(change(Verb::Remove, group, {}), ResultCodes::Ok);
    EXPECT_EQ(change(Verb::Add, group, {}), ResultCodes::Ok);
    EXPECT_EQ(list(group), (Uids{ 10, 30 }));
}

TEST_F(GroupMembers, UidOfNoGroup_ChangesNothingAndListsEmpty)
{
    // A UID the engine has not issued in this test; the last check confirms that no group was
    // created for it.
    const uint64_t noGroup = 0xFFFF0000u;
    EXPECT_EQ(change(Verb::Add, noGroup, { 1, 2 }), ResultCodes::Ok);
    EXPECT_EQ(list(noGroup), Uids{});
    EXPECT_FALSE(engine->HasGroup(noGroup));
}

// A group that holds itself is accepted and listed like any other member.
TEST_F(GroupMembers, AGroupMayHoldItself)
{
    const uint64_t group = engine->CreateGroup();
    EXPECT_EQ(change(Verb::Add, group, { group }), ResultCodes::Ok);
    EXPECT_EQ(list(group), Uids{ group });
}

TEST_F(GroupMembers, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    request.add("UID", uint64_t(1));
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMin(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMax(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
