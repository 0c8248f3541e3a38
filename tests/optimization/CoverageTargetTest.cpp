/*
 * Tests CoverageTarget, which holds a CoverageAreas and a set of target levels given at (x, z)
 * points. From them it builds a target curve along the areas' s, finds and moves the farthest
 * target, and builds aim points along s. Each test sets the areas first and then the levels
 * through targetOver. It then reads getTargetCurve, getTargetLevels or getAimPoints, whose spacing
 * comes from an optional angle curve and TuningParams. Builds that might not end are run under
 * finishesWithin, so a hang ends the test program instead of stalling it. A last test covers the
 * sharing and self-assignment rules of AimPointsVector.
 */
#include "optimization/CoverageTarget.h"

#include "CoverageLineFixtures.h"
#include "optimization/CoverageAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace coverage_fixtures;

constexpr double steepAngle = 1.5707963267948966;
// floorAreas sets no limits, so this is also the total s length of the floor it builds.
constexpr double targetFloorLength = 30.0;

// A level floor from (0, 0) to (30, 0) under a cluster at height 10, between the limits.
std::shared_ptr<CoverageAreas> floorAreas(PointXZ from = noLowerLimit, PointXZ to = noUpperLimit)
{
    auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(planeCut({ audiencePiece(1, { 0, 0 }, { targetFloorLength, 0 }) }), { 0, 0, 10 },
                            Orientation(), from, to);
    return areas;
}

// A floor and a rake that are no audience (the bit 4 in their kind): no segment is kept.
std::shared_ptr<CoverageAreas> areasOfNoSegment()
{
    auto areas = std::make_shared<CoverageAreas>();
    // Both pieces have bit 4 in their type and are dropped, so the areas hold a list that is not
    // null but empty, which the last GetTargetCurve test checks.
    areas->setCrossSegments(
        planeCut({ audiencePiece(1, { 0, 0 }, { 15, 0 }, 4), audiencePiece(2, { 15, 0 }, { 30, 3 }, 4) }),
        { 0, 0, 10 }, Orientation(), { 5, 0 }, { 25, 2 });
    return areas;
}

std::shared_ptr<CoverageTarget> targetOver(std::shared_ptr<CoverageAreas> areas, std::vector<LevelAtXZ> levels = {})
{
    // The areas are set before the levels in every test, and passing null areas is allowed.
    auto target = std::make_shared<CoverageTarget>();
    target->setCoverageAreas(std::move(areas));
    target->setTargetLevels(std::move(levels), 0);
    return target;
}

CurveAlongS anglesAlong(const std::vector<std::pair<double, double>>& sAndAngle)
{
    std::vector<CurveValue> samples;
    // Only s and value matter for an angle curve; each sample point is left default.
    for (const auto& [s, angle] : sAndAngle)
        samples.push_back({ s, angle, {} });
    return CurveAlongS(samples);
}

std::vector<double> aimArcLengths(const CoverageTarget& target)
{
    const auto points = target.getAimPoints().points;
    std::vector<double> s;
    // No points are built after a build that stops early or when none was run, and then the list
    // is empty.
    if (points)
        for (const AimPoint& point : *points)
            s.push_back(point.s);
    return s;
}

TEST(GetTargetCurve, ATargetOffTheAreaCountsAtTheNearerEnd)
{
    struct Case
    {
        PointXZ off;
        double s;
        const char* label;
    };
    // The off target maps to the nearer line end: (15, 5) is sqrt(15² + 5²), about 15.8, from both
    // (0, 0) and (30, 0), and the tie goes to s 30.
    const Case cases[] = {
        { { -3, 1 }, 0.0, "before the start" },
        { { 35, 2 }, targetFloorLength, "past the end" },
        { { 15, 5 }, targetFloorLength, "a tie counts at the end" },
    };
    for (const Case& c : cases)
    {
        const auto target =
            targetOver(floorAreas(), { { 5, 0, 3 }, { c.off.x, c.off.z, 0 }, { 20, 0, -3 } });
        const std::vector<CurveValue> samples = target->getTargetCurve().getSamples();
        ASSERT_EQ(samples.size(), 3u) << c.label;
        std::vector<double> s;
        for (const CurveValue& sample : samples)
        {
            s.push_back(sample.s);
            // The off target is the only row with level 0, so this finds its sample, which still
            // keeps the target's own x.
            if (sample.value == 0.0)
            {
                EXPECT_EQ(sample.s, c.s) << c.label;
                EXPECT_EQ(sample.point.x, c.off.x) << c.label;
            }
        }
        EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend())) << c.label << ": decreasing s";
        EXPECT_NE(std::find(s.begin(), s.end(), 5.0), s.end()) << c.label;
        EXPECT_NE(std::find(s.begin(), s.end(), 20.0), s.end()) << c.label;
    }
}

