/*
 * Checks SpeakerKeel, a keel sampled down a loudspeaker's front edge in the XZ plane, and the ray
 * of a SegmentXZ. Keels are built from the keel_fixtures cabinets, and the tests compare samples,
 * rays, pitch and copies against values worked out by hand from frontX and cabinetHeight.
 * getKeelXZ and getRayXZ take a flag: the keel's own frame or the frame placed by the cabinet's
 * location. followSplay rewrites the pitch only when the new splay differs from the old beyond a
 * small tolerance.
 */
#include "optimization/SpeakerKeel.h"

#include "tests/hardware/model/builder/ComponentBuilder.h"
#include "tests/optimization/KeelFixtures.h"

#include <gtest/gtest.h>

namespace velmora::optimization {
namespace {

using namespace keel_fixtures;

TEST(SpeakerKeel, NullLoudspeakerKeepsZeroPoints)
{
    // Without a loudspeaker the keel still has the full count of samples, but every one sits at
    // the origin and the uid reads 0.
    const auto keel = std::make_shared<SpeakerKeel>(nullptr);
    EXPECT_EQ(keel->getLoudspeakerUid(), 0u);
    const std::vector<PointXZ> samples = keel->getKeelXZ(true);
    // 31 samples are the 30 equal intervals plus both ends of the edge.
    ASSERT_EQ(samples.size(), 31u);
    for (const PointXZ& p : samples)
        EXPECT_TRUE(p.x == 0.0 && p.z == 0.0);
}

TEST(SpeakerKeel, ThirtyEqualIntervalsDownTheFrontEdge)
{
    const auto speaker = cabinet("0");
    const auto keel = std::make_shared<SpeakerKeel>(speaker);
    EXPECT_EQ(keel->getLoudspeakerUid(), speaker->getUid());
    const std::vector<PointXZ> own = keel->getKeelXZ(false);
    ASSERT_EQ(own.size(), 31u);
    for (size_t i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ(own[i].x, frontX) << "sample " << i;
        // Sample i lies cabinetHeight * i / 30 below the top, so sample 15 is half the height
        // down. The tolerance absorbs rounding in that division.
        EXPECT_NEAR(own[i].z, -cabinetHeight * static_cast<double>(i) / 30.0, 1e-15) << "sample " << i;
    }
    // The last sample must equal -cabinetHeight exactly, not only to within a tolerance.
    EXPECT_EQ(own[30].z, -cabinetHeight) << "the lower front corner exactly";
    const std::vector<PointXZ> placed = keel->getKeelXZ(true);
    // In the placed frame the middle sample is shifted by the cabinet's location and comes out at
    // -0.75.
    EXPECT_NEAR(placed[15].z, -0.5 - 0.25, 1e-15) << "through the cabinet's location";
}

TEST(SpeakerKeel, RaysLeaveTheFront)
{
    const auto keel = std::make_shared<SpeakerKeel>(cabinet("0", true));
    // The front ray starts at the front's centre, 0.25 below the top, and points along +x.
    const RayXZ front = keel->getRayXZ(false);
    EXPECT_NEAR(front.getOrigin().x, frontX, 1e-15);
    EXPECT_NEAR(front.getOrigin().z, -0.25, 1e-15);
    EXPECT_NEAR(front.getDirection().x, 1.0, 1e-15);
    EXPECT_NEAR(front.getDirection().z, 0.0, 1e-15);
    // The bottom ray keeps the same +x direction but starts at the lower front corner, and the
    // test requires that corner exactly.
    const RayXZ bottom = keel->getRayXZ(true);
    EXPECT_EQ(bottom.getOrigin().x, frontX) << "starts at the lower front corner";
    EXPECT_EQ(bottom.getOrigin().z, -cabinetHeight);
    EXPECT_EQ(bottom.getDirection().x, 1.0);
    EXPECT_EQ(bottom.getDirection().z, 0.0);
    EXPECT_NEAR(keel->getFrontCenter(false).z, -0.25, 1e-15) << "always transformed, and here the identity";
}

TEST(SpeakerKeel, MissingCornersAreTheOrigin)
{
    // Only the upper front corner is given, so the lower front corner the segment needs is
    // missing.
    const auto speaker = testing::ComponentBuilder(hardware::ComponentType::linearray, "Bare")
                             .corner("UpperFront", { 0.2, 0.0, 0.0 })
                             .build<hardware::LoudspeakerImpl>();
    const auto keel = std::make_shared<SpeakerKeel>(speaker);
    // The segment runs from the upper front corner to the lower one, and the missing corner reads
    // as (0, 0).
    const SegmentXZ edge = keel->getSpeakerAsSegment();
    EXPECT_EQ(edge.first.x, 0.2);
    EXPECT_EQ(edge.second.x, 0.0);
    EXPECT_EQ(edge.second.z, 0.0);
}

TEST(SpeakerKeel, AnEqualSplayLeavesThePitchAlone)
{
    const auto keel = std::make_shared<SpeakerKeel>(cabinet("5"));
    // On a "5" cabinet, following a 5° splay sets the pitch to 5° in radians.
    keel->followSplay(5 * degreesToRadians);
    EXPECT_DOUBLE_EQ(keel->getPitch(), 5 * degreesToRadians);
    keel->setPitch(0.25); // a pitch the keel's splay no longer reflects
    // A splay that differs only by a relative 1e-15 counts as unchanged, so the pitch set by hand
    // survives.
    keel->followSplay(5 * degreesToRadians * (1.0 + 1e-15));
    EXPECT_EQ(keel->getPitch(), 0.25) << "within the tolerance: untouched";
    // A splay that really differs updates both the splay and the pitch.
    keel->followSplay(2 * degreesToRadians);
    EXPECT_DOUBLE_EQ(keel->getPitch(), 2 * degreesToRadians);
    EXPECT_DOUBLE_EQ(keel->getSplay(), 2 * degreesToRadians);
}

TEST(SpeakerKeel, CopyIsIndependentWithTheSameTransform)
{
    const auto source = std::make_shared<SpeakerKeel>(cabinet("5"));
    source->followSplay(5 * degreesToRadians);
    source->setLocationXZ({ 1.0, -2.0 });
    // The copy compares equal and keeps the same splay and uid. Moving the source afterwards
    // leaves the copy's location at (1, -2).
    const auto copy = std::make_shared<SpeakerKeel>(*source);
    EXPECT_TRUE(*copy == *source);
    EXPECT_EQ(copy->getSplay(), source->getSplay());
    EXPECT_EQ(copy->getLoudspeakerUid(), source->getLoudspeakerUid());
    source->setLocationXZ({ 4.0, 4.0 });
    EXPECT_EQ(copy->getLocation().x, 1.0);
}

TEST(SegmentXZ, RayIsTheDirectionTurnedByAQuarter)
{
    // The segment from (0,0) to (2,0) gives a ray from its midpoint (1,0), with the direction
    // (1,0) turned by a quarter to (0,1).
    const RayXZ ray = SegmentXZ{ { 0.0, 0.0 }, { 2.0, 0.0 } }.getSegmentRay();
    EXPECT_EQ(ray.getOrigin().x, 1.0);
    EXPECT_NEAR(ray.getDirection().x, 0.0, 1e-15);
    EXPECT_NEAR(ray.getDirection().z, 1.0, 1e-15);
    // A zero-length segment still yields its single point as the origin; its direction is not
    // checked.
    const RayXZ degenerate = SegmentXZ{ { 1.0, 1.0 }, { 1.0, 1.0 } }.getSegmentRay();
    EXPECT_EQ(degenerate.getOrigin().z, 1.0);
}

} // namespace
} // namespace velmora::optimization
