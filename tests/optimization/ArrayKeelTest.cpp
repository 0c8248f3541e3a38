/*
 * Tests ArrayKeel, which chains cabinets down from a hanging point and turns them into one keel
 * polyline. Each cabinet gives 31 samples with its front centre at sample 15. Between neighbouring
 * cabinets the keel is a 30-step bridge from one front centre to the next: straight for zero
 * splay, an arc bulging forward for a positive splay. Pitches and positions come from the splay
 * values through syncNeighbors, or through addSpeaker when its second argument is true. Further
 * checks cover shared cabinets in copies, the array origin offset, the bottom-of-coverage distance
 * against a flat audience, and the defaults of OvershootKeel.
 */
#include "optimization/ArrayKeel.h"

#include "optimization/CoverageAreas.h"
#include "optimization/OvershootKeel.h"
#include "optimization/SpeakerKeel.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"
#include "tests/optimization/CoverageLineFixtures.h"
#include "tests/optimization/KeelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

using namespace keel_fixtures;
using namespace coverage_fixtures;

// An array hung from (0, 10): the top cabinet, then one cabinet per splay name.
ArrayKeel hungArray(std::initializer_list<std::string> splayNames, bool syncEach = true)
{
    ArrayKeel keel;
    keel.setLocationXZ({ 0.0, 10.0 });
    // The second argument is handed to addSpeaker unchanged. With false, the cabinets stay
    // unchained until syncNeighbors is called.
    keel.addSpeaker(cabinet("0", true), syncEach);
    for (const std::string& name : splayNames)
        keel.addSpeaker(cabinet(name), syncEach);
    return keel;
}

