#include "optimization/AreaCrossSegments.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::optimization {
namespace {

// A piece of the plane y = 0 from (x1, z1) to (x2, z2) with its arc lengths.
AreaCrossSegment planePiece(uint64_t uid, PointXZ from, PointXZ to, double sStart = 0.0, double sEnd = 0.0)
{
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
    const auto ahead = list.findIntersection({ 0.6, -0.8 }, { 0, 10 });
    const auto back = list.findIntersection({ -0.6, 0.8 }, { 0, 10 });
    ASSERT_TRUE(ahead && back);
    EXPECT_DOUBLE_EQ(ahead->ratio, back->ratio);
    EXPECT_DOUBLE_EQ(ahead->xz.x, 7.5);
    EXPECT_DOUBLE_EQ(back->xz.x, 7.5);
    EXPECT_DOUBLE_EQ(ahead->s, 7.5);
    EXPECT_EQ(ahead->group, 0u);
    EXPECT_EQ(ahead->surfaceUid, 1u);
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
    EXPECT_EQ(floor.findIntersection({ 0, 1 }, { 2, 50 })->ratio, 0.0) << "at the start abscissa";
    EXPECT_EQ(floor.findIntersection({ 0, -1 }, { 6, 50 })->ratio, 1.0) << "at the end abscissa";
    EXPECT_DOUBLE_EQ(floor.findIntersection({ 0, 1 }, { 5, 0 })->ratio, 0.75);
    EXPECT_FALSE(floor.findIntersection({ 0, 1 }, { 7, 0 }));

    const AreaCrossSegments riser = lineOf({ planePiece(2, { 4, 0 }, { 4, 2 }, 0, 2) });
    EXPECT_DOUBLE_EQ(riser.findIntersection({ 1, 0 }, { -3, 0.5 })->ratio, 0.25);
}

TEST(FindIntersection, DegenerateSegmentsAreNeverCrossed)
{
    const AreaCrossSegments list =
        lineOf({ planePiece(1, { 3, 3 }, { 3, 3 }), planePiece(2, { 0, 3 }, { 10, 3 }, 0, 10) });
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
    EXPECT_EQ(list.findWhichSegment({ 4, 2 }), 0) << "where one ends and the next begins";
    EXPECT_EQ(list.findWhichSegment({ 1.5, 2 }), 0);
    EXPECT_EQ(list.findWhichSegment({ 4, 5 }), 1);
    EXPECT_EQ(list.findWhichSegment({ 4, 6.2 }), 1) << "within 1.05 of the top";
    EXPECT_EQ(list.findWhichSegment({ 4, 6.4 }), -1);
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

    const AimPoint boundary = list.getAimpoint(4.0);
    EXPECT_EQ(boundary.surfaceUid, 1u) << "the end of the earlier segment";
    EXPECT_DOUBLE_EQ(boundary.xz.x, 4.0);
    EXPECT_DOUBLE_EQ(boundary.xz.z, 0.0);

    EXPECT_DOUBLE_EQ(list.getAimpoint(5.5).xz.z, 1.5);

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
