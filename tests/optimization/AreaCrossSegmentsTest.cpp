/*
 * Tests how generateGroups joins touching pieces into numbered groups, merges collinear pieces and
 * sorts the result, and checks the depth-first findNeighbors, the compareCrossSegments order and
 * the plain list operations. Each piece lies in the plane y = 0 with plane coordinates (x, z), so
 * a gap in y separates pieces in the world while the plane ends still coincide. runOnStack runs a
 * task on a thread with a chosen stack size, to show that grouping a long chain does not use deep
 * recursion.
 */
#include "optimization/AreaCrossSegments.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace velmora::optimization {
namespace {

using Vec3 = math::Vector3T<double>;

// A piece of surface uid in the plane y = 0, whose plane coordinates are its (x, z).
AreaCrossSegment piece(uint64_t uid, Vec3 start, Vec3 end)
{
    AreaCrossSegment segment;
    segment.surfaceUid = uid;
    segment.surfaceType = 1;
    segment.start = start;
    segment.end = end;
    segment.startXZ = { start.x, start.z };
    segment.endXZ = { end.x, end.z };
    return segment;
}

AreaCrossSegments listOf(std::vector<AreaCrossSegment> segments)
{
    AreaCrossSegments list;
    list.segments = std::move(segments);
    return list;
}

std::size_t groupCountAfterGrouping(std::vector<AreaCrossSegment> segments)
{
    // The group count is the number of distinct values that groupNumbers reports after grouping.
    AreaCrossSegments list = listOf(std::move(segments));
    list.generateGroups();
    return list.groupNumbers().size();
}

// Runs work on a thread of the given stack size and waits for it.
void runOnStack(std::size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create needs;
    // the std::function is passed through the void pointer.
    const auto body = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
    // Joining before returning keeps work, whose address the thread holds, alive for the whole
    // run.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(GenerateGroups, ContactWithinTheToleranceJoinsAGroup)
{
    struct Case
    {
        double gap;
        std::size_t groups;
    };
    // A gap of 0.9e-6 in y still joins the pieces and 2e-6 does not, so contact is judged on the
    // world ends with a tolerance between the two. Both list orders must agree.
    for (const Case c : { Case{ 0.0, 1 }, Case{ 0.9e-6, 1 }, Case{ 2e-6, 2 } })
    {
        const auto floor = piece(1, { 0, 0, 0 }, { 10, 0, 1 });
        const auto rake = piece(2, { 10, c.gap, 1 }, { 20, 0, 3 });
        EXPECT_EQ(groupCountAfterGrouping({ floor, rake }), c.groups) << "gap " << c.gap;
        EXPECT_EQ(groupCountAfterGrouping({ rake, floor }), c.groups) << "gap " << c.gap << ", other order";
    }
}

TEST(GenerateGroups, ARiserJoinsOnlyStartToEnd)
{
    const auto floor = piece(1, { 0, 0, 0 }, { 10, 0, 0 });
    // Only an end meeting a start joins pieces. A shared end or a shared start leaves two groups,
    // even where the riser touches the floor.
    EXPECT_EQ(groupCountAfterGrouping({ floor, piece(2, { 10, 0, 0 }, { 10, 0, 2 }) }), 1u) << "riser starts at the end";
    EXPECT_EQ(groupCountAfterGrouping({ floor, piece(2, { 10, 0, -2 }, { 10, 0, 0 }) }), 2u) << "end to end";
    EXPECT_EQ(groupCountAfterGrouping({ floor, piece(2, { 0, 0, 0 }, { 0, 0, 2 }) }), 2u) << "start to start";
}

TEST(GenerateGroups, CollinearPiecesOfAGroupMergeIntoOne)
{
    // Three pieces on one line of slope 0.5, each starting where the last ends, listed out of
    // order below.
    auto a = piece(11, { 0, 0, 0 }, { 1, 0, 0.5 });
    auto b = piece(12, { 1, 0, 0.5 }, { 2, 0, 1 });
    auto c = piece(13, { 2, 0, 1 }, { 3, 0, 1.5 });
    a.sStart = 0.25;
    c.sEnd = 9.0;
    a.surfaceType = 5;
    AreaCrossSegments list = listOf({ c, a, b });
    list.generateGroups();
    ASSERT_EQ(list.segments.size(), 1u);
    const AreaCrossSegment& merged = list.segments[0];
    // The merged piece takes uid, type, start and sStart from the first piece along the line, and
    // end and sEnd from the last.
    EXPECT_EQ(merged.surfaceUid, 11u);
    EXPECT_EQ(merged.surfaceType, 5);
    EXPECT_EQ(merged.start, (Vec3{ 0, 0, 0 }));
    EXPECT_EQ(merged.sStart, 0.25);
    EXPECT_EQ(merged.end, (Vec3{ 3, 0, 1.5 }));
    EXPECT_EQ(merged.endXZ.z, 1.5);
    EXPECT_EQ(merged.sEnd, 9.0);
}

TEST(GenerateGroups, ParallelPiecesOfTwoGroupsStayApart)
{
    // The pieces are collinear but do not touch, so they are neither merged nor grouped.
    AreaCrossSegments list = listOf({ piece(1, { 0, 0, 0 }, { 1, 0, 0 }), piece(2, { 5, 0, 0 }, { 6, 0, 0 }) });
    list.generateGroups();
    EXPECT_EQ(list.segments.size(), 2u);
}

TEST(GenerateGroups, OneSegmentGetsANewGroupAndTheNextCallHigherOnes)
{
    AreaCrossSegments list = listOf({ piece(7, { 0, 0, 0 }, { 4, 0, 1 }) });
    list.generateGroups();
    ASSERT_EQ(list.segments.size(), 1u);
    const uint64_t first = list.segments[0].group;
    // Group 0 is not handed out by grouping. A second call gives a higher number, so numbering
    // continues across calls.
    EXPECT_NE(first, 0u);
    EXPECT_EQ(list.segments[0].surfaceUid, 7u);
    list.generateGroups();
    EXPECT_GT(list.segments[0].group, first);

    AreaCrossSegments empty;
    empty.generateGroups();
    EXPECT_TRUE(empty.segments.empty());
}

TEST(GenerateGroups, ChainsAreNumberedInListOrderAndSorted)
{
    // Two chains, the second one found first in the list.
    AreaCrossSegments list = listOf({ piece(3, { 20, 0, 0 }, { 21, 0, 1 }), piece(1, { 0, 0, 0 }, { 1, 0, 1 }),
                                      piece(4, { 21, 0, 1 }, { 22, 0, 1 }), piece(2, { 1, 0, 1 }, { 2, 0, 1 }) });
    list.generateGroups();
    ASSERT_EQ(list.segments.size(), 4u);
    // Sorting puts the lower group first, and within a group orders by mid abscissa, giving 3, 4,
    // then 1, 2.
    EXPECT_EQ(list.segments[0].surfaceUid, 3u) << "the chain met first has the lower number";
    EXPECT_EQ(list.segments[1].surfaceUid, 4u);
    EXPECT_EQ(list.segments[2].surfaceUid, 1u);
    EXPECT_LT(list.segments[1].group, list.segments[2].group);
    EXPECT_EQ(list.groupNumbers().size(), 2u);
}

TEST(GenerateGroups, TenThousandTouchingSegmentsAreOneGroupOnASmallStack)
{
    // A zigzag, so nothing merges, listed from its far end: the search runs 10,000 deep.
    std::vector<AreaCrossSegment> chain;
    // z alternates between 0 and 1, so no two neighbouring pieces are collinear. Listing from the
    // far end makes each neighbour search reach the next piece only after scanning back.
    for (int i = 9999; i >= 0; --i)
        chain.push_back(piece(static_cast<uint64_t>(i + 1), { static_cast<double>(i), 0, double(i % 2) },
                              { static_cast<double>(i + 1), 0, double((i + 1) % 2) }));
    AreaCrossSegments list = listOf(std::move(chain));
    // 256 KiB of stack: a search that recursed once per piece could overflow here.
    runOnStack(256 * 1024, [&list] { list.generateGroups(); });
    EXPECT_EQ(list.segments.size(), 10000u);
    EXPECT_EQ(list.groupNumbers().size(), 1u);
    // Piece i spans x = i..i+1, so uid 1, at i = 0, has the smallest mid abscissa.
    EXPECT_EQ(list.segments.front().surfaceUid, 1u) << "sorted by mid abscissa";
}

TEST(FindNeighbors, DepthFirstInPoolOrderOncePerSurface)
{
    const auto seed = piece(1, { 0, 0, 0 }, { 1, 0, 0 });
    // Pool index matters: the seed is 0, piece 2 is at 2, piece 3 at 3, piece 4 at 4, and a second
    // piece of surface 2 is at 5.
    std::vector<AreaCrossSegment> pool{
        seed,
        piece(5, { 5, 0, 0 }, { 6, 0, 0 }), // apart
        piece(2, { 1, 0, 0 }, { 2, 0, 1 }), // after the seed
        piece(3, { -1, 0, 1 }, { 0, 0, 0 }), // before the seed
        piece(4, { 2, 0, 1 }, { 3, 0, 0 }), // after piece 2
        piece(2, { 1, 0, 0 }, { 2, 0, 5 }), // a second piece of surface 2
    };
    std::vector<uint64_t> visited{ 1 };
    std::vector<AreaCrossSegment> found;
    const auto positions = AreaCrossSegments::findNeighbors(seed, pool, visited, found);
    // The result holds pool indices in search order. Piece 2 meets the seed's end. The search goes
    // deeper to piece 4 at index 4 before turning to piece 3, whose end meets the seed's start.
    // Index 5 is skipped because surface 2 has already been visited.
    EXPECT_EQ(positions, (std::vector<uint64_t>{ 2, 4, 3 }));
    EXPECT_EQ(visited, (std::vector<uint64_t>{ 1, 2, 4, 3 }));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].surfaceUid, 4u);

