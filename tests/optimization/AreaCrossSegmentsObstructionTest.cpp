/*
 * Exercises how an AreaCrossSegments list is clipped, cut, measured and reordered as seen from an
 * origin: clipping one segment, cutting one group at a point, the bearings of a group, trimming
 * two lists against each other, and processGroups, which numbers groups by bearing and inserts
 * bridge rows between them. Lists come from two helpers. chainThrough builds one pre-grouped chain
 * without calling generateGroups. processedFrom runs generateGroups, then sets the origin, then
 * calls processGroups. expectRows compares every row's group, surface and plane ends with a table.
 */
#include "optimization/AreaCrossSegments.h"

#include "CoverageLineFixtures.h"

#include "core/logger/StandardErrorWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace coverage_fixtures;

constexpr double straightBack = 3.141592653589793; // the bearing of a point level behind

// The list as the coverage areas hand it over: grouped, seen from origin, processed.
AreaCrossSegments processedFrom(std::vector<AreaCrossSegment> pieces, PointXZ origin)
{
    AreaCrossSegments list;
    list.segments = std::move(pieces);
    list.generateGroups();
    // processGroups measures bearings from the origin, so the origin has to be set before that
    // call; grouping runs first, without it.
    list.origin = origin;
    list.processGroups();
    return list;
}

// One group of touching pieces through the given points.
AreaCrossSegments chainThrough(const std::vector<PointXZ>& points, uint64_t group = 7)
{
    AreaCrossSegments list;
    // The test i + 1 < size makes n points give n - 1 pieces, and it does not underflow when fewer
    // than two points are given; each piece starts where the previous one ends.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        list.segments.push_back(audiencePiece(100 + i, points[i], points[i + 1]));
        // All pieces get the same number because generateGroups is never called, so the trim and
        // angle methods see exactly one group.
        list.segments.back().group = group;
    }
    return list;
}

// One expected row of a processed list; surfaceUid 0 together with surfaceType 2 marks a bridge
// row in the tables below.
struct ExpectedRow
{
    uint64_t group;
    int32_t surfaceType;
    uint64_t surfaceUid;
    PointXZ from;
    PointXZ to;
};

void expectRows(const AreaCrossSegments& list, const std::vector<ExpectedRow>& rows, const std::string& label)
{
    // ASSERT rather than EXPECT, so that the loop below never indexes past a list that is too
    // short.
    ASSERT_EQ(list.segments.size(), rows.size()) << label;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const AreaCrossSegment& got = list.segments[i];
        const ExpectedRow& want = rows[i];
        const std::string where = label + ", row " + std::to_string(i);
        EXPECT_EQ(got.group, want.group) << where;
        EXPECT_EQ(got.surfaceType, want.surfaceType) << where;
        EXPECT_EQ(got.surfaceUid, want.surfaceUid) << where;
        EXPECT_NEAR(got.startXZ.x, want.from.x, 1e-9) << where;
        EXPECT_NEAR(got.startXZ.z, want.from.z, 1e-9) << where;
        EXPECT_NEAR(got.endXZ.x, want.to.x, 1e-9) << where;
        EXPECT_NEAR(got.endXZ.z, want.to.z, 1e-9) << where;
        // The world ends are checked only through start x and end z, which in these fixtures must
        // equal the plane coordinates.
        EXPECT_NEAR(got.start.x, want.from.x, 1e-9) << where << " (world)";
        EXPECT_NEAR(got.end.z, want.to.z, 1e-9) << where << " (world)";
    }
}

TEST(ClipAtInterpRatio, MovesOneEndAndKeepsArcLengthsGroupAndSurface)
{
    for (const bool keepAfter : { true, false })
    {
        // Ratio 0.25 along (2, 1)-(6, 3) is (2 + 0.25 * 4, 1 + 0.25 * 2) = (3, 1.5), the point
        // that both directions must reach.
        AreaCrossSegment segment = audiencePiece(9, { 2.0, 1.0 }, { 6.0, 3.0 }, 5);
        segment.sStart = 11.0;
        segment.sEnd = 17.0;
        segment.group = 30;
        segment.clipAtInterpRatio(0.25, keepAfter);
        const PointXZ quarter{ 3.0, 1.5 };
        // With keepAfter the start moves up to the cut point; otherwise the end moves back to it,
        // and the other end stays in place.
        const PointXZ moved = keepAfter ? segment.startXZ : segment.endXZ;
        const PointXZ kept = keepAfter ? segment.endXZ : segment.startXZ;
        const std::string label = keepAfter ? "keepAfter" : "keepBefore";
        EXPECT_DOUBLE_EQ(moved.x, quarter.x) << label;
        EXPECT_DOUBLE_EQ(moved.z, quarter.z) << label;
        EXPECT_DOUBLE_EQ((keepAfter ? segment.start : segment.end).x, 3.0) << label << " world";
        EXPECT_EQ(kept.x, keepAfter ? 6.0 : 2.0) << label;
        // Clipping changes only the geometry: the arc lengths sStart and sEnd are not scaled by
        // the ratio.
        EXPECT_EQ(segment.sStart, 11.0) << label;
        EXPECT_EQ(segment.sEnd, 17.0) << label;
        EXPECT_EQ(segment.group, 30u) << label;
        EXPECT_EQ(segment.surfaceUid, 9u) << label;
        EXPECT_EQ(segment.surfaceType, 5) << label;
    }
}