TEST(GetTargetCurve, RowsInAnyOrderGiveOneCurve)
{
    // Two targets off the area before its start share s = 0 with different levels.
    std::vector<LevelAtXZ> rows{ { -5, 1, 2 }, { -3, 1, 1 }, { 5, 0, 3 }, { 20, 0, -3 } };
    const std::vector<CurveValue> first = targetOver(floorAreas(), rows)->getTargetCurve().getSamples();
    ASSERT_EQ(first.size(), 4u);
    int orders = 0;
    while (std::next_permutation(rows.begin(), rows.end(),
                                 [](const LevelAtXZ& a, const LevelAtXZ& b) { return a.x < b.x; }))
    {
        ++orders;
        const std::vector<CurveValue> samples = targetOver(floorAreas(), rows)->getTargetCurve().getSamples();
        ASSERT_EQ(samples.size(), first.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            EXPECT_EQ(samples[i].s, first[i].s) << "order " << orders << " sample " << i;
            EXPECT_EQ(samples[i].value, first[i].value) << "order " << orders << " sample " << i;
            EXPECT_EQ(samples[i].point.x, first[i].point.x) << "order " << orders << " sample " << i;
        }
    }
    // 4! = 24 orders; the sorted one built first, leaving 23, and each gave the same curve, so the
    // two rows tied at s 0 are not ordered by their row.
    EXPECT_EQ(orders, 23);
}

TEST(FarthestTarget, IsFoundByPositionAndMovedWhateverItsRow)
{
    struct Case
    {
        const char* label;
        std::vector<LevelAtXZ> rows;
        std::size_t farthest;
    };
    // The farthest is the target with the largest s, whatever its row: off the area past the end
    // counts as s 30, and of two targets at one place the later row wins.
    const Case cases[] = {
        { "near to far", { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } }, 2 },
        { "far to near", { { 20, 0, -3 }, { 10, 0, 0 }, { 5, 0, 3 } }, 0 },
        { "the farthest in the middle", { { 10, 0, 0 }, { 20, 0, -3 }, { 5, 0, 3 } }, 1 },
        { "off the area past its end", { { 35, 2, -6 }, { 20, 0, -3 }, { 5, 0, 3 } }, 0 },
        { "two at one place: the later row", { { 5, 0, 3 }, { 20, 0, -3 }, { 20, 0, -3 } }, 2 },
    };
    for (const Case& c : cases)
    {
        const auto target = targetOver(floorAreas(), c.rows);
        ASSERT_EQ(target->farthestTarget(), std::optional<std::size_t>(c.farthest)) << c.label;
        // The moved target takes x 15 and a new level, and every other row keeps its own.
        target->moveTargetTo(c.farthest, { 15, 0 });
        const std::vector<LevelAtXZ> moved = target->getTargetLevels();
        EXPECT_EQ(moved[c.farthest].x, 15.0) << c.label;
        // The target curve at s 15 before the move: between 10 (0 dB) and 20 (-3 dB), or on the
        // way to the target past the end.
        EXPECT_TRUE(std::isfinite(moved[c.farthest].level)) << c.label;
        for (std::size_t i = 0; i < moved.size(); ++i)
            if (i != c.farthest)
                EXPECT_EQ(moved[i].x, c.rows[i].x) << c.label << ": row " << i << " stays";
    }
    // Without areas there is no s to compare, so no target is farthest.
    EXPECT_EQ(targetOver(nullptr, { { 5, 0, 3 } })->farthestTarget(), std::nullopt);
}