double distance(PointXZ a, PointXZ b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The centre of the circle through three points.
PointXZ circumcentre(PointXZ a, PointXZ b, PointXZ c)
{
    // d is twice the signed area of the triangle, so the three points must not be collinear or the
    // division fails.
    const double d = 2.0 * (a.x * (b.z - c.z) + b.x * (c.z - a.z) + c.x * (a.z - b.z));
    const double a2 = a.x * a.x + a.z * a.z;
    const double b2 = b.x * b.x + b.z * b.z;
    const double c2 = c.x * c.x + c.z * c.z;
    return { (a2 * (b.z - c.z) + b2 * (c.z - a.z) + c2 * (a.z - b.z)) / d,
             (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d };
}

TEST(ArrayKeel, NoCabinetGivesTheOriginAndEmptyAnswers)
{
    ArrayKeel keel;
    keel.syncNeighbors();
    // With no cabinet the keel is the single point (0, 0), not an empty list.
    const std::vector<PointXZ> points = keel.getKeelXZ(true);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(points[0].x == 0.0 && points[0].z == 0.0);
    EXPECT_EQ(keel.getSpeaker(0), nullptr);
    const RayXZ ray = keel.getSpeakerRay(0);
    EXPECT_TRUE(ray.getOrigin().x == 0.0 && ray.getDirection().x == 0.0 && ray.getDirection().z == 0.0);
    const auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(planeCut({ audiencePiece(1, { 5, 0 }, { 40, 0 }) }), { 0, 0, 10 }, Orientation(),
                            noLowerLimit, noUpperLimit);
    EXPECT_TRUE(std::isnan(keel.getBottomOfCoverageS(areas)));
    // A null loudspeaker is ignored and does not raise the count.
    keel.addSpeaker(nullptr, true);
    EXPECT_EQ(keel.getSpeakerCount(), 0u) << "a null loudspeaker adds nothing";
}

TEST(ArrayKeel, OneCabinetIsItsOwnSamples)
{
    ArrayKeel keel = hungArray({});
    keel.setPitch(0.1);
    keel.syncNeighbors();
    const std::vector<PointXZ> points = keel.getKeelXZ(false);
    const std::vector<PointXZ> own = keel.getSpeaker(0)->getKeelXZ(true);
    // With one cabinet there is no bridge, so the keel is that cabinet's own 31 samples, including
    // the pitch of 0.1.
    ASSERT_EQ(points.size(), 31u);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ(points[i].x, own[i].x) << "sample " << i;
        EXPECT_EQ(points[i].z, own[i].z) << "sample " << i;
    }
    EXPECT_LT(points[30].z, 10.0) << "through the array's placement";
}

TEST(ArrayKeel, ZeroSplayBridgesOnTheChord)
{
    ArrayKeel keel = hungArray({ "0" });
    const std::vector<PointXZ> points = keel.getKeelXZ(true);
    // 31 + 30 = 61. The bridge replaces the lower half of the top cabinet's samples and the upper
    // half of the bottom one's, so a new cabinet adds 30 points.
    ASSERT_EQ(points.size(), 61u);
    const PointXZ a = keel.getSpeaker(0)->getFrontCenter(true);
    const PointXZ b = keel.getSpeaker(1)->getFrontCenter(true);
    // The front centres lie 0.5 apart: 9.75 and 9.25 below the hanging point at height 10, with
    // the bottom corner at 9.0.
    EXPECT_NEAR(a.z, 9.75, 1e-12);
    EXPECT_NEAR(b.z, 9.25, 1e-12);
    for (int k = 1; k < 30; ++k)
    {
        const PointXZ p = points[15 + k];
        EXPECT_EQ(p.x, frontX) << "point " << 15 + k << " on the chord";
        // Point 15 + k lies k/30 of the way from a to b, evenly spaced along the chord.
        EXPECT_NEAR(p.z, a.z + (b.z - a.z) * k / 30.0, 1e-12) << "point " << 15 + k << " evenly spaced";
    }
    EXPECT_EQ(points[45].x, b.x) << "the lower cabinet's front centre";
    EXPECT_EQ(points[45].z, b.z);
    EXPECT_EQ(points[60].z, 9.0) << "the lower front corner of the bottom cabinet";
}

TEST(ArrayKeel, PositiveSplayBridgesOnAnArcBulgingForward)
{
    ArrayKeel keel = hungArray({ "5" });
    ASSERT_DOUBLE_EQ(keel.getSpeaker(1)->getPitch(), 5 * degreesToRadians) << "synced on adding";
    const std::vector<PointXZ> points = keel.getKeelXZ(true);
    ASSERT_EQ(points.size(), 61u);
    const PointXZ a = keel.getSpeaker(0)->getFrontCenter(true);
    const PointXZ b = keel.getSpeaker(1)->getFrontCenter(true);
    // The middle bridge point and the two front centres fix the arc's circle.
    const PointXZ centre = circumcentre(a, points[30], b);
    EXPECT_LT(centre.x, a.x) << "the centre lies behind the fronts";
    const double radius = distance(a, centre);
    for (int k = 1; k < 30; ++k)
    {
        EXPECT_NEAR(distance(points[15 + k], centre), radius, 1e-9) << "point " << 15 + k;
        // The chord's x at the same height as the arc point, interpolated between a and b.
        const double chordX = a.x + (b.x - a.x) * (a.z - points[15 + k].z) / (a.z - b.z);
        EXPECT_GT(points[15 + k].x, chordX) << "point " << 15 + k << " bulges towards +x";
    }
    // The angle at the centre between the two front centres equals the 5° splay.
    const double central = std::acos(((a.x - centre.x) * (b.x - centre.x) + (a.z - centre.z) * (b.z - centre.z)) /
                                     (radius * distance(b, centre)));
    EXPECT_NEAR(central, 5 * degreesToRadians, 1e-9);
    EXPECT_EQ(points[45].x, b.x);
}

TEST(ArrayKeel, WrongSplayCountRechainsWithoutNewPitches)
{
    ArrayKeel keel = hungArray({ "5", "5" }, false);
    // Three cabinets have two joints, so three splay values is the wrong count.
    keel.getSplays().addSplayValue("5");
    ASSERT_EQ(keel.getSplays().size(), 3u);
    // syncEach is false, so before syncNeighbors the third cabinet has not been moved into the
    // chain.
    EXPECT_NEAR(keel.getSpeaker(2)->getFrontCenter(true).z, -0.75, 1e-12) << "not chained before a sync";
    keel.syncNeighbors();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(keel.getSpeaker(i)->getPitch(), 0.0) << "cabinet " << i;
    const PointXZ bottom = keel.getSpeaker(2)->getFrontCenter(true);
    EXPECT_NEAR(bottom.x, frontX, 1e-12);
    // The third front centre is 10 - 0.25 - 2 * 0.5 = 8.75.
    EXPECT_NEAR(bottom.z, 10.0 - 1.25, 1e-12) << "chained below the array's placement";
}

TEST(ArrayKeel, OneSplayPerCabinetBridgesOnlyThePairs)
{
    ArrayKeel keel = hungArray({ "0", "0" });
    keel.getSplays().addSplayValue("5");
    const std::vector<PointXZ> points = keel.getKeelXZ(true);
    // 31 + 30 + 30 = 91. An extra splay value, one per cabinet, still gives exactly two bridges.
    ASSERT_EQ(points.size(), 91u);
    const auto bottom = keel.getSpeaker(2);
    const PointXZ centre = bottom->getFrontCenter(true);
    EXPECT_EQ(points[75].x, centre.x);
    EXPECT_EQ(points[75].z, centre.z);
    const PointXZ lowerFront = bottom->getKeelXZ(true).back();
    EXPECT_EQ(points[90].x, lowerFront.x);
    EXPECT_EQ(points[90].z, lowerFront.z);
}

TEST(ArrayKeel, CopySharesItsCabinets)
{
    ArrayKeel source = hungArray({ "5" });
    ArrayKeel copy(source);
    EXPECT_EQ(copy.getSpeakerCount(), 2u);
    EXPECT_EQ(copy.getAllowedSplays(), source.getAllowedSplays());
    EXPECT_TRUE(copy == source);
    copy.setLocationXZ({ 1.0, 5.0 });
    copy.syncNeighbors();
    const PointXZ top = source.getSpeaker(0)->getFrontCenter(true);
    // Moving the copy to (1, 5) moved the source's shared top cabinet to (1.3, 4.75): the same
    // front offset as at (0, 10), just moved.
    EXPECT_NEAR(top.x, 1.3, 1e-12) << "the source's cabinet moved with the copy";
    EXPECT_NEAR(top.z, 4.75, 1e-12);
    EXPECT_EQ(source.getLocation().x, 0.0) << "the source's own placement stays";
    // The source's keel follows the shared cabinets, while its stored location is unchanged.
    EXPECT_NEAR(source.getKeelXZ(true)[0].z, 5.0, 1e-12);
}

TEST(ArrayKeel, GetSpeakerHandsOutIndependentCopies)
{
    ArrayKeel keel = hungArray({ "5" });
    const auto copy = keel.getSpeaker(1);
    copy->setPitch(0.0);
    // getSpeaker returns a copy, so setting its pitch leaves the keel's cabinet at 5°.
    EXPECT_DOUBLE_EQ(keel.getSpeaker(1)->getPitch(), 5 * degreesToRadians);
}

TEST(ArrayKeel, ArrayOriginSitsBetweenArrayAndTopCabinet)
{
    ArrayKeel keel;
    Placement grid;
    // The array origin places the top cabinet 0.1 below the hanging point, so the keel starts at
    // 9.9 instead of 10.
    grid.setLocation({ 0.0, 0.0, -0.1 });
    keel.setArrayOrigin(grid);
    keel.setLocationXZ({ 0.0, 10.0 });
    keel.addSpeaker(cabinet("0", true), true);
    EXPECT_NEAR(keel.getKeelXZ(true)[0].z, 9.9, 1e-12);
    // Element (2, 3) is the z translation of the transform.
    EXPECT_NEAR(keel.getArrayOriginTransform()(2, 3), 9.9, 1e-12);
}

std::shared_ptr<CoverageAreas> floorAt(double height)
{
    auto areas = std::make_shared<CoverageAreas>();
    // A flat audience from x = 5 to 40 at the given height, with the coverage origin (0, 0, 10).
    areas->setCrossSegments(planeCut({ audiencePiece(1, { 5, height }, { 40, height }) }), { 0, 0, 10 },
                            Orientation(), noLowerLimit, noUpperLimit);
    return areas;
}

TEST(ArrayKeel, BottomOfCoverageWhereTheBottomRayMeetsTheAudience)
{
    ArrayKeel keel = hungArray({ "0" });
    // atan(1) is a 45° pitch down, enough for the bottom cabinet's ray to reach the floor.
    keel.setPitch(std::atan(1.0));
    keel.syncNeighbors();
    const auto areas = floorAt(0.0);
    const RayXZ ray = keel.getSpeaker(1)->getRayXZ(true);
    // The ray meets z = 0 at x0 - z0 * dx / dz, and the expected value is that point converted to
    // arc length by xz2s.
    const double hitX = ray.getOrigin().x - ray.getOrigin().z * ray.getDirection().x / ray.getDirection().z;
    EXPECT_NEAR(keel.getBottomOfCoverageS(areas), areas->xz2s({ hitX, 0.0 }), 1e-9);
}

TEST(ArrayKeel, BottomRayThatMissesGivesMinusTheDistanceToTheCrossing)
{
    ArrayKeel keel = hungArray({ "0" });
    // A -30° pitch tilts the array up, so the bottom ray never reaches the floor in front.
    keel.setPitch(-30 * degreesToRadians);
    keel.syncNeighbors();
    const RayXZ ray = keel.getSpeaker(1)->getRayXZ(true);
    ASSERT_GT(ray.getDirection().z, 0.0) << "pointing up, away from the floor";
    const double crossingX = ray.getOrigin().x - ray.getOrigin().z * ray.getDirection().x / ray.getDirection().z;
    // The answer is minus the distance from the floor's start at x = 5 back to where the ray's
    // line crosses z = 0.
    EXPECT_NEAR(keel.getBottomOfCoverageS(floorAt(0.0)), -(5.0 - crossingX), 1e-9);
}

TEST(ArrayKeel, BottomOfCoverageWithoutSegmentsIsNaN)
{
    ArrayKeel keel = hungArray({});
    // A null areas pointer, areas without segments and an empty segment list each give NaN.
    EXPECT_TRUE(std::isnan(keel.getBottomOfCoverageS(nullptr)));
    const auto areas = std::make_shared<CoverageAreas>();
    EXPECT_TRUE(std::isnan(keel.getBottomOfCoverageS(areas))) << "no segments set";
    areas->setCrossSegments(std::make_shared<AreaCrossSegments>(), { 0, 0, 10 }, Orientation(), noLowerLimit,
                            noUpperLimit);
    EXPECT_TRUE(std::isnan(keel.getBottomOfCoverageS(areas))) << "an empty list";
}

TEST(ArrayKeel, AllowedSplaysComeFromTheTopCabinet)
{
    ArrayKeel keel = hungArray({ "5" });
    auto foreign = testing::ComponentBuilder(hardware::ComponentType::linearray, "Other")
                       .splay(hardware::SplayMode::hardpin, "9", 9)
                       .build<hardware::LoudspeakerImpl>();
    foreign->setSplayMode(hardware::SplayMode::hardpin);
    foreign->setSplayAngle("9");
    ASSERT_EQ(foreign->getSplayAngle(), "9");
    // The added cabinet still counts, but its splay "9" is not among the top cabinet's allowed
    // names, so no splay value is added for it.
    keel.addSpeaker(foreign, true);
    EXPECT_EQ(keel.getSpeakerCount(), 3u);
    EXPECT_EQ(keel.getAllowedSplays(), (std::vector<std::string>{ "0", "2", "5" }));
    EXPECT_EQ(keel.getSplays().size(), 1u) << "a cabinet whose splay is no allowed name adds no value";
}

TEST(OvershootKeel, StartsWithoutOvershootSamples)
{
    OvershootKeel keel;
    EXPECT_EQ(keel.getOvershootSamples(), 0u);
    keel.setOvershootSamples(45);
    EXPECT_EQ(keel.getOvershootSamples(), 45u);
    // An empty OvershootKeel gives the single origin point, as an empty ArrayKeel does.
    EXPECT_EQ(keel.getKeelXZ(true).size(), 1u);
}

} // namespace
} // namespace velmora::optimization
