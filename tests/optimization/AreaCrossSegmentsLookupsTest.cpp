/*
 * Tests the lookups on AreaCrossSegments: where a line given by an xz direction and origin crosses
 * a segment (findIntersection), which segment a point lies on within a height window
 * (findWhichSegment), and the point at an arc length (getAimpoint). planePiece builds segments in
 * the plane y = 0 with matching 3D and xz ends, surface type 1 and group 40. Crossings report
 * ratio along the segment, point, s interpolated between sStart and sEnd, segment index and
 * surface uid.
 */
#include "optimization/AreaCrossSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora::optimization {
namespace {

// A piece of the plane y = 0 from (x1, z1) to (x2, z2) with its arc lengths.
AreaCrossSegment planePiece(uint64_t uid, PointXZ from, PointXZ to, double sStart = 0.0, double sEnd = 0.0)
{
    // Group 40 lets tests see that findIntersection reports group 0 while getAimpoint reports the
    // segment's 40.
    AreaCrossSegment segment;
    segment.surfaceUid = uid;
    segment.surfaceType = 1;
    segment.start = { from.x, 0.0, from.z };
    segment.end = { to.x, 0.0, to.z };
    segment.startXZ = from;
    segment.endXZ = to;
    segment.sStart = sStart;
    segment.sEnd = sEnd;
    segment.group = 40;
    return segment;
}

AreaCrossSegments lineOf(std::vector<AreaCrossSegment> segments)
{
    AreaCrossSegments list;
    list.segments = std::move(segments);
    return list;
}

TEST(FindIntersection, ALineIsCrossedWhicheverWayItPoints)
{
    const AreaCrossSegments list = lineOf({ planePiece(1, { 0, 0 }, { 20, 0 }, 0, 20) });
    // From (0, 10) along (0.6, -0.8), z reaches 0 after 12.5, at x 7.5; the reversed direction
    // gives the same point, so the whole line counts, not a ray. Ratio 7.5 / 20 over s 0 to 20
    // gives s 7.5.
    const auto ahead = list.findIntersection({ 0.6, -0.8 }, { 0, 10 });
    const auto back = list.findIntersection({ -0.6, 0.8 }, { 0, 10 });
    ASSERT_TRUE(ahead && back);
    EXPECT_DOUBLE_EQ(ahead->ratio, back->ratio);
    EXPECT_DOUBLE_EQ(ahead->xz.x, 7.5);
    EXPECT_DOUBLE_EQ(back->xz.x, 7.5);
    EXPECT_DOUBLE_EQ(ahead->s, 7.5);
    EXPECT_EQ(ahead->group, 0u);
    EXPECT_EQ(ahead->surfaceUid, 1u);
    // A direction of length 1.01 finds nothing; so do an empty list and a NaN origin.
    EXPECT_FALSE(list.findIntersection({ 0.606, -0.808 }, { 0, 10 })) << "length 1.01";
    EXPECT_FALSE(lineOf({}).findIntersection({ 1, 0 }, { 0, 0 }));
    EXPECT_FALSE(list.findIntersection({ 0.6, -0.8 }, { std::nan(""), 10 }));
}

TEST(FindIntersection, ALinePassingAnEndCrossesAtRatioZeroOrOne)
{
    struct Case
    {
        PointXZ from, to;
        double ratio, s;
    };
    // Along (0.6, -0.8) from (0, 10), z reaches 6 at x 3: the start of 3 to 9 (ratio 0, s 2) or
    // the end of 0 to 3 (ratio 1, s 5).
    for (const Case c : { Case{ { 3, 6 }, { 9, 6 }, 0.0, 2.0 }, Case{ { 0, 6 }, { 3, 6 }, 1.0, 5.0 } })
    {
        const AreaCrossSegments list = lineOf({ planePiece(1, c.from, c.to, 2.0, 5.0) });
        const auto hit = list.findIntersection({ 0.6, -0.8 }, { 0, 10 });
        ASSERT_TRUE(hit) << c.from.x;
        EXPECT_EQ(hit->ratio, c.ratio) << c.from.x;
        EXPECT_EQ(hit->s, c.s) << c.from.x;
        EXPECT_EQ(hit->segmentIndex, 0u);
    }
}

TEST(FindIntersection, UprightAndLevelLines)
{
    const AreaCrossSegments floor = lineOf({ planePiece(1, { 2, 1 }, { 6, 1 }, 0, 4) });
    // Upright lines x = 2 and x = 6 cross at the ends; x = 5 crosses at (5 - 2) / 4 = 0.75; x = 7
    // lies past the end.
    EXPECT_EQ(floor.findIntersection({ 0, 1 }, { 2, 50 })->ratio, 0.0) << "at the start abscissa";
    EXPECT_EQ(floor.findIntersection({ 0, -1 }, { 6, 50 })->ratio, 1.0) << "at the end abscissa";
    EXPECT_DOUBLE_EQ(floor.findIntersection({ 0, 1 }, { 5, 0 })->ratio, 0.75);
    EXPECT_FALSE(floor.findIntersection({ 0, 1 }, { 7, 0 }));

    const AreaCrossSegments riser = lineOf({ planePiece(2, { 4, 0 }, { 4, 2 }, 0, 2) });
    // The level line z = 0.5 crosses the riser from 0 to 2 at ratio 0.25.
    EXPECT_DOUBLE_EQ(riser.findIntersection({ 1, 0 }, { -3, 0.5 })->ratio, 0.25);
}

TEST(FindIntersection, DegenerateSegmentsAreNeverCrossed)
{
    const AreaCrossSegments list =
        lineOf({ planePiece(1, { 3, 3 }, { 3, 3 }), planePiece(2, { 0, 3 }, { 10, 3 }, 0, 10) });
    // The zero-length piece lies on the line x = 3 but is skipped, so segment 1 is reported.
    const auto hit = list.findIntersection({ 0, 1 }, { 3, 0 });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->segmentIndex, 1u);
    EXPECT_EQ(hit->surfaceUid, 2u);
}