TEST(TrimGroup, CutsAFourPieceGroupAtAPoint)
{
    // Four pieces; the cut is made in piece 2, which runs from (2, 0.7) to (4, 1.7), so ratio 0.5
    // lands on (3, 1.2).
    const std::vector<PointXZ> points{ { 0, 0 }, { 1, 0.5 }, { 2, 0.7 }, { 4, 1.7 }, { 5, 3 } };
    struct Case
    {
        double ratio;
        bool keepAfter;
        std::vector<PointXZ> ends; // first start, then every end
    };
    // Keeping before drops piece 3 and ends at the cut point; keeping after drops pieces 0 and 1
    // and starts there. At ratio 0 the kept part of piece 2 has zero length and is removed as
    // well.
    const Case cases[] = {
        { 0.5, false, { { 0, 0 }, { 1, 0.5 }, { 2, 0.7 }, { 3, 1.2 } } },
        { 0.5, true, { { 3, 1.2 }, { 4, 1.7 }, { 5, 3 } } },
        { 0.0, false, { { 0, 0 }, { 1, 0.5 }, { 2, 0.7 } } }, // the clipped piece has no length
    };
    for (const Case& c : cases)
    {
        AreaCrossSegments list = chainThrough(points);
        TrimPoint at;
        at.segmentIndex = 2;
        at.ratio = c.ratio;
        at.keepAfter = c.keepAfter;
        list.trimGroup(at);
        const std::string label = "ratio " + std::to_string(c.ratio) + (c.keepAfter ? " after" : " before");
        const std::vector<PointXZ> got = list.groupPoints();
        ASSERT_EQ(got.size(), c.ends.size()) << label;
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_DOUBLE_EQ(got[i].x, c.ends[i].x) << label << ", point " << i;
            EXPECT_DOUBLE_EQ(got[i].z, c.ends[i].z) << label << ", point " << i;
        }
    }
}

TEST(TrimGroup, GivesTheNewGroupAndLeavesListsOfSeveralGroupsAlone)
{
    AreaCrossSegments list = chainThrough({ { 0, 0 }, { 1, 0 }, { 2, 1 } });
    TrimPoint at;
    // Piece 1 runs from (1, 0) to (2, 1). The default TrimPoint keeps the part before the cut, so
    // its end becomes (1.5, 0.5), as checked below.
    at.segmentIndex = 1;
    at.ratio = 0.5;
    at.newGroup = 40;
    list.trimGroup(at);
    ASSERT_EQ(list.segments.size(), 2u);
    EXPECT_EQ(list.segments[0].group, 40u);
    EXPECT_EQ(list.segments[1].group, 40u);

    // Once the list holds two groups, trimGroup leaves it unchanged: the end stays at 1.5 and
    // nothing is removed.
    list.segments[1].group = 41;
    list.trimGroup(at);
    EXPECT_EQ(list.segments.size(), 2u) << "two groups: nothing cut";
    EXPECT_DOUBLE_EQ(list.segments[1].endXZ.x, 1.5);
}

TEST(GroupAngles, SmallestAndLargestBearingOfASingleGroup)
{
    // Relative to (0, 2) the points lie at (0, -7), (-1, 1) and (3, 0). The expected minimum -5π/4
    // equals 3π/4 - 2π, so these bearings are not limited to atan2's (-π, π].
    AreaCrossSegments list = chainThrough({ { 0, -5 }, { -1, 3 }, { 3, 2 } });
    list.origin = { 0, 2 };
    const std::vector<math::Angle> angles = list.groupAngles();
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_DOUBLE_EQ(angles[0], -5 * straightBack / 4) << "up and behind, (-1, 1) from the origin";
    EXPECT_DOUBLE_EQ(angles[1], 0.0) << "level ahead";
    AreaCrossSegments below = chainThrough({ { 0, -5 }, { 3, -5 } });
    below.origin = { 0, 2 };
    EXPECT_DOUBLE_EQ(below.groupAngles()[0], -straightBack / 2) << "straight below";
    // From (4, 2) the last point lies at (-1, 0), and the largest bearing is reported as +π, not
    // -π.
    list.origin = { 4, 2 };
    EXPECT_DOUBLE_EQ(list.groupAngles()[1], straightBack) << "level behind";

    // groupAngles and groupPoints return nothing once two groups are present, just as for an empty
    // list.
    list.segments[1].group = 8;
    EXPECT_TRUE(list.groupAngles().empty()) << "two groups";
    EXPECT_TRUE(list.groupPoints().empty()) << "two groups";
    EXPECT_TRUE(AreaCrossSegments().groupAngles().empty()) << "no segment";
}