TEST(GetTargetCurve, IsEmptyWithFewerThanThreeTargetsOrNoArea)
{
    // Three targets are the fewest that give a curve; two, or no areas, give an empty one.
    EXPECT_EQ(targetOver(floorAreas(), { { 5, 0, 3 }, { 20, 0, -3 } })->getTargetCurve().size(), 0u) << "two targets";
    EXPECT_EQ(targetOver(nullptr, { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } })->getTargetCurve().size(), 0u)
        << "no coverage areas";
}

TEST(BuildAimPoints, SevenPointsWithoutAnglesAreEvenlySpacedFromTheEndDownToZero)
{
    const auto target = targetOver(floorAreas());
    // Seven points are the fewest; with six the build places none.
    target->buildAimPoints(6, std::nullopt, TuningParams());
    EXPECT_EQ(target->getAimPoints().points, nullptr) << "six points are too few";

    target->buildAimPoints(7, std::nullopt, TuningParams());
    const std::vector<double> s = aimArcLengths(*target);
    ASSERT_EQ(s.size(), 7u);
    for (std::size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(s[i], targetFloorLength * static_cast<double>(6 - i) / 6.0, 1e-9) << "point " << i;
    EXPECT_EQ(s.front(), targetFloorLength);
    EXPECT_EQ(s.back(), 0.0);
    const auto points = target->getAimPoints().points;
    EXPECT_NEAR(points->at(1).xz.x, 25.0, 1e-9);
    EXPECT_EQ(points->at(1).surfaceUid, 1u);
}

TEST(BuildAimPoints, WithAnglesTheSpacingFollowsWeightsBetweenTheFloorAndOne)
{
    // Steep angles (weight 2, capped at 1) over the far part, flat ones (weight 0, raised to the
    // floor 0.15) over the near part: the gaps differ by 1 / 0.15 at most, and reach it.
    const auto target = targetOver(floorAreas());
    // The angle is 0 up to s 13.5, rises to steepAngle by 16.5 and stays there to the end.
    target->buildAimPoints(30, anglesAlong({ { 0, 0 }, { 13.5, 0 }, { 16.5, steepAngle }, { targetFloorLength, steepAngle } }),
                           TuningParams());
    const std::vector<double> s = aimArcLengths(*target);
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s.front(), targetFloorLength);
    EXPECT_EQ(s.back(), 0.0);
    std::vector<double> gaps;
    // The gap to s 0 is cut off by the end of the line, so it is left out of the ratio.
    for (std::size_t i = 0; i + 2 < s.size(); ++i) // the last gap ends wherever 0 is
        gaps.push_back(s[i] - s[i + 1]);
    const double smallest = *std::min_element(gaps.begin(), gaps.end());
    const double largest = *std::max_element(gaps.begin(), gaps.end());
    EXPECT_GT(smallest, 0.0);
    // The widest gap is 1 / 0.15, about 6.67, times the narrowest, so the two weights reach the
    // floor and the cap of 1 but go no further.
    EXPECT_NEAR(largest / smallest, 1.0 / 0.15, 1e-9);
}

TEST(BuildAimPoints, KeepsTheTuningAndWithoutAreasTheLastPoints)
{
    const auto target = targetOver(floorAreas());
    TuningParams tuning;
    tuning.aimWeightScale = 3.0;
    target->buildAimPoints(7, std::nullopt, tuning);
    const auto built = target->getAimPoints().points;
    ASSERT_NE(built, nullptr);
    // The tuning passed to the build is kept with the points.
    EXPECT_EQ(target->getAimPoints().tuning.aimWeightScale, 3.0);

    target->buildAimPoints(3, std::nullopt, TuningParams());
    // Three points stop the build early: the old points are cleared, yet the default tuning, whose
    // aimWeightScale is 2, replaces the last one.
    EXPECT_EQ(target->getAimPoints().points, nullptr) << "a build that stops early leaves none";
    EXPECT_EQ(target->getAimPoints().tuning.aimWeightScale, 2.0) << "but keeps its tuning";

    target->buildAimPoints(7, std::nullopt, tuning);
    const auto rebuilt = target->getAimPoints().points;
    target->setCoverageAreas(nullptr);
    target->buildAimPoints(9, std::nullopt, TuningParams());
    // Without areas the build returns at once and leaves the earlier points pointer as it was.
    EXPECT_EQ(target->getAimPoints().points, rebuilt) << "without areas nothing changes";
}

