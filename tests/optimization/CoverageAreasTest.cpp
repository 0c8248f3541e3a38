/*
 * Checks how CoverageAreas turns a plane cut of audience pieces under a cluster into the kept
 * stretch of segments and the arc length s along it. Each test builds a fresh list with planeCut,
 * hands it to setCrossSegments with a cluster position and either two limits or a set of targets,
 * and then reads back the kept segments, their plane ends and s ranges, getTotalLength and xz2s.
 * Pieces can be dropped by surface type, and limits can clip a piece or fall on a riser. The tests
 * also cover limits given in reverse order, both limits at one point, and empty or null input.
 */
#include "optimization/CoverageAreas.h"

#include "CoverageLineFixtures.h"
#include "optimization/AreaCrossSegments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace coverage_fixtures;

// Coverage areas of a cluster at height clusterZ over the pieces, between the limits.
std::shared_ptr<CoverageAreas> areasOver(std::vector<AreaCrossSegment> pieces, PointXZ from = noLowerLimit,
                                         PointXZ to = noUpperLimit, double clusterZ = 10.0)
{
    // Every call gets a new list from planeCut, because setCrossSegments changes the list it is
    // given in place (see the origin test below), so no two builds share state.
    auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(planeCut(std::move(pieces)), { 0.0, 0.0, clusterZ }, Orientation(), from, to);
    return areas;
}

std::vector<AreaCrossSegment> keptOf(const CoverageAreas& areas)
{
    // getSegments is null after a null list is set, so the helper turns that case into an empty
    // vector.
    const auto list = areas.getSegments();
    return list ? list->segments : std::vector<AreaCrossSegment>{};
}

// A floor rising away from a cluster at height 10, in four pieces of the given surface types.
std::vector<AreaCrossSegment> risingFloor(int32_t second, int32_t third)
{
    // Pieces 1 and 4 are always surface type 1; the floor is level from x 0 to 10, then rises 1, 2
    // and 3 in height over each next 10 in x, ending at (40, 6).
    return { audiencePiece(1, { 0, 0 }, { 10, 0 }), audiencePiece(2, { 10, 0 }, { 20, 1 }, second),
             audiencePiece(3, { 20, 1 }, { 30, 3 }, third), audiencePiece(4, { 30, 3 }, { 40, 6 }) };
}

TEST(SetCrossSegments, LimitsOffEverySegmentKeepAllAlongTheirThreeDimensionalLengths)
{
    // The world ends leave the plane: 3-D lengths 5 and 13, plane lengths 3 and 12.
    AreaCrossSegment near = audiencePiece(1, { 0, 0 }, { 3, 0 });
    // Only the world end moves off the plane; endXZ stays (3, 0), so any s of 5 can come only from
    // the world ends.
    near.end = { 3.0, 4.0, 0.0 };
    AreaCrossSegment far = audiencePiece(2, { 3, 0 }, { 15, 5 });
    // The far piece starts at the near piece's world end, so the 3-D path has no gap and s runs on
    // from 5 to 5 + 13 = 18.
    far.start = near.end;
    far.end = { 15.0, 4.0, 5.0 };
    const auto areas = areasOver({ near, far });
    const auto kept = keptOf(*areas);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].sStart, 0.0);
    EXPECT_DOUBLE_EQ(kept[0].sEnd, 5.0);
    EXPECT_DOUBLE_EQ(kept[1].sStart, 5.0);
    EXPECT_DOUBLE_EQ(kept[1].sEnd, 18.0);
    // Without limits the total length is the last kept segment's sEnd.
    EXPECT_DOUBLE_EQ(areas->getTotalLength(), 18.0);
}

TEST(SetCrossSegments, PiecesOfType0OrWithTheBit4AreDroppedAndSGoesOn)
{
    struct Case
    {
        int32_t second;
        int32_t third;
        std::vector<uint64_t> keptSurfaces;
    };
    // Type 0 is dropped, and so is any type with bit 4 set: in the second case piece 2 (0) and
    // piece 3 (4) go; in the third case 5 has bit 4 and goes, while 3 has not and stays.
    const Case cases[] = {
        { 1, 1, { 1, 2, 3, 4 } },
        { 0, 4, { 1, 4 } },
        { 5, 3, { 1, 3, 4 } },
    };
    for (const Case& c : cases)
    {
        const auto kept = keptOf(*areasOver(risingFloor(c.second, c.third)));
        const std::string label = "types " + std::to_string(c.second) + ", " + std::to_string(c.third);
        std::vector<uint64_t> surfaces;
        double s = 0.0;
        for (const AreaCrossSegment& segment : kept)
        {
            surfaces.push_back(segment.surfaceUid);
            // Each kept segment starts where the last one ended, so a dropped piece adds nothing
            // to s.
            EXPECT_DOUBLE_EQ(segment.sStart, s) << label << ": s is continuous across a dropped piece";
            s = segment.sEnd;
        }
        EXPECT_EQ(surfaces, c.keptSurfaces) << label;
    }
}