TEST(TrimForObstruction, TouchingPiecesStayAsTheyWereInEitherOrder)
{
    for (const bool floorFirst : { true, false })
    {
        // The floor ends exactly where the rake starts, at (12, 1), seen from (0, 10).
        AreaCrossSegments floor = chainThrough({ { 5, 0 }, { 12, 1 } }, 1);
        AreaCrossSegments rake = chainThrough({ { 12, 1 }, { 20, 4 } }, 2);
        floor.origin = rake.origin = { 0, 10 };
        if (floorFirst)
            AreaCrossSegments::trimForObstruction(floor, rake);
        else
            AreaCrossSegments::trimForObstruction(rake, floor);
        const std::string label = floorFirst ? "floor first" : "rake first";
        ASSERT_EQ(floor.segments.size(), 1u) << label;
        ASSERT_EQ(rake.segments.size(), 1u) << label;
        EXPECT_DOUBLE_EQ(floor.segments[0].startXZ.x, 5.0) << label;
        // A tolerance is used for the shared end, because trimming may recompute it even when
        // nothing is cut off.
        EXPECT_NEAR(floor.segments[0].endXZ.x, 12.0, 1e-12) << label;
        EXPECT_NEAR(rake.segments[0].startXZ.x, 12.0, 1e-12) << label;
        EXPECT_DOUBLE_EQ(rake.segments[0].endXZ.x, 20.0) << label;
        EXPECT_EQ(floor.segments[0].group, 1u) << label;
        EXPECT_EQ(rake.segments[0].group, 2u) << label;
    }
}