    std::vector<AreaCrossSegment> none;
    // An empty pool gives no positions and leaves visited untouched.
    EXPECT_TRUE(AreaCrossSegments::findNeighbors(seed, none, visited, found).empty());
}

TEST(CrossSegmentOrder, ByGroupThenMidAbscissaThenMidHeight)
{
    auto low = piece(1, { 0, 0, 0 }, { 2, 0, 0 });
    auto high = piece(2, { 0, 0, 4 }, { 2, 0, 4 });
    auto right = piece(3, { 3, 0, -9 }, { 5, 0, -9 });
    // Mid abscissas are 1 for low and high and 4 for right, so low comes first. Between low and
    // high, mid heights 0 and 4 decide.
    EXPECT_TRUE(AreaCrossSegment::compareCrossSegments(low, right));
    EXPECT_TRUE(AreaCrossSegment::compareCrossSegments(low, high)) << "same mid abscissa: by height";
    EXPECT_FALSE(AreaCrossSegment::compareCrossSegments(high, low));
    EXPECT_FALSE(AreaCrossSegment::compareCrossSegments(low, low)) << "never before itself, and no throw";
    // The group is compared first: high, in group 0, precedes right, in group 1, whatever their
    // positions.
    right.group = 1;
    EXPECT_TRUE(AreaCrossSegment::compareCrossSegments(high, right)) << "the lower group first";
}