TEST(SetCrossSegments, LimitsClipTheirSegmentsAndBothOnOneKeepThePartBetweenThem)
{
    struct Case
    {
        PointXZ from;
        PointXZ to;
        PointXZ firstStart;
        PointXZ lastEnd;
        std::size_t count;
    };
    // In the first case (5, 0) lies on piece 1 and (25, 2) on piece 3, so pieces 1 to 3 are kept,
    // cut at both ends; in the last case the open lower limit keeps piece 1 whole and cuts piece 2
    // at x 15.
    const Case cases[] = {
        { { 5, 0 }, { 25, 2 }, { 5, 0 }, { 25, 2 }, 3 },
        { { 2, 0 }, { 6, 0 }, { 2, 0 }, { 6, 0 }, 1 }, // both on the first piece
        { { 22, 1.4 }, { 28, 2.6 }, { 22, 1.4 }, { 28, 2.6 }, 1 }, // both on a sloped piece
        { noLowerLimit, { 15, 0.5 }, { 0, 0 }, { 15, 0.5 }, 2 },
    };
    for (const Case& c : cases)
    {
        const auto areas = areasOver(risingFloor(1, 1), c.from, c.to);
        const auto kept = keptOf(*areas);
        const std::string label = "from (" + std::to_string(c.from.x) + ") to (" + std::to_string(c.to.x) + ")";
        ASSERT_EQ(kept.size(), c.count) << label;
        EXPECT_DOUBLE_EQ(kept.front().startXZ.x, c.firstStart.x) << label;
        EXPECT_DOUBLE_EQ(kept.front().startXZ.z, c.firstStart.z) << label;
        EXPECT_DOUBLE_EQ(kept.back().endXZ.x, c.lastEnd.x) << label;
        EXPECT_DOUBLE_EQ(kept.back().endXZ.z, c.lastEnd.z) << label;
        // s restarts at 0 at the first kept point, wherever the lower limit clipped.
        EXPECT_EQ(kept.front().sStart, 0.0) << label;
        // An open lower limit lies on no segment, so xz2s of it is not checked.
        if (c.from.x > -largestDouble)
            EXPECT_DOUBLE_EQ(areas->xz2s(c.from), 0.0) << label << ": s starts at the lower limit";
        // The upper limit maps to the total length, so s spans exactly the clipped stretch.
        EXPECT_DOUBLE_EQ(areas->xz2s(c.to), areas->getTotalLength()) << label << ": s ends at the upper limit";
    }
}

TEST(SetCrossSegments, TheNewListStartsAtTheOriginAndTheGivenOneIsSeenFromTheCluster)
{
    const auto given = planeCut(risingFloor(1, 1));
    CoverageAreas areas;
    // The cluster is off the origin in x and y and raised to 12.5, to tell apart what each list's
    // origin takes from it.
    areas.setCrossSegments(given, { 3.0, 4.0, 12.5 }, Orientation(), noLowerLimit, noUpperLimit);
    EXPECT_EQ(given->origin.x, 0.0);
    EXPECT_EQ(given->origin.z, 12.5);
    ASSERT_NE(areas.getSegments(), nullptr);
    EXPECT_NE(areas.getSegments(), given);
    EXPECT_EQ(areas.getSegments()->origin.x, 0.0);
    EXPECT_EQ(areas.getSegments()->origin.z, 0.0);
    // The given list is processed: its origin takes the cluster height and its first segment is
    // put in group 10, while the kept list is a separate object with origin (0, 0).
    EXPECT_EQ(given->segments.front().group, 10u) << "the given list was processed in place";
}

