/*
 * Checks the three-component vector's normalization, scalar division, cross and dot products, and
 * its componentwise comparison.
 */
#include "core/math/Vector3T.h"

#include <gtest/gtest.h>

using namespace velmora::math;
using V = Vector3T<double>;

TEST(Vector3T, NormalizedTreatsVeryShortVectorsAsZero)
{
    // Vectors shorter than a limit that lies between 1e-8 and 1e-7 normalize to zero instead of to
    // a unit vector.
    EXPECT_EQ(V(0, 0, 0), V(1e-8, 0, 0).normalized());
    EXPECT_EQ(V(1, 0, 0), V(1e-7, 0, 0).normalized());
    EXPECT_EQ(V(0, 0, 0), V(0, 0, 0).normalized());
    const V n = V(3, 0, -4).normalized();
    EXPECT_DOUBLE_EQ(0.6, n.x);
    EXPECT_DOUBLE_EQ(-0.8, n.z);
}

TEST(Vector3T, DivisionByZeroGivesZeroComponents)
{
    // Division by zero gives the zero vector, not infinities.
    EXPECT_EQ(V(0, 0, 0), V(1, -2, 3) / 0.0);
    EXPECT_EQ(V(0.5, -1, 0), V(1, -2, 0) / 2.0);
}

TEST(Vector3T, CrossFollowsTheRightHandRule)
{
    EXPECT_EQ(V(0, 0, 1), V(1, 0, 0).cross(V(0, 1, 0)));
    EXPECT_EQ(V(1, 0, 0), V(0, 1, 0).cross(V(0, 0, 1)));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3), and the dot product is 4 + 10 + 18 = 32.
    EXPECT_EQ(V(-3, 6, -3), V(1, 2, 3).cross(V(4, 5, 6)));
    EXPECT_DOUBLE_EQ(32.0, V(1, 2, 3).dot(V(4, 5, 6)));
}

TEST(Vector3T, AlmostEqualComparesEachComponent)
{
    EXPECT_TRUE(almostEqual(V(1, 2, 3), V(1 + 1e-16, 2, 3)));
    EXPECT_FALSE(almostEqual(V(1, 2, 3), V(1, 2, 3 + 1e-12)));
}