TEST(FindWhichSegment, PointsOnASlopeWithinTheWindow)
{
    const AreaCrossSegments list = lineOf({ planePiece(1, { 0, 10 }, { 10, 20 }) });
    struct Case
    {
        PointXZ point;
        int64_t segment;
    };
    // The slope has z = 15 at x 5: 15.4 is accepted, 15.6 is not. Past x 10 or with a NaN
    // coordinate there is no segment.
    const Case cases[] = {
        { { 5, 15.4 }, 0 }, { { 10, 20.4 }, 0 }, { { 0, 10 }, 0 }, { { 5, 15.6 }, -1 }, { { 10, 21.5 }, -1 },
        { { 11, 21 }, -1 }, { { std::nan(""), 15 }, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.findWhichSegment(c.point), c.segment) << "(" << c.point.x << ", " << c.point.z << ")";
    EXPECT_EQ(lineOf({}).findWhichSegment({ 0, 0 }), -1);
}

TEST(FindWhichSegment, LevelAndUprightPiecesAndTheEarlierOfTwo)
{
    const AreaCrossSegments list = lineOf({ planePiece(1, { 0, 2 }, { 4, 2 }), planePiece(2, { 4, 2 }, { 4, 6 }) });
    // A shared end point goes to the earlier segment.
    EXPECT_EQ(list.findWhichSegment({ 4, 2 }), 0) << "where one ends and the next begins";
    EXPECT_EQ(list.findWhichSegment({ 1.5, 2 }), 0);
    EXPECT_EQ(list.findWhichSegment({ 4, 5 }), 1);
    EXPECT_EQ(list.findWhichSegment({ 4, 6.2 }), 1) << "within 1.05 of the top";
    EXPECT_EQ(list.findWhichSegment({ 4, 6.4 }), -1);
}

// A segment of every slope at every height: rising, falling and upright, at positive heights,
// across 0 and below 0. Segments are ordered by x, so a floor falling away from the cluster ends
// lower than it starts.
struct SlopedPiece
{
    const char* what;
    PointXZ from, to;
};
constexpr SlopedPiece risingAbove{ "rising above 0", { 0, 10 }, { 10, 20 } };
// From (5, 5) to (40, 1.5): its midpoint (22.5, 3.25) appears in the cases below.
constexpr SlopedPiece fallingAbove{ "falling above 0", { 5, 5 }, { 40, 1.5 } };
constexpr SlopedPiece risingAcross{ "rising across 0", { 0, -2 }, { 10, 2 } };
constexpr SlopedPiece fallingAcross{ "falling across 0", { 0, 2 }, { 10, -2 } };
constexpr SlopedPiece risingBelow{ "rising below 0", { 5, -10.8 }, { 40, -7.3 } };
constexpr SlopedPiece fallingBelow{ "falling below 0", { 5, -7.3 }, { 40, -10.8 } };
constexpr SlopedPiece uprightAbove{ "upright above 0", { 4, 2 }, { 4, 6 } };
constexpr SlopedPiece uprightAcross{ "upright across 0", { 4, -1 }, { 4, 1 } };
constexpr SlopedPiece uprightBelow{ "upright below 0", { 4, -6 }, { 4, -2 } };
constexpr SlopedPiece levelBelow{ "level below 0", { 0, -3 }, { 10, -3 } };

TEST(FindWhichSegment, TheHeightWindowRunsFromTheLowerToTheHigherHeightWhicheverWayAndAtAnyHeight)
{
    // Off its ends a point counts down to 5% of the lower height's magnitude below it and up to
    // 5% of the higher one's above it.
    struct Case
    {
        SlopedPiece piece;
        PointXZ point;
        int64_t segment;
    };
    // Worked windows: risingAbove ends at 20, allowing up to 21, so 21.5 is out, and starts at 10,
    // allowing down to 9.5, so 9.6 is in. risingAcross spans -2 to 2, allowing -2.1 to 2.1.
    // uprightAbove spans 2 to 6, allowing 1.9 to 6.3. A point inside the span but off the line,
    // such as (22.5, 3.5) on fallingAbove, is still rejected.
    const Case cases[] = {
        { risingAbove, { 0, 10 }, 0 },      { risingAbove, { 10, 20 }, 0 },      { risingAbove, { 5, 15 }, 0 },
        { risingAbove, { 10, 20.4 }, 0 },   { risingAbove, { 0, 9.6 }, 0 },      { risingAbove, { 10, 21.5 }, -1 },
        { fallingAbove, { 5, 5 }, 0 },      { fallingAbove, { 40, 1.5 }, 0 },    { fallingAbove, { 22.5, 3.25 }, 0 },
        { fallingAbove, { 7, 4.8 }, 0 },    { fallingAbove, { 38, 1.7 }, 0 },    { fallingAbove, { 5, 5.1 }, 0 },
        { fallingAbove, { 40, 1.45 }, 0 },  { fallingAbove, { 40, 1.4 }, -1 },   { fallingAbove, { 5, 5.3 }, -1 },
        { fallingAbove, { 22.5, 3.5 }, -1 },
        { risingAcross, { 5, 0 }, 0 },      { risingAcross, { 0, -2.08 }, 0 },   { risingAcross, { 10, 2.08 }, 0 },
        { risingAcross, { 0, -2.15 }, -1 }, { risingAcross, { 10, 2.15 }, -1 },
        { fallingAcross, { 0, 2 }, 0 },     { fallingAcross, { 10, -2 }, 0 },    { fallingAcross, { 2.5, 1 }, 0 },
        { fallingAcross, { 10, -2.08 }, 0 }, { fallingAcross, { 10, -2.15 }, -1 },
        { risingBelow, { 5, -10.8 }, 0 },   { risingBelow, { 40, -7.3 }, 0 },    { risingBelow, { 7, -10.6 }, 0 },
        { risingBelow, { 38, -7.5 }, 0 },   { risingBelow, { 22.5, -9.05 }, 0 }, { risingBelow, { 22.5, -8.5 }, -1 },
        { fallingBelow, { 5, -7.3 }, 0 },   { fallingBelow, { 40, -10.8 }, 0 },  { fallingBelow, { 7, -7.5 }, 0 },
        { fallingBelow, { 38, -10.6 }, 0 }, { fallingBelow, { 22.5, -9.05 }, 0 },
        { uprightAbove, { 4, 2 }, 0 },      { uprightAbove, { 4, 5 }, 0 },       { uprightAbove, { 4, 6.2 }, 0 },
        { uprightAbove, { 4, 1.95 }, 0 },   { uprightAbove, { 4, 6.4 }, -1 },    { uprightAbove, { 4, 1.85 }, -1 },
        { uprightAcross, { 4, 0 }, 0 },     { uprightAcross, { 4, -1.04 }, 0 },  { uprightAcross, { 4, 1.04 }, 0 },
        { uprightAcross, { 4, -1.1 }, -1 }, { uprightAcross, { 4, 1.1 }, -1 },
        { uprightBelow, { 4, -6 }, 0 },     { uprightBelow, { 4, -4 }, 0 },      { uprightBelow, { 4, -6.2 }, 0 },
        { uprightBelow, { 4, -1.95 }, 0 },  { uprightBelow, { 4, -6.4 }, -1 },   { uprightBelow, { 4, -1.85 }, -1 },
        { levelBelow, { 0, -3 }, 0 },       { levelBelow, { 5, -3 }, 0 },        { levelBelow, { 5, -3.1 }, -1 },
    };
    for (const Case& c : cases)
    {
        const AreaCrossSegments list = lineOf({ planePiece(1, c.piece.from, c.piece.to) });
        EXPECT_EQ(list.findWhichSegment(c.point), c.segment)
            << c.piece.what << ": (" << c.point.x << ", " << c.point.z << ")";
    }
}

TEST(FindIntersection, ALevelLineCrossesASegmentWhoseHeightsEncloseItsOwnWhicheverWayAndAtAnyHeight)
{
    const double none = std::nan("");
    struct Case
    {
        SlopedPiece piece;
        PointXZ direction, origin;
        double ratio; // NaN: not crossed
    };
    // A level line crosses when its height lies between the end heights: z 3.25 meets fallingAbove
    // at ratio 0.5 whichever way it points, and z 6 or 1 meets nothing. Along (0.8, -0.6) from (0,
    // 20.125), x reaches 22.5 after 28.125, at z 3.25, so ratio 0.5 again.
    const Case cases[] = {
        { risingAbove, { 1, 0 }, { -5, 15 }, 0.5 },       { risingAbove, { 1, 0 }, { -5, 25 }, none },
        { fallingAbove, { 1, 0 }, { 0, 3.25 }, 0.5 },     { fallingAbove, { -1, 0 }, { 0, 3.25 }, 0.5 },
        { fallingAbove, { 1, 0 }, { 0, 5 }, 0.0 },        { fallingAbove, { 1, 0 }, { 0, 1.5 }, 1.0 },
        { fallingAbove, { 1, 0 }, { 0, 6 }, none },       { fallingAbove, { 1, 0 }, { 0, 1 }, none },
        { fallingAbove, { 0, 1 }, { 22.5, 0 }, 0.5 },     { fallingAbove, { 0.8, -0.6 }, { 0, 20.125 }, 0.5 },
        { risingAcross, { 1, 0 }, { 0, -1 }, 0.25 },      { fallingAcross, { 1, 0 }, { 0, 0 }, 0.5 },
        { fallingAcross, { 1, 0 }, { 0, -1 }, 0.75 },     { fallingAcross, { 1, 0 }, { 0, 2.5 }, none },
        { risingBelow, { 1, 0 }, { 0, -9.05 }, 0.5 },     { risingBelow, { 1, 0 }, { 0, -7 }, none },
        { fallingBelow, { 1, 0 }, { 0, -9.05 }, 0.5 },    { fallingBelow, { -1, 0 }, { 0, -10.8 }, 1.0 },
        { fallingBelow, { 1, 0 }, { 0, -12 }, none },     { fallingBelow, { 0.8, -0.6 }, { 0, 7.825 }, 0.5 },
        { uprightBelow, { 1, 0 }, { 0, -5 }, 0.25 },      { uprightBelow, { 1, 0 }, { 0, -1 }, none },
        { uprightAcross, { 1, 0 }, { 0, 0 }, 0.5 },
    };
    for (const Case& c : cases)
    {
        // Arc length 10 to 30, so each hit's s must be 10 + 20 * ratio.
        const AreaCrossSegments list = lineOf({ planePiece(1, c.piece.from, c.piece.to, 10, 30) });
        const auto hit = list.findIntersection(c.direction, c.origin);
        const std::string what = std::string(c.piece.what) + ": along (" + std::to_string(c.direction.x) + ", " +
                                 std::to_string(c.direction.z) + ") from (" + std::to_string(c.origin.x) + ", " +
                                 std::to_string(c.origin.z) + ")";
        if (std::isnan(c.ratio))
        {
            EXPECT_FALSE(hit) << what;
            continue;
        }
        ASSERT_TRUE(hit) << what;
        EXPECT_NEAR(hit->ratio, c.ratio, 1e-12) << what;
        EXPECT_NEAR(hit->xz.x, c.piece.from.x + c.ratio * (c.piece.to.x - c.piece.from.x), 1e-9) << what;
        EXPECT_NEAR(hit->xz.z, c.piece.from.z + c.ratio * (c.piece.to.z - c.piece.from.z), 1e-9) << what;
        EXPECT_NEAR(hit->s, 10.0 + 20.0 * c.ratio, 1e-9) << what;
    }
}

TEST(GetAimpoint, PointAtAnArcLength)
{
    const AreaCrossSegments list =
        lineOf({ planePiece(1, { 0, 0 }, { 4, 0 }, 0, 4), planePiece(2, { 4, 0 }, { 4, 3 }, 4, 7) });
    const AimPoint mid = list.getAimpoint(2.0);
    EXPECT_DOUBLE_EQ(mid.xz.x, 2.0);
    EXPECT_DOUBLE_EQ(mid.xyz.x, 2.0);
    EXPECT_EQ(mid.s, 2.0);
    EXPECT_EQ(mid.group, 40u);
    EXPECT_EQ(mid.surfaceUid, 1u);

    // s 4 ends the first segment and starts the second; the earlier one, uid 1, is chosen.
    const AimPoint boundary = list.getAimpoint(4.0);
    EXPECT_EQ(boundary.surfaceUid, 1u) << "the end of the earlier segment";
    EXPECT_DOUBLE_EQ(boundary.xz.x, 4.0);
    EXPECT_DOUBLE_EQ(boundary.xz.z, 0.0);

    // 1.5 into the riser from (4, 0) gives z 1.5.
    EXPECT_DOUBLE_EQ(list.getAimpoint(5.5).xz.z, 1.5);

    // Past the end, before the start or NaN, the result has surface uid 0, s 0 and surface type 1.
    for (const double outside : { 7.5, -1.0, std::nan("") })
    {
        const AimPoint none = list.getAimpoint(outside);
        EXPECT_EQ(none.surfaceType, 1) << outside;
        EXPECT_EQ(none.surfaceUid, 0u) << outside;
        EXPECT_EQ(none.s, 0.0) << outside;
    }
}

} // namespace
} // namespace velmora::optimization
