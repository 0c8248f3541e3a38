/*
 * Tests GroupMgr's bookkeeping of groups and their member UIDs, Group's move assignment and swap,
 * and expandGroupMembers, which walks members through a TAVOImpl engine and sorts them into source
 * UIDs and field UIDs. The expansion tests build clusters, a field point set and groups on a real
 * engine, then check order, repeats, cycles and removed groups.
 */
#include "engine/EnginePoints.h"
#include "engine/Group.h"
#include "engine/GroupExpansion.h"
#include "engine/GroupMgr.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace velmora {
namespace {

// Sorts a copy, for comparing member lists whose order the test does not fix.
std::vector<uint64_t> sorted(std::vector<uint64_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(GroupMgr_CreateGroup, GivesDistinctUidsListedInCreationOrder)
{
    GroupMgr groups;
    const uint64_t a = groups.createGroup();
    const uint64_t b = groups.createGroup();
    EXPECT_NE(a, b);
    // Group UIDs come back in creation order, so a plain compare works here without sorting.
    EXPECT_EQ(groups.getGroupsList(), (std::vector<uint64_t>{ a, b }));
    EXPECT_TRUE(groups.hasGroup(a));
    EXPECT_TRUE(groups.getGroupList(a).empty());
}

TEST(GroupMgr_Members, DuplicatesStayOnceAndAbsentRemovalsChangeNothing)
{
    GroupMgr groups;
    const uint64_t g = groups.createGroup();
    groups.addToGroup(g, { 5, 5, 7 });
    // 5 was added twice but is stored once.
    EXPECT_EQ(sorted(groups.getGroupList(g)), (std::vector<uint64_t>{ 5, 7 }));
    groups.removeFromGroup(g, { 9 });
    EXPECT_EQ(sorted(groups.getGroupList(g)), (std::vector<uint64_t>{ 5, 7 }));
    groups.removeFromGroup(g, { 5 });
    // Only one member is left, so no sort is needed.
    EXPECT_EQ(groups.getGroupList(g), (std::vector<uint64_t>{ 7 }));
}

TEST(GroupMgr_UnknownUid, ChangesNothingAndAnswersEmpty)
{
    GroupMgr groups;
    const uint64_t g = groups.createGroup();
    // The test relies on g + 1000 naming no group, since only g was created.
    const uint64_t unknown = g + 1000;
    groups.addToGroup(unknown, { 1, 2 });
    groups.removeFromGroup(unknown, { 1 });
    // Each call on the unknown UID must change nothing and not throw, as the final list shows.
    groups.removeGroups({ unknown });
    EXPECT_FALSE(groups.hasGroup(unknown));
    EXPECT_TRUE(groups.getGroupList(unknown).empty());
    EXPECT_EQ(groups.getGroupsList(), (std::vector<uint64_t>{ g }));
}

TEST(GroupMgr_RemoveGroup, KeepsTheOrderOfTheOthersAndTheUidInsideOtherGroups)
{
    GroupMgr groups;
    const uint64_t a = groups.createGroup();
    const uint64_t b = groups.createGroup();
    const uint64_t c = groups.createGroup();
    groups.addToGroup(c, { b });
    // Removing b leaves b listed inside c, because membership is not cleaned up when a group is
    // removed.
    groups.removeGroups({ b });
    EXPECT_EQ(groups.getGroupsList(), (std::vector<uint64_t>{ a, c }));
    EXPECT_EQ(groups.getGroupList(c), (std::vector<uint64_t>{ b }));
    groups.removeAllGroups();
    EXPECT_TRUE(groups.getGroupsList().empty());
}

TEST(Group_MoveAssignment, ExchangesUidsAndMembers)
{
    Group a;
    Group b;
    a.addMembers({ 1 });
    b.addMembers({ 2, 3 });
    const uint64_t uidA = a.getUid();
    const uint64_t uidB = b.getUid();
    // Move assignment exchanges, so b gets a's former UID and members instead of being left empty.
    a = std::move(b);
    EXPECT_EQ(a.getUid(), uidB);
    EXPECT_EQ(sorted(a.getMembers()), (std::vector<uint64_t>{ 2, 3 }));
    EXPECT_EQ(b.getUid(), uidA);
    EXPECT_EQ(b.getMembers(), (std::vector<uint64_t>{ 1 }));
}

TEST(Group_Swap, WithItselfThrows)
{
    Group a;
    try
    {
        swap(a, a);
        FAIL() << "swapping a group with itself must throw";
    }
    catch (const std::invalid_argument& e)
    {
        // The exact text is checked, so changing this message in ScopedLockPair breaks the test.
        EXPECT_STREQ(e.what(), "ScopedLockPair cctor");
    }
}

// Expansion of members into sources and fields, through a real engine.
class GroupExpansionTest : public ::testing::Test
{
protected:
    // Two clusters and one field point set holding a single point at the origin; every expansion
    // test draws on these.
    void SetUp() override
    {
        engine = std::make_shared<TAVOImpl>();
        clusterA = engine->CreateCluster();
        clusterB = engine->CreateCluster();
        auto set = std::make_shared<simulation::FieldPoints>();
        set->emplace_back(0.0, 0.0, 0.0);
        ASSERT_TRUE(engine->AddFieldPoints(field, set));
    }

    void expand(const std::vector<uint64_t>& members)
    {
        sources.clear();
        fields.clear();
        // The output vectors are cleared first, so each expand call is checked on its own.
        expandGroupMembers(*engine, members, sources, fields);
    }

    std::shared_ptr<TAVOImpl> engine;
    uint64_t clusterA = 0;
    uint64_t clusterB = 0;
    // A fixed UID chosen by the test for the field point set, passed to AddFieldPoints.
    const uint64_t field = 900000001;
    std::vector<uint64_t> sources;
    std::vector<uint64_t> fields;
};

TEST_F(GroupExpansionTest, NestedGroupsExpandInMemberOrderEachUidOnce)
{
    const uint64_t inner = engine->CreateGroup();
    const uint64_t outer = engine->CreateGroup();
    engine->AddToGroup(inner, { clusterB });
    engine->AddToGroup(outer, { inner });
    // clusterA first, then the nested cluster, a repeat, the set and a UID that names nothing.
    expand({ clusterA, outer, clusterB, field, 424242 });
    // The later clusterB is dropped as a repeat, and 424242 lands in neither list.
    EXPECT_EQ(sources, (std::vector<uint64_t>{ clusterA, clusterB }));
    EXPECT_EQ(fields, (std::vector<uint64_t>{ field }));
}

TEST_F(GroupExpansionTest, GroupReachedAlongTwoPathsAddsItsMembersOnce)
{
    const uint64_t shared = engine->CreateGroup();
    const uint64_t left = engine->CreateGroup();
    const uint64_t right = engine->CreateGroup();
    engine->AddToGroup(shared, { clusterA, field });
    engine->AddToGroup(left, { shared });
    engine->AddToGroup(right, { shared, clusterB });
    expand({ left, right });
    // shared is reached through left first, so its clusterA comes before right's clusterB; the
    // second visit to shared adds nothing.
    EXPECT_EQ(sources, (std::vector<uint64_t>{ clusterA, clusterB }));
    EXPECT_EQ(fields, (std::vector<uint64_t>{ field }));
}

TEST_F(GroupExpansionTest, GroupThatContainsItselfEnds)
{
    const uint64_t self = engine->CreateGroup();
    engine->AddToGroup(self, { self, clusterA, field });
    expand({ self });
    // The group's own UID among its members is skipped because the group was already visited, so
    // expansion ends.
    EXPECT_EQ(sources, (std::vector<uint64_t>{ clusterA }));
    EXPECT_EQ(fields, (std::vector<uint64_t>{ field }));
}

TEST_F(GroupExpansionTest, CycleThroughOtherGroupsEnds)
{
    const uint64_t a = engine->CreateGroup();
    const uint64_t b = engine->CreateGroup();
    const uint64_t c = engine->CreateGroup();
    engine->AddToGroup(a, { b });
    engine->AddToGroup(b, { c, clusterA });
    engine->AddToGroup(c, { a, field });
    expand({ c });
    // Trace: c leads to a, a to b, and b to c (already visited) and clusterA; then c's field
    // follows. Each group expands once.
    EXPECT_EQ(sources, (std::vector<uint64_t>{ clusterA }));
    EXPECT_EQ(fields, (std::vector<uint64_t>{ field }));
}

TEST_F(GroupExpansionTest, RemovedGroupInsideAnotherIsSkipped)
{
    const uint64_t inner = engine->CreateGroup();
    const uint64_t outer = engine->CreateGroup();
    engine->AddToGroup(inner, { clusterA });
    engine->AddToGroup(outer, { inner, clusterB });
    engine->RemoveGroup({ inner });
    expand({ outer });
    // outer still lists inner's UID, but inner no longer exists, so clusterA is never reached.
    EXPECT_EQ(sources, (std::vector<uint64_t>{ clusterB }));
}

} // namespace
} // namespace velmora