TEST(SetCrossSegments, ThePlatformLayoutWithoutLimitsGivesFiveRowsAlongS)
{
    // The deck is passed before the floor; the kept rows still run outward from the cluster.
    const auto kept = keptOf(*areasOver({ platformDeck(), platformFloor() }));
    struct Row
    {
        uint64_t group;
        int32_t surfaceType;
        PointXZ from;
        PointXZ to;
    };
    // The deck hides part of the floor from (0, 10): the sight line through (10, 3) drops 7 per 10
    // in x and reaches z 1.2, 8.8 below the cluster, at x 8.8 / 0.7, about 12.57; through (15, 3)
    // it drops 7 per 15 and reaches it at 8.8 * 15 / 7, about 18.86. The type 2 rows lie on these
    // sight lines and join floor and deck, and the groups step by 5 from 10.
    const Row rows[] = {
        { 10, 1, { 5, 1.2 }, { floorCutNear, 1.2 } }, { 15, 2, { floorCutNear, 1.2 }, { 10, 3 } },
        { 20, 1, { 10, 3 }, { 15, 3 } },              { 25, 2, { 15, 3 }, { floorCutFar, 1.2 } },
        { 30, 1, { floorCutFar, 1.2 }, { 40, 1.2 } },
    };
    ASSERT_EQ(kept.size(), 5u);
    double s = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i)
    {
        const Row& want = rows[i];
        EXPECT_EQ(kept[i].group, want.group) << "row " << i;
        EXPECT_EQ(kept[i].surfaceType, want.surfaceType) << "row " << i;
        EXPECT_NEAR(kept[i].startXZ.x, want.from.x, 1e-9) << "row " << i;
        EXPECT_NEAR(kept[i].startXZ.z, want.from.z, 1e-9) << "row " << i;
        EXPECT_NEAR(kept[i].endXZ.x, want.to.x, 1e-9) << "row " << i;
        EXPECT_NEAR(kept[i].endXZ.z, want.to.z, 1e-9) << "row " << i;
        EXPECT_DOUBLE_EQ(kept[i].sStart, s) << "row " << i;
        // Along the plane s grows by each row's (x, z) length, since here the world ends lie in
        // the plane.
        s += std::hypot(want.to.x - want.from.x, want.to.z - want.from.z);
        EXPECT_NEAR(kept[i].sEnd, s, 1e-9) << "row " << i;
    }
    // A second, separate build gives exactly the same total, compared without tolerance.
    EXPECT_EQ(areasOver({ platformDeck(), platformFloor() })->getTotalLength(), kept.back().sEnd);
}

TEST(Xz2s, ExactAtEndsNaNOffTheLineAndFiniteInsideARiser)
{
    // A tread, a riser and the next tread, under a cluster at height 20.
    const auto areas = areasOver({ audiencePiece(1, { 0, 0 }, { 10, 0 }), audiencePiece(2, { 10, 0 }, { 10, 2 }),
                                   audiencePiece(3, { 10, 2 }, { 20, 2 }) },
                                 noLowerLimit, noUpperLimit, 20.0);
    ASSERT_EQ(keptOf(*areas).size(), 3u);
    // The joints of the line map to s exactly: 0, 10 + 2 = 12 after the riser, and 12 + 10 = 22 at
    // the end.
    EXPECT_EQ(areas->xz2s({ 0, 0 }), 0.0);
    EXPECT_EQ(areas->xz2s({ 10, 2 }), 12.0);
    EXPECT_EQ(areas->xz2s({ 20, 2 }), 22.0);
    EXPECT_DOUBLE_EQ(areas->xz2s({ 5, 0 }), 5.0);
    // The riser's x is constant, so a point on it maps by height: 10 along the first tread plus
    // 0.5 up the riser.
    EXPECT_DOUBLE_EQ(areas->xz2s({ 10, 0.5 }), 10.5) << "inside the riser: by height";
    EXPECT_DOUBLE_EQ(areas->xz2s({ 10, 2.05 }), 12.0) << "just above the riser, within its window: its top";
    EXPECT_TRUE(std::isnan(areas->xz2s({ 5, 1 }))) << "off the line";
    EXPECT_TRUE(std::isnan(areas->xz2s({ std::nan(""), 0 }))) << "no point";
    // A default CoverageAreas has no segments, so every point maps to NaN.
    EXPECT_TRUE(std::isnan(CoverageAreas().xz2s({ 0, 0 }))) << "no segments";
}

TEST(SetCrossSegments, ALimitInsideARiserClipsItByHeight)
{
    const auto areas = areasOver({ audiencePiece(1, { 0, 0 }, { 10, 0 }), audiencePiece(2, { 10, 0 }, { 10, 2 }),
                                   audiencePiece(3, { 10, 2 }, { 20, 2 }) },
                                 { 10, 0.5 }, noUpperLimit, 20.0);
    const auto kept = keptOf(*areas);
    // The first tread lies wholly before the limit and is dropped; the riser is kept from height
    // 0.5 to 2, so its sEnd is 2 - 0.5 = 1.5.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_DOUBLE_EQ(kept[0].startXZ.z, 0.5);
    EXPECT_DOUBLE_EQ(kept[0].sEnd, 1.5);
}