// Mid abscissas a few units of the tolerance apart, so nearly-equal is not transitive, with NaN
// ones among them: the sort must stay in bounds and keep every segment.
TEST(CrossSegmentOrder, NearlyEqualAndNaNMidAbscissasSortCleanly)
{
    std::vector<AreaCrossSegment> segments;
    uint32_t state = 99;
    for (uint64_t i = 0; i < 1000; ++i)
    {
        // A fixed-seed linear congruential step on uint32_t, wrapping modulo 2^32, makes the data
        // the same on every run.
        state = state * 1664525u + 1013904223u;
        // About one value in eleven is NaN. The others are 5 plus k * 1e-15 for k in 0..63, so
        // they differ by less than the comparison tolerance.
        const double x = (state % 11 == 0) ? std::nan("") : 5.0 + static_cast<double>(state % 64) * 1e-15;
        auto segment = piece(i + 1, { x, 0, double(state % 3) }, { x, 0, double(state % 3) + 1 });
        segment.group = state % 4;
        segments.push_back(segment);
    }
    AreaCrossSegments list = listOf(segments);
    list.sort();
    ASSERT_EQ(list.segments.size(), 1000u);
    // Only the group order is checked, because the order inside a group is not a strict weak order
    // for this data.
    EXPECT_TRUE(std::is_sorted(list.segments.begin(), list.segments.end(),
                               [](const AreaCrossSegment& a, const AreaCrossSegment& b) { return a.group < b.group; }));
    std::vector<uint64_t> uids;
    for (const auto& segment : list.segments)
        uids.push_back(segment.surfaceUid);
    std::sort(uids.begin(), uids.end());
    // The uids run from 1 to 1000 without repeats, so any duplicate after sorting means a copied
    // element and any gap a lost one.
    EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end()) << "no segment lost or doubled";
}

TEST(AreaCrossSegments, GroupRunsAndListOperations)
{
    AreaCrossSegments list = listOf({ piece(1, { 0, 0, 0 }, { 1, 0, 0 }), piece(2, { 1, 0, 0 }, { 2, 0, 0 }),
                                      piece(3, { 5, 0, 0 }, { 6, 0, 1 }) });
    list.origin = { 0, 12 };
    list.segments[0].group = 30;
    list.segments[1].group = 30;
    list.segments[2].group = 10;
    EXPECT_EQ(list.groupNumbers(), (std::vector<uint64_t>{ 10, 30 }));
    // The segments are listed as groups 30, 30, 10, so the run of group 30 ends at index 2. An
    // absent group gives the end of the list.
    EXPECT_EQ(list.groupEnd(30) - list.segments.begin(), 2);
    EXPECT_EQ(list.groupEnd(99), list.segments.end());

    const AreaCrossSegments group = list.getGroup(30);
    EXPECT_EQ(group.segments.size(), 2u);
    EXPECT_EQ(group.origin.z, 12.0);
    const AreaCrossSegments absent = list.getGroup(99);
    // An absent group gives an empty list that still carries this list's origin.
    EXPECT_TRUE(absent.segments.empty());
    EXPECT_EQ(absent.origin.z, 12.0);

    AreaCrossSegments other = listOf({ piece(9, { 7, 0, 0 }, { 8, 0, 0 }) });
    // Appending keeps the receiving list's origin and takes only the other list's segments.
    list.addSegments(other);
    EXPECT_EQ(list.segments.size(), 4u);
    EXPECT_EQ(list.origin.z, 12.0);
    list.erase(list.segments.begin());
    EXPECT_EQ(list.segments.front().surfaceUid, 2u);

    list.sort();
    // The appended piece has group 0, the lowest, so sorting moves it ahead of groups 10 and 30.
    EXPECT_EQ(list.segments.front().surfaceUid, 9u) << "group 0 first";

    const AreaCrossSegments& same = list;
    // Assigning a list to itself throws instead of being a no-op.
    EXPECT_THROW(list = same, std::invalid_argument);
}

} // namespace
} // namespace velmora::optimization
