/*
 * Checks the 4x4 matrix type on identity construction, inversion, determinant and adjugate,
 * product order and point transformation. Elements are reached by a flat index and by (row,
 * column). The tests put translation at indices 3, 7 and 11, so storage is row-major with the
 * offset in the last column. Inversion must return the zero matrix for an exactly singular input
 * and must invert every other input, however small its determinant. The rigid helper builds its
 * rotations with the quaternion code, so a failure here can come from either type.
 */
#include "core/math/Matrix4x4T.h"
#include "core/math/QuaternionT.h"

#include "TransformExpect.h"

#include <gtest/gtest.h>

using namespace velmora::math;
using V = Vector3T<double>;

namespace {

// Rotation from roll, pitch and yaw, with the offset written into the last column, so the result
// maps p to R p + offset.
Mat4 rigid(double roll, double pitch, double yaw, const V& offset)
{
    Mat4 m = QuaternionT<double>::fromRollPitchYaw(roll, pitch, yaw).toMatrix();
    m[3] = offset.x;
    m[7] = offset.y;
    m[11] = offset.z;
    return m;
}

// A fixed integer matrix with no special structure, used to check the adjugate identity on a
// nonsingular input.
const Mat4 general(std::array<double, 16>{ 2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 2, 0, 3, 1 });

} // namespace

TEST(Matrix4x4T, ConstructsAsIdentity)
{
    const Mat4 m;
    // Only indices 0, 5, 10 and 15 are divisible by 5, and they form the diagonal.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0 : 0.0, m[i]) << "element " << i;
}

TEST(Matrix4x4T, InverseOfIdentityIsIdentity)
{
    // Exact equality: inverting the identity must introduce no rounding.
    EXPECT_EQ(Mat4(), Mat4().inverse());
}

TEST(Matrix4x4T, InverseOfSingularMatrixIsZero)
{
    Mat4 zeroRow;
    // Clearing row 2 makes the determinant exactly 0 while the rest of the matrix stays identity.
    zeroRow(2, 0) = zeroRow(2, 1) = zeroRow(2, 2) = zeroRow(2, 3) = 0;
    EXPECT_EQ(0.0, Mat4::determinant(zeroRow));
    EXPECT_EQ(Mat4::zero(), zeroRow.inverse());

    // Two equal rows: singular without any zero element.
    const Mat4 equalRows(std::array<double, 16>{ 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 9, 2, 7, 1, 8 });
    EXPECT_EQ(Mat4::zero(), equalRows.inverse());
}

TEST(Matrix4x4T, NearlySingularMatrixIsStillInverted)
{
    Mat4 tiny;
    // No singularity threshold is applied: a determinant of 1e-20 still gives its reciprocal,
    // 1e20, in element 0.
    tiny[0] = 1e-20;
    const Mat4 inv = tiny.inverse();
    EXPECT_DOUBLE_EQ(1e20, inv[0]);
}

TEST(Matrix4x4T, AdjugateTimesMatrixIsDeterminantTimesIdentity)
{
    const double det = Mat4::determinant(general);
    EXPECT_DOUBLE_EQ(-69.0, det); // expansion along the first row, in integers
    Mat4 scaledIdentity = Mat4::zero();
    scaledIdentity[0] = scaledIdentity[5] = scaledIdentity[10] = scaledIdentity[15] = det;
    EXPECT_TRUE(matricesAgree(scaledIdentity, general * Mat4::adjugate(general)));
    EXPECT_TRUE(matricesAgree(scaledIdentity, Mat4::adjugate(general) * general));
}

TEST(Matrix4x4T, RigidTransformTimesInverseIsIdentity)
{
    const Mat4 cases[] = {
        rigid(0.1, 0.2, 0.3, V(1, 2, 3)),
        rigid(-2.5, 1.2, 3.0, V(-7.5, 0.25, 12)),
        rigid(0, 1.5707963267948966, 0, V(0, 0, 10)),
        rigid(3.1, -0.7, -1.9, V(0.001, -4, 2)),
    };
    for (const auto& m : cases) {
        // Both products must give the identity within the tolerance rule.
        EXPECT_TRUE(matricesAgree(Mat4(), m * m.inverse()));
        EXPECT_TRUE(matricesAgree(Mat4(), m.inverse() * m));
    }
}

TEST(Matrix4x4T, ProductAppliesTheRightFactorFirst)
{
    const Mat4 move = Mat4::translation(V(1, 0, 0));
    const Mat4 turn = rigid(0, 0, 1.5707963267948966, V());
    // turn first, then move: (1, 0, 0) -> (0, 1, 0) -> (1, 1, 0)
    EXPECT_TRUE(pointsAgree(V(1, 1, 0), (move * turn).transformPoint(V(1, 0, 0))));
    // move first, then turn: (1, 0, 0) -> (2, 0, 0) -> (0, 2, 0)
    EXPECT_TRUE(pointsAgree(V(0, 2, 0), (turn * move).transformPoint(V(1, 0, 0))));
}

TEST(Matrix4x4T, TransformPointDividesByTheFourthCoordinate)
{
    Mat4 m = Mat4::translation(V(2, 4, 6));
    // Point (1, 0, 0) becomes (3, 4, 6) with a fourth coordinate of 2, so the result is (1.5, 2,
    // 3).
    m[15] = 2;
    EXPECT_EQ(V(1.5, 2, 3), m.transformPoint(V(1, 0, 0)));
    // A zero fourth coordinate gives the zero vector instead of infinities.
    m[15] = 0;
    EXPECT_EQ(V(0, 0, 0), m.transformPoint(V(1, 0, 0)));
}