TEST(SetCrossSegments, LimitsInEitherOrderKeepTheSameStretch)
{
    struct Case
    {
        PointXZ near;
        PointXZ far;
        std::size_t count;
    };
    // In the last case (20, 1) ends piece 2 and starts piece 3; only piece 2 is kept, so the
    // shared end point brings in no zero-length part of piece 3.
    const Case cases[] = {
        { { 5, 0 }, { 35, 4.5 }, 4 },
        { { 2, 0 }, { 6, 0 }, 1 }, // both on the first piece
        { { 22, 1.4 }, { 28, 2.6 }, 1 }, // both on a sloped piece
        { { 15, 0.5 }, { 20, 1 }, 1 }, // the far one at the piece's end, held by the next piece too
    };
    for (const Case& c : cases)
    {
        const std::string label = "(" + std::to_string(c.near.x) + ") and (" + std::to_string(c.far.x) + ")";
        const auto forward = areasOver(risingFloor(1, 1), c.near, c.far);
        const auto reversed = areasOver(risingFloor(1, 1), c.far, c.near);
        const auto kept = keptOf(*forward);
        const auto keptReversed = keptOf(*reversed);
        ASSERT_EQ(kept.size(), c.count) << label;
        ASSERT_EQ(keptReversed.size(), kept.size()) << label;
        for (std::size_t i = 0; i < kept.size(); ++i)
        {
            EXPECT_EQ(keptReversed[i].surfaceUid, kept[i].surfaceUid) << label << " piece " << i;
            EXPECT_EQ(keptReversed[i].startXZ.x, kept[i].startXZ.x) << label << " piece " << i;
            EXPECT_EQ(keptReversed[i].startXZ.z, kept[i].startXZ.z) << label << " piece " << i;
            EXPECT_EQ(keptReversed[i].endXZ.x, kept[i].endXZ.x) << label << " piece " << i;
            EXPECT_EQ(keptReversed[i].endXZ.z, kept[i].endXZ.z) << label << " piece " << i;
            EXPECT_EQ(keptReversed[i].sEnd, kept[i].sEnd) << label << " piece " << i;
        }
        EXPECT_DOUBLE_EQ(kept.front().startXZ.x, c.near.x) << label;
        EXPECT_DOUBLE_EQ(kept.back().endXZ.x, c.far.x) << label;
        // Passed in reverse, the nearer limit still maps to s 0 and the farther one to the end, so
        // s always runs outward.
        EXPECT_DOUBLE_EQ(reversed->xz2s(c.near), 0.0) << label;
        EXPECT_DOUBLE_EQ(reversed->xz2s(c.far), reversed->getTotalLength()) << label;
    }
}

TEST(SetCrossSegments, LimitsAtOnePointKeepTheirSegmentFromThePointOnOrUpToItAtItsEnd)
{
    struct Case
    {
        PointXZ point;
        PointXZ firstStart;
        PointXZ lastEnd;
    };
    // A single point inside a piece keeps that piece from the point to its end; a point at a
    // piece's end keeps the piece that ends there, which at the line's start is the first piece.
    const Case cases[] = {
        { { 25, 2 }, { 25, 2 }, { 30, 3 } }, // inside a sloped piece: from the point to its end
        { { 5, 0 }, { 5, 0 }, { 10, 0 } }, // inside the first piece
        { { 0, 0 }, { 0, 0 }, { 10, 0 } }, // at the line's start
        { { 20, 1 }, { 10, 0 }, { 20, 1 } }, // at a piece's end, held by the earlier piece
        { { 40, 6 }, { 30, 3 }, { 40, 6 } }, // at the line's end
    };
    for (const Case& c : cases)
    {
        const std::string label = "(" + std::to_string(c.point.x) + ", " + std::to_string(c.point.z) + ")";
        const auto areas = areasOver(risingFloor(1, 1), c.point, c.point);
        const auto kept = keptOf(*areas);
        ASSERT_EQ(kept.size(), 1u) << label;
        EXPECT_DOUBLE_EQ(kept.front().startXZ.x, c.firstStart.x) << label;
        EXPECT_DOUBLE_EQ(kept.front().startXZ.z, c.firstStart.z) << label;
        EXPECT_DOUBLE_EQ(kept.back().endXZ.x, c.lastEnd.x) << label;
        EXPECT_DOUBLE_EQ(kept.back().endXZ.z, c.lastEnd.z) << label;
        // However the point falls, a stretch of some length is kept, never a single point.
        EXPECT_GT(areas->getTotalLength(), 1.0) << label << ": a stretch to cover";

        // The overload that takes targets, given three targets at one point, keeps the same
        // stretch as the two equal limits.
        CoverageAreas fromTargets;
        fromTargets.setCrossSegments(planeCut(risingFloor(1, 1)), { 0.0, 0.0, 10.0 }, Orientation(),
                                     std::vector<PointXZ>(3, c.point));
        EXPECT_DOUBLE_EQ(fromTargets.getTotalLength(), areas->getTotalLength()) << label << ": three targets there";
    }
}