// Builds that cannot place their points end at once and leave none.
TEST(BuildAimPoints, UnplaceablePointsEndWithNone)
{
    TuningParams steepFloor;
    // A floor this low lets flat angles give very small weights, which the retry case relies on.
    steepFloor.aimWeightFloor = 1e-4;
    struct Case
    {
        const char* label;
        std::shared_ptr<CoverageAreas> areas;
        std::optional<CurveAlongS> angles;
        TuningParams tuning;
    };
    auto pointArea = std::make_shared<CoverageAreas>();
    // A piece that starts and ends at (4, 0) gives a kept area of length 0.
    pointArea->setCrossSegments(planeCut({ audiencePiece(1, { 4, 0 }, { 4, 0 }) }), { 0, 0, 10 }, Orientation(),
                                noLowerLimit, noUpperLimit);
    const Case cases[] = {
        { "an area of no length", pointArea, std::nullopt, {} },
        { "angles without samples", floorAreas(), CurveAlongS(), {} },
        { "angles that miss the area's end", floorAreas(), anglesAlong({ { 0, 1 }, { 10, 1 } }), {} },
        { "angles of no value", floorAreas(), anglesAlong({ { 0, std::nan("") }, { targetFloorLength, 1 } }), {} },
        { "a spacing that needs too many retries", floorAreas(),
          anglesAlong({ { 0, steepAngle }, { 20, steepAngle }, { 25, 0 }, { targetFloorLength, 0 } }), steepFloor },
        { "no audience piece kept", areasOfNoSegment(), std::nullopt, {} },
    };
    for (const Case& c : cases)
    {
        const auto target = targetOver(c.areas, { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } });
        // Each case must end within 60 seconds; one that runs on ends the program through
        // finishesWithin.
        finishesWithin(std::chrono::seconds(60), c.label,
                       [&] { target->buildAimPoints(7, c.angles, c.tuning); });
        EXPECT_EQ(target->getAimPoints().points, nullptr) << c.label;
    }
}

TEST(GetTargetCurve, AnAreaThatKeptNoSegmentGivesNoCurve)
{
    const auto target = targetOver(areasOfNoSegment(), { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } });
    // The areas hold an empty list, not a null one, so the curve must handle a stretch of no
    // segments.
    ASSERT_NE(target->getCoverageAreas()->getSegments(), nullptr);
    ASSERT_TRUE(target->getCoverageAreas()->getSegments()->segments.empty());
    // A list with no segments must still give an empty curve in bounded time.
    finishesWithin(std::chrono::seconds(60), "getTargetCurve",
                   [&] { EXPECT_EQ(target->getTargetCurve().size(), 0u); });
}

TEST(AimPointsVector, CopiesShareThePointsAndSelfAssignmentThrows)
{
    TuningParams tuning;
    tuning.aimWeightFloor = 0.2;
    const AimPointsVector built(std::make_shared<std::vector<AimPoint>>(3), tuning);
    const AimPointsVector copy(built);
    // Copies share the same points vector instead of copying the points, and copy the tuning.
    EXPECT_EQ(copy.points, built.points);
    EXPECT_EQ(copy.tuning.aimWeightFloor, 0.2);
    AimPointsVector assigned;
    assigned = copy;
    EXPECT_EQ(assigned.points, built.points);
    // Assigning a vector to itself throws std::invalid_argument instead of being a no-op.
    EXPECT_THROW(assigned = assigned, std::invalid_argument);
}

} // namespace
} // namespace velmora::optimization
