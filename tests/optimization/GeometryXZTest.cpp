/*
 * Checks small planar helpers. angleXZ gives direction bearings, lerp interpolates, and
 * cabinetsToSamples rounds a cabinet count to samples. RayXZ normalises its direction, copies, and
 * rejects assignment to itself.
 */
#include "optimization/AngleXZ.h"
#include "optimization/Interpolation.h"
#include "optimization/KeelSamplesPerCabinet.h"
#include "optimization/RayXZ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora::optimization {
namespace {

constexpr double pi = 3.141592653589793;

TEST(AngleXZ, BearingsOfTheAxesAndTheDiagonals)
{
    struct Case
    {
        PointXZ d;
        double bearing;
    };
    // The expected bearings are not confined to (-pi, pi]. (-1, 1) is expected at -5 pi / 4, the
    // zero vector at pi / 2, and a near-zero x with negative z at -pi / 2.
    const Case cases[] = {
        { { 0, -1 }, -pi / 2 },  { { 0, 1 }, pi / 2 },        { { 1, 0 }, 0.0 },        { { -1, 0 }, pi },
        { { -1, 1 }, -5 * pi / 4 }, { { 1, 1 }, pi / 4 },     { { 1, -1 }, -pi / 4 },   { { -1, -1 }, -3 * pi / 4 },
        { { 1e-16, -2 }, -pi / 2 }, { { 0, 0 }, pi / 2 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(angleXZ(c.d), c.bearing) << "(" << c.d.x << ", " << c.d.z << ")";
    EXPECT_TRUE(std::isnan(angleXZ({ std::nan(""), 1.0 }))) << "a NaN vector has no bearing";
}

TEST(Lerp, ExactAtBothEndsAndMonotonic)
{
    struct Case
    {
        double a, b, t, expected;
    };
    // Includes t outside [0, 1], which extrapolates (4 to 1 at t = 2 gives -2), and equal ends,
    // which return that value.
    const Case cases[] = {
        { 0, 1, 0.25, 0.25 }, { -1, 3, 0.5, 1.0 }, { 1, 4, 1.0, 4.0 }, { 1, 4, 0.0, 1.0 }, { 4, 1, 2.0, -2.0 },
        { 0.1, 0.7, 1.0, 0.7 }, { 2, 2, 0.3, 2.0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(lerp(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
    // Over 1000 steps from 0.1 to 0.7 each value must be no smaller than the one before.
    double previous = lerp(0.1, 0.7, 0.0);
    for (int i = 1; i <= 1000; ++i)
    {
        const double now = lerp(0.1, 0.7, i / 1000.0);
        ASSERT_GE(now, previous) << "t = " << i / 1000.0;
        previous = now;
    }
}

TEST(KeelSamples, CabinetsRoundHalvesAwayFromZero)
{
    // Samples are cabinets times 30. 0.55 gives 16.5, rounded away from zero to 17, and -0.55
    // gives -17.
    EXPECT_EQ(cabinetsToSamples(0.5), 15);
    EXPECT_EQ(cabinetsToSamples(0.55), 17);
    EXPECT_EQ(cabinetsToSamples(-0.55), -17);
    EXPECT_EQ(cabinetsToSamples(std::nan("")), 0);
    // Huge or infinite input is held at plus or minus 2^60, and NaN gives 0.
    EXPECT_EQ(cabinetsToSamples(1e300), int64_t{ 1 } << 60) << "held at the bound, no undefined conversion";
    EXPECT_EQ(cabinetsToSamples(-std::numeric_limits<double>::infinity()), -(int64_t{ 1 } << 60));
}

TEST(RayXZ, DirectionIsNormalisedOrZero)
{
    // The direction (3, -4) has length 5, so it is normalised to (0.6, -0.8).
    const RayXZ ray({ 1, 2 }, { 3, -4 });
    EXPECT_DOUBLE_EQ(ray.getDirection().x, 0.6);
    EXPECT_DOUBLE_EQ(ray.getDirection().z, -0.8);
    EXPECT_DOUBLE_EQ(ray.getOrigin().z, 2.0);
    const RayXZ none({ 0, 0 }, { 0, 0 });
    EXPECT_EQ(none.getDirection().x, 0.0);
    EXPECT_EQ(none.getDirection().z, 0.0);
    const RayXZ copy(ray);
    EXPECT_DOUBLE_EQ(copy.getDirection().x, 0.6);

    RayXZ self({ 0, 0 }, { 1, 0 });
    const RayXZ& same = self;
    // Assigning a ray to itself through a reference is expected to throw std::invalid_argument.
    EXPECT_THROW(self = same, std::invalid_argument);
}

} // namespace
} // namespace velmora::optimization