TEST(SetCrossSegments, TargetsLimitTheStretchWhereTheyStandOnTheLineThatIsCut)
{
    // The second piece is of a kind that is dropped: a target standing on it still limits the
    // stretch at its place along the line, not at an end of what is kept.
    struct Case
    {
        const char* what;
        std::vector<PointXZ> targets;
        PointXZ firstStart;
        PointXZ lastEnd;
        std::vector<uint64_t> keptSurfaces;
    };
    // With piece 2 dropped, a target at (15, 0.5) on it still bounds the stretch there: as the
    // nearest target it moves the start to (20, 1), where the next kept piece begins; as the
    // farthest it ends the stretch at (10, 0). A target off the line moves the bound to the nearer
    // line end, (0, 0) or (40, 6).
    const Case cases[] = {
        { "near to far", { { 5, 0 }, { 15, 0.5 }, { 25, 2 } }, { 5, 0 }, { 25, 2 }, { 1, 3 } },
        { "on the dropped piece first", { { 15, 0.5 }, { 5, 0 }, { 25, 2 } }, { 5, 0 }, { 25, 2 }, { 1, 3 } },
        { "the nearest on the dropped piece", { { 25, 2 }, { 15, 0.5 }, { 35, 4.5 } }, { 20, 1 }, { 35, 4.5 }, { 3, 4 } },
        { "the farthest on the dropped piece", { { 12, 0.2 }, { 5, 0 }, { 18, 0.8 } }, { 5, 0 }, { 10, 0 }, { 1 } },
        { "one off the line past its end", { { 5, 0 }, { 60, 20 }, { 25, 2 } }, { 5, 0 }, { 40, 6 }, { 1, 3, 4 } },
        { "one off the line before its start", { { 25, 2 }, { -5, 3 }, { 35, 4.5 } }, { 0, 0 }, { 35, 4.5 }, { 1, 3, 4 } },
    };
    for (const Case& c : cases)
    {
        CoverageAreas areas;
        areas.setCrossSegments(planeCut(risingFloor(0, 1)), { 0.0, 0.0, 10.0 }, Orientation(), c.targets);
        const auto kept = keptOf(areas);
        ASSERT_FALSE(kept.empty()) << c.what;
        std::vector<uint64_t> surfaces;
        for (const AreaCrossSegment& segment : kept)
            surfaces.push_back(segment.surfaceUid);
        EXPECT_EQ(surfaces, c.keptSurfaces) << c.what;
        EXPECT_NEAR(kept.front().startXZ.x, c.firstStart.x, 1e-12) << c.what;
        EXPECT_NEAR(kept.front().startXZ.z, c.firstStart.z, 1e-12) << c.what;
        EXPECT_NEAR(kept.back().endXZ.x, c.lastEnd.x, 1e-12) << c.what;
        EXPECT_NEAR(kept.back().endXZ.z, c.lastEnd.z, 1e-12) << c.what;
    }
}

// A list with no segments is stored as the very pointer given and left unprocessed, as its origin
// height stays 0 under a cluster at 10; a null list is stored as null.
TEST(SetCrossSegments, AnEmptyOrNullListIsKeptAsGiven)
{
    CoverageAreas areas;
    const auto empty = std::make_shared<AreaCrossSegments>();
    areas.setCrossSegments(empty, { 0, 0, 10 }, Orientation(), noLowerLimit, noUpperLimit);
    EXPECT_EQ(areas.getSegments(), empty);
    EXPECT_EQ(empty->origin.z, 0.0) << "not processed";
    areas.setCrossSegments(nullptr, { 0, 0, 10 }, Orientation(), noLowerLimit, noUpperLimit);
    EXPECT_EQ(areas.getSegments(), nullptr);
}

} // namespace
} // namespace velmora::optimization