TEST(TrimForObstruction, OneListTwiceThrowsAndOtherOriginsChangeNothing)
{
    AreaCrossSegments deck = chainThrough({ { 10, 3 }, { 15, 3 } }, 1);
    AreaCrossSegments floor = chainThrough({ { 5, 1.2 }, { 40, 1.2 } }, 2);
    // Passing the same list as both arguments throws, and it is called before the origins are set.
    EXPECT_THROW(AreaCrossSegments::trimForObstruction(deck, deck), std::invalid_argument);
    deck.origin = { 0, 10 };
    // The deck at height 3 lies between (0, 10) and the floor, but with different origins
    // trimForObstruction cuts neither list.
    floor.origin = { 0, 11 };
    AreaCrossSegments::trimForObstruction(deck, floor);
    EXPECT_EQ(floor.segments.size(), 1u);
    EXPECT_EQ(deck.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(floor.segments[0].endXZ.x, 40.0);
}

TEST(ProcessGroups, OneGroupIsNumbered10WithoutABridge)
{
    // One group on its own is numbered 10 and gets no bridge row.
    const AreaCrossSegments list =
        processedFrom({ audiencePiece(1, { 5, 0 }, { 12, 1 }), audiencePiece(2, { 12, 1 }, { 20, 4 }) }, { 0, 10 });
    expectRows(list, { { 10, 1, 1, { 5, 0 }, { 12, 1 } }, { 10, 1, 2, { 12, 1 }, { 20, 4 } } }, "one group");
}

TEST(ProcessGroups, DisjointGroupsAreJoinedByABridge)
{
    // The pieces are given far one first, yet the group numbers follow bearing. The bridge between
    // groups 10 and 20 gets 15, surface uid 0 and type 2, and it spans the gap from (12, 1) to
    // (25, 4).
    const AreaCrossSegments list =
        processedFrom({ audiencePiece(2, { 25, 4 }, { 30, 5 }), audiencePiece(1, { 5, 0 }, { 12, 1 }) }, { 0, 10 });
    expectRows(list,
               { { 10, 1, 1, { 5, 0 }, { 12, 1 } },
                 { 15, 2, 0, { 12, 1 }, { 25, 4 } },
                 { 20, 1, 2, { 25, 4 }, { 30, 5 } } },
               "disjoint");
    // A bridge row carries no arc length: both of its s values are zero.
    EXPECT_EQ(list.segments[1].sStart, 0.0);
    EXPECT_EQ(list.segments[1].sEnd, 0.0);
}

TEST(ProcessGroups, APlatformInFrontOfAFloorCutsItInTwo)
{
    // The platform hides part of the floor, so the floor is split into groups 10 and 30. Bridges
    // 15 and 25 join them to the platform. The floorCut values are the fixture's crossing points.
    const std::vector<ExpectedRow> rows{
        { 10, 1, floorUid, { 5, 1.2 }, { floorCutNear, 1.2 } },
        { 15, 2, 0, { floorCutNear, 1.2 }, { 10, 3 } },
        { 20, 1, platformUid, { 10, 3 }, { 15, 3 } },
        { 25, 2, 0, { 15, 3 }, { floorCutFar, 1.2 } },
        { 30, 1, floorUid, { floorCutFar, 1.2 }, { 40, 1.2 } },
    };
    expectRows(processedFrom({ platformFloor(), platformDeck() }, { 0, 10 }), rows, "floor first");
    // Both input orders must give the same rows.
    expectRows(processedFrom({ platformDeck(), platformFloor() }, { 0, 10 }), rows, "platform first");
}

TEST(ProcessGroups, AWhollyHiddenGroupIsRemoved)
{
    for (const bool nearFirst : { true, false })
    {
        // Seen from (0, 10), the lines to (12, 1) and (18, 1) cross height 5 at x ≈ 6.7 and x =
        // 10. Both points lie within 5..20 on the nearer piece, so the lower piece is hidden from
        // end to end.
        const AreaCrossSegment nearer = audiencePiece(1, { 5, 5 }, { 20, 5 });
        const AreaCrossSegment hidden = audiencePiece(2, { 12, 1 }, { 18, 1 });
        const AreaCrossSegments list =
            processedFrom(nearFirst ? std::vector{ nearer, hidden } : std::vector{ hidden, nearer }, { 0, 10 });
        expectRows(list, { { 10, 1, 1, { 5, 5 }, { 20, 5 } } }, nearFirst ? "nearer first" : "hidden first");
    }
}

// A short piece across the bearing, at distance 10 from the origin (0, 0).
AreaCrossSegment pieceAtBearing(uint64_t uid, double bearing)
{
    // The ends lie at ±0.01 rad around the bearing on a circle of radius 10. Each piece is
    // therefore about 0.2 long, so pieces at different bearings do not touch. Their mean bearing
    // is the one given.
    const double d = 0.01;
    return audiencePiece(uid, { 10 * std::cos(bearing - d), 10 * std::sin(bearing - d) },
                         { 10 * std::cos(bearing + d), 10 * std::sin(bearing + d) });
}

TEST(ProcessGroups, GroupsAreNumberedByMeanBearingFromTheLowest)
{
    const AreaCrossSegments list =
        processedFrom({ pieceAtBearing(1, -0.2), pieceAtBearing(2, -0.9), pieceAtBearing(3, -0.5) }, { 0, 0 });
    std::vector<std::pair<uint64_t, uint64_t>> groupOfSurface;
    for (const AreaCrossSegment& segment : list.segments)
        if (segment.surfaceUid != 0)
            groupOfSurface.emplace_back(segment.surfaceUid, segment.group);
    const std::vector<std::pair<uint64_t, uint64_t>> expected{ { 2, 10 }, { 3, 20 }, { 1, 30 } };
    EXPECT_EQ(groupOfSurface, expected);
    ASSERT_EQ(list.segments.size(), 5u);
    EXPECT_EQ(list.segments[1].group, 15u);
    EXPECT_EQ(list.segments[3].group, 25u);
}

TEST(ProcessGroups, PiecesThatKeepRegroupingStopAfterTheBoundWithOneLine)
{
    // Two crossing chains whose regrouped pieces cross again at every round.
    const std::vector<AreaCrossSegment> pieces{
        audiencePiece(1, { 5, 1 }, { 11, 3 }),
        audiencePiece(2, { 11, 3 }, { 14, -1 }),
        audiencePiece(3, { 5, 4 }, { 8, 0 }),
        audiencePiece(4, { 8, 0 }, { 14, 1 }),
    };
    AreaCrossSegments list;
    std::string errors;
    finishesWithin(std::chrono::seconds(60), "processGroups", [&] {
        ::testing::internal::CaptureStderr();
        // stderr is captured inside the time-limited task, so the message logged during
        // processGroups can be checked.
        list = processedFrom(pieces, { 0, 2 });
        // The logger is flushed before the capture ends, so that a buffered line still reaches the
        // captured text.
        StandardErrorWriter::instance().flush(std::chrono::seconds(5));
        errors = ::testing::internal::GetCapturedStderr();
    });
    EXPECT_NE(errors.find("did not settle"), std::string::npos) << errors;
    // Exactly one newline: the non-settling case is reported once, not once per round.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    ASSERT_FALSE(list.segments.empty()) << "what remains is kept";
    EXPECT_EQ(list.segments.front().group, 10u) << "and still numbered by bearing";
}

} // namespace
} // namespace velmora::optimization
