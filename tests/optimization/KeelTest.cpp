/*
 * Checks that Keel stays in the x-z plane. A location or pivot is accepted only when its y is
 * within a small tolerance of zero, and an orientation only when it has nothing but pitch. The
 * remaining tests cover setPitch turning the points about the pivot, and a zero base matrix
 * sending mapped points to the origin. An empty keel yields no points.
 */
#include "optimization/Keel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora::optimization {
namespace {

struct PlaneCase
{
    std::string what;
    math::Vector3T<double> value;
    // Whether setLocation and setPivot are expected to accept the value.
    bool accepted;
};

class KeelLocationValidation : public ::testing::TestWithParam<PlaneCase>
{
};

TEST_P(KeelLocationValidation, LocationAndPivotStayInThePlane)
{
    const PlaneCase& c = GetParam();
    Keel keel;
    EXPECT_EQ(keel.setLocation(c.value), c.accepted) << c.what;
    EXPECT_EQ(keel.setPivot(c.value), c.accepted) << c.what;
    // A refused value leaves the default-constructed vector in place.
    const math::Vector3T<double> expected = c.accepted ? c.value : math::Vector3T<double>{};
    EXPECT_EQ(keel.getLocation().y, expected.y) << c.what;
    EXPECT_EQ(keel.getLocation().x, expected.x) << c.what << ": a refused location keeps the previous one";
    EXPECT_EQ(keel.getPivot().z, expected.z) << c.what;
}

// The tolerance lies between 1e-16, which is accepted, and 1e-14, which is refused.
INSTANTIATE_TEST_SUITE_P(Keel, KeelLocationValidation,
                         ::testing::Values(PlaneCase{ "in the plane", { 1.0, 0.0, 2.0 }, true },
                                           PlaneCase{ "y below the tolerance", { 1.0, 1e-16, 2.0 }, true },
                                           PlaneCase{ "y above the tolerance", { 1.0, 1e-14, 2.0 }, false },
                                           PlaneCase{ "y far out", { 1.0, -3.0, 2.0 }, false }));

struct TurnCase
{
    std::string what;
    Orientation value;
    bool accepted;
};

class KeelOrientationValidation : public ::testing::TestWithParam<TurnCase>
{
};

TEST_P(KeelOrientationValidation, OnlyPitchIsFree)
{
    const TurnCase& c = GetParam();
    Keel keel;
    EXPECT_EQ(keel.setOrientation(c.value), c.accepted) << c.what;
    EXPECT_EQ(keel.getPitch(), c.accepted ? c.value.pitch.getRadians() : 0.0) << c.what;
}

// A roll or yaw of 1e-10 rad is refused, while 1e-18 rad counts as zero.
INSTANTIATE_TEST_SUITE_P(Keel, KeelOrientationValidation,
                         ::testing::Values(TurnCase{ "pitch only", Orientation(0.0, 0.7, 0.0), true },
                                           TurnCase{ "roll of 1e-10 rad", Orientation(1e-10, 0.7, 0.0), false },
                                           TurnCase{ "yaw of 1e-10 rad", Orientation(0.0, 0.7, 1e-10), false },
                                           TurnCase{ "roll of 1e-18 rad", Orientation(1e-18, 0.7, 0.0), true }));

TEST(Keel, SetPitchKeepsThePivotAndTurnsFrontDownwards)
{
    Keel keel;
    keel.setPivot({ 1.0, 0.0, 0.0 });
    keel.setLocationXZ({ 0.0, 10.0 });
    // atan(1) * 2 is a quarter turn, pi / 2.
    keel.setPitch(std::atan(1.0) * 2.0);
    EXPECT_EQ(keel.getPivot().x, 1.0);
    keel.setPoints({ { 2.0, 0.0, 0.0 }, { 1.0, 0.0, 1.0 } });
    // true gives the points after the keel's transform; false gives its own coordinates.
    const std::vector<PointXZ> turned = keel.getKeelXZ(true);
    ASSERT_EQ(turned.size(), 2u);
    // (2, 0) lies 1 from the pivot (1, 0). Turned downwards it lands at x = 1, one below the
    // location height of 10.
    EXPECT_NEAR(turned[0].x, 1.0, 1e-12) << "a quarter turn about (1, 0) sends (2, 0) straight down";
    EXPECT_NEAR(turned[0].z, 9.0, 1e-12);
    EXPECT_NEAR(turned[1].x, 1.0, 1e-12) << "the pivot stays where it is";
    EXPECT_NEAR(turned[1].z, 10.0, 1e-12);
    const std::vector<PointXZ> own = keel.getKeelXZ(false);
    EXPECT_EQ(own[0].x, 2.0);
    EXPECT_EQ(own[0].z, 0.0);
}

TEST(Keel, ATransformWithZeroWeightMapsToTheOrigin)
{
    Keel keel;
    // An all-zero matrix leaves no homogeneous weight, and the expected result of the mapping is
    // the origin.
    keel.setBaseMatrix(math::Matrix4x4T<double>::zero());
    const std::vector<PointXZ> mapped = keel.applyTransform({ { 3.0, 4.0 }, { -1.0, 2.0 } });
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_EQ(mapped[0].x, 0.0);
    EXPECT_EQ(mapped[1].z, 0.0);
}

TEST(Keel, EmptyKeelHasNoSamples)
{
    EXPECT_TRUE(Keel().getKeelXZ(true).empty());
}

} // namespace
} // namespace velmora::optimization
