/*
 * Checks the request helpers in CommandsUtils: reading UID and UIDs arguments, a double triplet,
 * the DryRun flag and an argument together with the engine, then flattening groups and resolving
 * UIDs to model objects against a live engine. The table-driven tests fill a fresh
 * data::Properties per case and compare the result code and every output, including what a failing
 * call leaves behind. The CommandsUtilsEngine fixture builds groups and a cluster with one
 * component in the engine supplied by EngineTest, so the flattening and lookup tests see real
 * model objects.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/TAVOImpl.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using commands::CommandsUtils;
using Uids = std::vector<uint64_t>;

// A UID of type uint64_t wins over UIDs; an ill-typed UID is passed over when UIDs can be used,
// and the call fails only when neither key gives a usable value.
TEST(CommandsUtils_GetUidsFromArguments, ReadsUidBeforeUidsAndRefusesOtherTypes)
{
    // One table row: a label for failure messages, how to fill the request, and the result code
    // and UID list the call must produce.
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        Uids uids;
    };
    const std::vector<Case> cases{
        { "UID alone", [](data::Properties& p) { p.add("UID", uint64_t(7)); }, ResultCodes::Ok, { 7 } },
        { "UIDs alone", [](data::Properties& p) { p.add("UIDs", Uids{ 3, 1, 3 }); }, ResultCodes::Ok, { 3, 1, 3 } },
        { "UID wins over UIDs",
          [](data::Properties& p) {
              p.add("UIDs", Uids{ 1, 2 });
              // The lowercase key still counts as UID, so key names are matched without regard to
              // case.
              p.add("uid", uint64_t(9));
          },
          ResultCodes::Ok,
          { 9 } },
        { "empty UIDs", [](data::Properties& p) { p.add("UIDs", Uids{}); }, ResultCodes::Ok, {} },
        { "UID as int64 falls through to UIDs",
          [](data::Properties& p) {
              // An int64_t UID is not an error here: the call goes on to UIDs and returns { 4 }.
              p.add("UID", int64_t(7));
              p.add("UIDs", Uids{ 4 });
          },
          ResultCodes::Ok,
          { 4 } },
        { "UID as int64 alone", [](data::Properties& p) { p.add("UID", int64_t(7)); }, ResultCodes::InvalidArgument,
          {} },
        { "UIDs as one uint64", [](data::Properties& p) { p.add("UIDs", uint64_t(7)); }, ResultCodes::InvalidArgument,
          {} },
        { "neither key", [](data::Properties&) {}, ResultCodes::InvalidArgument, {} },
    };
    for (const Case& c : cases)
    {
        data::Properties request;
        c.fill(request);
        // Every case, including the failing ones, must end with out equal to c.uids, so the call
        // replaces any earlier content rather than appending to it.
        Uids out{ 99, 98 }; // stale content must go
        EXPECT_EQ(CommandsUtils::getUidsFromArguments(request, out), c.expected) << c.name;
        EXPECT_EQ(out, c.uids) << c.name;
    }
}

TEST(CommandsUtils_DoublesOf, AVectorOnlyWhenAllThreeAreDoubles)
{
    // All three members are doubles, so the values come back unchanged in x, y and z.
    const auto all = CommandsUtils::doublesOf(data::Triplet(1.5, -2.0, 0.25));
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->x, 1.5);
    EXPECT_EQ(all->y, -2.0);
    EXPECT_EQ(all->z, 0.25);
    EXPECT_FALSE(CommandsUtils::doublesOf(data::Triplet(1.0, 2.0f, 3.0))) << "a float is not a double";
    EXPECT_FALSE(CommandsUtils::doublesOf(data::Triplet(1.0, 2.0, std::int32_t(3)))) << "nor an integer";
    EXPECT_FALSE(CommandsUtils::doublesOf(data::Triplet())) << "the default triplet holds bools";
}

TEST(CommandsUtils_IsDryRun, OnlyTheBoolTrueCounts)
{
    // Each pair is a way to fill the request and the isDryRun answer it must give; the second row
    // shows the key is matched without regard to case.
    const std::vector<std::pair<std::function<void(data::Properties&)>, bool>> cases{
        { [](data::Properties& p) { p.add("DryRun", true); }, true },
        { [](data::Properties& p) { p.add("dryrun", true); }, true },
        { [](data::Properties& p) { p.add("DryRun", false); }, false },
        { [](data::Properties& p) { p.add("DryRun", int32_t(1)); }, false },
        { [](data::Properties&) {}, false },
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        data::Properties request;
        cases[i].first(request);
        EXPECT_EQ(CommandsUtils::isDryRun(request), cases[i].second) << "case " << i;
    }
}

// A missing key gives BadRequest, a present key of another type gives InvalidArgument, and only a
// readable double fetches the engine.
TEST(CommandsUtils_GetArgumentAndEngine, MissingKeyIs400OtherTypeIs455AndTheEngineComesLast)
{
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        // The value the output must hold afterwards; -1.0 means the call left it untouched.
        double value;
    };
    const std::vector<Case> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, -1.0 },
        { "other key", [](data::Properties& p) { p.add("Levels", 2.5); }, ResultCodes::BadRequest, -1.0 },
        { "float", [](data::Properties& p) { p.add("Level", 2.5f); }, ResultCodes::InvalidArgument, -1.0 },
        { "double in another case", [](data::Properties& p) { p.add("level", 2.5); }, ResultCodes::Ok, 2.5 },
    };
    for (const Case& c : cases)
    {
        data::Properties request;
        c.fill(request);
        // Seeded with -1.0 so that a failing call can be seen to leave the output alone.
        double value = -1.0;
        std::shared_ptr<TAVOImpl> engine;
        EXPECT_EQ(CommandsUtils::getArgumentAndEngine(request, "Level", value, engine), c.expected) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        // The engine is set only on Ok, so on every failure the call returned before reaching the
        // engine.
        EXPECT_EQ(engine != nullptr, c.expected == ResultCodes::Ok) << c.name << ": the engine is fetched last";
    }
}

// Both keys are checked for presence first, so a missing key gives BadRequest even when the other
// key has the wrong type; only with both present does a wrong type give InvalidArgument.
TEST(CommandsUtils_GetUidWithUidsAndEngine, PresenceOfBothIsJudgedBeforeEitherType)
{
    const std::vector<RequestCase> cases{
        { "UIDs missing, UID of another type",
          [](data::Properties& p) { p.add("UID", int64_t(1)); }, ResultCodes::BadRequest },
        { "UID missing, UIDs of another type",
          [](data::Properties& p) { p.add("UIDs", uint64_t(1)); }, ResultCodes::BadRequest },
        { "UID of another type",
          [](data::Properties& p) {
              p.add("UID", int64_t(1));
              p.add("UIDs", Uids{ 2 });
          },
          ResultCodes::InvalidArgument },
        { "UIDs of another type",
          [](data::Properties& p) {
              p.add("UID", uint64_t(1));
              p.add("UIDs", uint64_t(2));
          },
          ResultCodes::InvalidArgument },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        c.fill(request);
        uint64_t uid = 0;
        Uids uids;
        std::shared_ptr<ITAVO> engine;
        EXPECT_EQ(CommandsUtils::getUidWithUidsAndEngine(request, uid, uids, engine), c.expected) << c.name;
        // No failing case may hand out the engine.
        EXPECT_FALSE(engine) << c.name;
    }

    // Both keys present and of the right types: the call reads UID and UIDs separately and returns
    // the engine.
    data::Properties request;
    request.add("UID", uint64_t(1));
    request.add("UIDs", Uids{ 2, 3 });
    uint64_t uid = 0;
    Uids uids;
    std::shared_ptr<ITAVO> engine;
    ASSERT_EQ(CommandsUtils::getUidWithUidsAndEngine(request, uid, uids, engine), ResultCodes::Ok);
    EXPECT_EQ(uid, 1u);
    EXPECT_EQ(uids, (Uids{ 2, 3 }));
    EXPECT_TRUE(engine);
}

// Fixture over EngineTest's engine that builds groups and a cluster with one component for the
// flattening and lookup tests.
class CommandsUtilsEngine : public EngineTest
{
protected:
    // A group with the members given, in an order-free engine set; answers its UID.
    uint64_t group(const Uids& members)
    {
        const uint64_t uid = engine->CreateGroup();
        engine->AddToGroup(uid, members);
        return uid;
    }

    // A cluster in the engine holding one component; answers (cluster, component).
    std::pair<uint64_t, uint64_t> clusterWithComponent()
    {
        auto cluster = model::LoudspeakerCluster::create();
        auto component = std::make_shared<hardware::HardwareComponentImpl>();
        EXPECT_TRUE(cluster->addChild(component));
        engine->AddCluster(cluster);
        // The component's UID is taken through its Node base.
        return { cluster->getUid(), component->Node::getUid() };
    }

    // Sorts only the span [from, to) of a copy, so parts of a result that come from an unordered
    // group can be compared while the rest keeps its order; for example { 1002, 1001, 5555 } with
    // from 0 and to 2 gives { 1001, 1002, 5555 }.
    static Uids sortedRange(Uids v, std::size_t from, std::size_t to)
    {
        std::sort(v.begin() + from, v.begin() + to);
        return v;
    }
};

TEST_F(CommandsUtilsEngine, FlattenGroupUids_ReplacesGroupsByMembersAndKeepsOthers)
{
    const uint64_t g = group({ 1001, 1002 });
    // Members come from a set: compare the group's span without regard to order.
    EXPECT_EQ(sortedRange(CommandsUtils::flattenGroupUids({ g, 5555 }), 0, 2), (Uids{ 1001, 1002, 5555 }));
    // A group listed twice is expanded twice with no removal of duplicates, giving four UIDs; each
    // group's span is sorted on its own.
    const Uids twice = CommandsUtils::flattenGroupUids({ g, g });
    EXPECT_EQ(sortedRange(sortedRange(twice, 0, 2), 2, 4), (Uids{ 1001, 1002, 1001, 1002 }));
    EXPECT_TRUE(CommandsUtils::flattenGroupUids({}).empty());
}

// Groups are expanded only one level: members that are themselves groups stay as UIDs, so groups
// that contain each other or themselves cannot loop forever.
TEST_F(CommandsUtilsEngine, FlattenGroupUids_ExpandsOneLevelSoGroupCyclesEnd)
{
    const uint64_t a = engine->CreateGroup();
    const uint64_t b = engine->CreateGroup();
    engine->AddToGroup(a, { b });
    engine->AddToGroup(b, { a });
    const uint64_t self = engine->CreateGroup();
    // A group holding itself expands to its own UID and 77, in either order.
    engine->AddToGroup(self, { self, 77 });

    EXPECT_EQ(CommandsUtils::flattenGroupUids({ a }), (Uids{ b }));
    // a expands to b and b to a; neither result is expanded again.
    EXPECT_EQ(CommandsUtils::flattenGroupUids({ a, b }), (Uids{ b, a }));
    EXPECT_EQ(sortedRange(CommandsUtils::flattenGroupUids({ self }), 0, 2),
              sortedRange(Uids{ self, 77 }, 0, 2));
}

// Only UIDs that resolve to clusters reach out, after expanding groups one level; with no cluster
// at all the call answers NotFound.
TEST_F(CommandsUtilsEngine, FlattenUidsToClusterObjects_KeepsClustersOnly)
{
    const auto [cluster, component] = clusterWithComponent();
    // Reused across the calls below; the sizes checked show that each call replaces its content.
    std::vector<std::shared_ptr<model::LoudspeakerClusterImpl>> out;

    // The unknown UID 424242 is skipped, and the call still succeeds because one cluster was
    // found.
    EXPECT_EQ(CommandsUtils::flattenUidsToClusterObjects({ cluster, 424242 }, out), ResultCodes::Ok);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->getUid(), cluster);

    // Through a group, and a group that reaches itself, the cluster is found once per mention.
    const uint64_t g = group({ cluster });
    // g now holds the cluster and itself; one level of expansion gives { cluster, g }, and g is no
    // cluster, so out holds one entry.
    engine->AddToGroup(g, { g });
    EXPECT_EQ(CommandsUtils::flattenUidsToClusterObjects({ g }, out), ResultCodes::Ok);
    EXPECT_EQ(out.size(), 1u);

    // A component is no cluster and 424242 is unknown: NotFound, and out is emptied.
    EXPECT_EQ(CommandsUtils::flattenUidsToClusterObjects({ component, 424242 }, out), ResultCodes::NotFound);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(CommandsUtils::flattenUidsToClusterObjects({}, out), ResultCodes::NotFound);
}

// getObject picks by the dynamic type of the object behind a UID: the target pointer type decides
// whether it matches, and a failed lookup resets the pointer.
TEST_F(CommandsUtilsEngine, GetObject_ResolvesByDynamicType)
{
    const auto [cluster, component] = clusterWithComponent();

    // Pre-filled so that the reset to null on NotFound can be seen.
    std::shared_ptr<hardware::HardwareComponent> hw = std::make_shared<hardware::HardwareComponentImpl>();
    EXPECT_EQ(CommandsUtils::getObject(cluster, hw), ResultCodes::NotFound);
    EXPECT_FALSE(hw);
    EXPECT_EQ(CommandsUtils::getObject(component, hw), ResultCodes::Ok);
    ASSERT_TRUE(hw);
    EXPECT_EQ(hw->Node::getUid(), component);

    std::shared_ptr<hardware::IPhysicalObject> physical;
    // Cluster and component both count as IPhysicalObject, so both succeed.
    EXPECT_EQ(CommandsUtils::getObject(cluster, physical), ResultCodes::Ok);
    EXPECT_EQ(CommandsUtils::getObject(component, physical), ResultCodes::Ok);
    EXPECT_EQ(CommandsUtils::getObject(uint64_t(424242), physical), ResultCodes::NotFound);
    EXPECT_FALSE(physical);

    // Groups are no model objects.
    EXPECT_EQ(CommandsUtils::getObject(group({ cluster }), physical), ResultCodes::NotFound);
}

} // namespace
} // namespace velmora::test
