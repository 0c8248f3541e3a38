#include "optimization/CoverageTarget.h"

#include "CoverageLineFixtures.h"
#include "optimization/CoverageAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace coverage_fixtures;

constexpr double steepAngle = 1.5707963267948966;
constexpr double targetFloorLength = 30.0;

// A level floor from (0, 0) to (30, 0) under a cluster at height 10, between the limits.
std::shared_ptr<CoverageAreas> floorAreas(PointXZ from = noLowerLimit, PointXZ to = noUpperLimit)
{
    auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(planeCut({ audiencePiece(1, { 0, 0 }, { targetFloorLength, 0 }) }), { 0, 0, 10 },
                            Orientation(), from, to);
    return areas;
}

// A floor and a rake, limited from a point on the rake back to a point on the floor: no segment
// lies between the limits.
std::shared_ptr<CoverageAreas> areasOfNoSegment()
{
    auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(planeCut({ audiencePiece(1, { 0, 0 }, { 15, 0 }), audiencePiece(2, { 15, 0 }, { 30, 3 }) }),
                            { 0, 0, 10 }, Orientation(), { 25, 2 }, { 5, 0 });
    return areas;
}

std::shared_ptr<CoverageTarget> targetOver(std::shared_ptr<CoverageAreas> areas, std::vector<LevelAtXZ> levels = {})
{
    auto target = std::make_shared<CoverageTarget>();
    target->setCoverageAreas(std::move(areas));
    target->setTargetLevels(std::move(levels), 0);
    return target;
}

CurveAlongS anglesAlong(const std::vector<std::pair<double, double>>& sAndAngle)
{
    std::vector<CurveValue> samples;
    for (const auto& [s, angle] : sAndAngle)
        samples.push_back({ s, angle, {} });
    return CurveAlongS(samples);
}

std::vector<double> aimArcLengths(const CoverageTarget& target)
{
    const auto points = target.getAimPoints().points;
    std::vector<double> s;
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

TEST(GetTargetCurve, IsEmptyWithFewerThanThreeTargetsOrNoArea)
{
    EXPECT_EQ(targetOver(floorAreas(), { { 5, 0, 3 }, { 20, 0, -3 } })->getTargetCurve().size(), 0u) << "two targets";
    EXPECT_EQ(targetOver(nullptr, { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } })->getTargetCurve().size(), 0u)
        << "no coverage areas";
}

TEST(BuildAimPoints, SevenPointsWithoutAnglesAreEvenlySpacedFromTheEndDownToZero)
{
    const auto target = targetOver(floorAreas());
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
    target->buildAimPoints(30, anglesAlong({ { 0, 0 }, { 13.5, 0 }, { 16.5, steepAngle }, { targetFloorLength, steepAngle } }),
                           TuningParams());
    const std::vector<double> s = aimArcLengths(*target);
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s.front(), targetFloorLength);
    EXPECT_EQ(s.back(), 0.0);
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 2 < s.size(); ++i) // the last gap ends wherever 0 is
        gaps.push_back(s[i] - s[i + 1]);
    const double smallest = *std::min_element(gaps.begin(), gaps.end());
    const double largest = *std::max_element(gaps.begin(), gaps.end());
    EXPECT_GT(smallest, 0.0);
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
    EXPECT_EQ(target->getAimPoints().tuning.aimWeightScale, 3.0);

    target->buildAimPoints(3, std::nullopt, TuningParams());
    EXPECT_EQ(target->getAimPoints().points, nullptr) << "a build that stops early leaves none";
    EXPECT_EQ(target->getAimPoints().tuning.aimWeightScale, 2.0) << "but keeps its tuning";

    target->buildAimPoints(7, std::nullopt, tuning);
    const auto rebuilt = target->getAimPoints().points;
    target->setCoverageAreas(nullptr);
    target->buildAimPoints(9, std::nullopt, TuningParams());
    EXPECT_EQ(target->getAimPoints().points, rebuilt) << "without areas nothing changes";
}

// Builds that cannot place their points end at once and leave none.
TEST(BuildAimPoints, UnplaceablePointsEndWithNone)
{
    TuningParams steepFloor;
    steepFloor.aimWeightFloor = 1e-4;
    struct Case
    {
        const char* label;
        std::shared_ptr<CoverageAreas> areas;
        std::optional<CurveAlongS> angles;
        TuningParams tuning;
    };
    auto pointArea = std::make_shared<CoverageAreas>();
    pointArea->setCrossSegments(planeCut({ audiencePiece(1, { 4, 0 }, { 4, 0 }) }), { 0, 0, 10 }, Orientation(),
                                noLowerLimit, noUpperLimit);
    const Case cases[] = {
        { "an area of no length", pointArea, std::nullopt, {} },
        { "angles without samples", floorAreas(), CurveAlongS(), {} },
        { "angles that miss the area's end", floorAreas(), anglesAlong({ { 0, 1 }, { 10, 1 } }), {} },
        { "angles of no value", floorAreas(), anglesAlong({ { 0, std::nan("") }, { targetFloorLength, 1 } }), {} },
        { "a spacing that needs too many retries", floorAreas(),
          anglesAlong({ { 0, steepAngle }, { 20, steepAngle }, { 25, 0 }, { targetFloorLength, 0 } }), steepFloor },
        { "limits in the wrong order", areasOfNoSegment(), std::nullopt, {} },
    };
    for (const Case& c : cases)
    {
        const auto target = targetOver(c.areas, { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } });
        finishesWithin(std::chrono::seconds(60), c.label,
                       [&] { target->buildAimPoints(7, c.angles, c.tuning); });
        EXPECT_EQ(target->getAimPoints().points, nullptr) << c.label;
    }
}

TEST(GetTargetCurve, AnAreaThatKeptNoSegmentGivesNoCurve)
{
    const auto target = targetOver(areasOfNoSegment(), { { 5, 0, 3 }, { 10, 0, 0 }, { 20, 0, -3 } });
    ASSERT_NE(target->getCoverageAreas()->getSegments(), nullptr);
    ASSERT_TRUE(target->getCoverageAreas()->getSegments()->segments.empty());
    finishesWithin(std::chrono::seconds(60), "getTargetCurve",
                   [&] { EXPECT_EQ(target->getTargetCurve().size(), 0u); });
}

TEST(AimPointsVector, CopiesShareThePointsAndSelfAssignmentThrows)
{
    TuningParams tuning;
    tuning.aimWeightFloor = 0.2;
    const AimPointsVector built(std::make_shared<std::vector<AimPoint>>(3), tuning);
    const AimPointsVector copy(built);
    EXPECT_EQ(copy.points, built.points);
    EXPECT_EQ(copy.tuning.aimWeightFloor, 0.2);
    AimPointsVector assigned;
    assigned = copy;
    EXPECT_EQ(assigned.points, built.points);
    EXPECT_THROW(assigned = assigned, std::invalid_argument);
}

} // namespace
} // namespace velmora::optimization
