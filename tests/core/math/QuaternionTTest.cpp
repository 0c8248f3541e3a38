/*
 * Checks the quaternion's conversion to and from roll, pitch and yaw, to a rotation matrix and
 * back, normalization and products. The reference matrices come from hand-written elementary
 * rotations, so the conventions are fixed without going through the quaternion code: yaw about z,
 * pitch about y, roll about x, with roll applied first. Because q and -q give the same rotation,
 * recovered quaternions are compared up to sign. Angles are in radians.
 */
#include "core/math/QuaternionT.h"

#include "TransformExpect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora::math;
using Q = QuaternionT<double>;
using V = Vector3T<double>;

namespace {

// Elementary rotations written out, independent of the quaternion code.
Mat4 rotX(double a)
{
    // Rotation by a about the x axis: the y and z rows mix while x stays fixed.
    Mat4 m;
    m(1, 1) = std::cos(a); m(1, 2) = -std::sin(a);
    m(2, 1) = std::sin(a); m(2, 2) = std::cos(a);
    return m;
}
Mat4 rotY(double a)
{
    Mat4 m;
    m(0, 0) = std::cos(a); m(0, 2) = std::sin(a);
    m(2, 0) = -std::sin(a); m(2, 2) = std::cos(a);
    return m;
}
Mat4 rotZ(double a)
{
    Mat4 m;
    m(0, 0) = std::cos(a); m(0, 1) = -std::sin(a);
    m(1, 0) = std::sin(a); m(1, 1) = std::cos(a);
    return m;
}

// q and -q describe the same rotation, so a match of either sign counts, component by component
// under the tolerance rule.
bool sameRotation(const Q& a, const Q& b)
{
    const bool same = almostEqual(a.w, b.w) && almostEqual(a.x, b.x) && almostEqual(a.y, b.y) && almostEqual(a.z, b.z);
    const bool negated = almostEqual(a.w, -b.w) && almostEqual(a.x, -b.x) && almostEqual(a.y, -b.y) && almostEqual(a.z, -b.z);
    return same || negated;
}

struct Angles { double roll, pitch, yaw; };

} // namespace

TEST(QuaternionT, RotationConventions)
{
    const auto turn = [](double roll, double pitch, double yaw, const V& p) {
        return Q::fromRollPitchYaw(roll, pitch, yaw).toMatrix().transformPoint(p);
    };
    // Each positive angle turns by the right-hand rule about its own axis.
    EXPECT_TRUE(pointsAgree(V(0, 1, 0), turn(0, 0, 90 * degree, V(1, 0, 0)))) << "yaw +90 turns +x into +y";
    EXPECT_TRUE(pointsAgree(V(0, 0, -1), turn(0, 90 * degree, 0, V(1, 0, 0)))) << "pitch +90 turns +x into -z";
    EXPECT_TRUE(pointsAgree(V(0, 0, 1), turn(90 * degree, 0, 0, V(0, 1, 0)))) << "roll +90 turns +y into +z";
}

TEST(QuaternionT, MatrixIsYawAfterPitchAfterRoll)
{
    const Angles cases[] = { { 0.1, 0.2, 0.3 }, { -2.0, 1.0, 2.5 }, { 3.0, -1.4, -0.2 } };
    // Rz(yaw) Ry(pitch) Rx(roll): a point is rolled first and yawed last.
    for (const auto& a : cases)
        EXPECT_TRUE(matricesAgree(rotZ(a.yaw) * rotY(a.pitch) * rotX(a.roll),
                                  Q::fromRollPitchYaw(a.roll, a.pitch, a.yaw).toMatrix()))
            << a.roll << ", " << a.pitch << ", " << a.yaw;
}

TEST(QuaternionT, RollPitchYawRoundTrip)
{
    // Pitches stay inside (-pi/2, pi/2) and roll and yaw inside (-pi, pi], where the decomposition
    // is unique, so the angles must come back unchanged.
    const Angles cases[] = { { 0.1, 0.2, 0.3 }, { -3.0, 1.5, 3.1 }, { 2.0, -1.2, -2.9 }, { 0, 0, 0 } };
    for (const auto& a : cases) {
        Angle roll, pitch, yaw;
        Q::fromRollPitchYaw(a.roll, a.pitch, a.yaw).toRollPitchYaw(roll, pitch, yaw);
        EXPECT_NEAR(a.roll, roll, 1e-12);
        EXPECT_NEAR(a.pitch, pitch, 1e-12);
        EXPECT_NEAR(a.yaw, yaw, 1e-12);
    }
}

TEST(QuaternionT, PitchOfNinetyDegreesLosesRollAndYaw)
{
    // The outputs start at 9 so the test can tell they were written. At pitch pi/2 roll and yaw
    // cannot be separated, and both must come back as exactly 0.
    Angle roll = 9, pitch = 9, yaw = 9;
    Q::fromRollPitchYaw(0.3, pi / 2, 0.5).toRollPitchYaw(roll, pitch, yaw);
    EXPECT_EQ(0.0, double(roll));
    EXPECT_NEAR(pi / 2, pitch, 1e-7);
    EXPECT_EQ(0.0, double(yaw));
}

TEST(QuaternionT, GetRotationRecoversTheQuaternionInAllFourBranches)
{
    struct Case { const char* branch; Angles angles; };
    const Case cases[] = {
        { "m22 < 0, m00 > m11", { 170 * degree, 0, 0 } },
        { "m22 < 0, m00 <= m11", { 0, 170 * degree, 0 } },
        { "m22 >= 0, m00 < -m11", { 0, 0, 170 * degree } },
        { "m22 >= 0, m00 >= -m11", { 0.1, 0.2, 0.3 } },
    };
    for (const auto& c : cases) {
        const Q q = Q::fromRollPitchYaw(c.angles.roll, c.angles.pitch, c.angles.yaw);
        const Mat4 m = q.toMatrix();
        // The branch is chosen first by the sign of m(2,2). The label's prefix states which side
        // each case must hit, so a case that drifts into another branch fails instead of passing
        // unnoticed.
        const bool firstBranch = m(2, 2) < 0;
        EXPECT_EQ(std::string(c.branch).find("m22 < 0") == 0, firstBranch) << c.branch;
        EXPECT_TRUE(sameRotation(q, Q::getRotation(m))) << c.branch;
    }
}

TEST(QuaternionT, ZeroQuaternionIsTheIdentityRotation)
{
    // The zero quaternion maps to the identity matrix. Normalizing a quaternion of length 1e-9
    // gives zero, not a unit quaternion, and that also maps to the identity.
    EXPECT_EQ(Mat4(), Q(0, 0, 0, 0).toMatrix());
    const Q tiny = Q(1e-9, 0, 0, 0).normalized();
    EXPECT_EQ(0.0, tiny.w);
    EXPECT_EQ(Mat4(), tiny.toMatrix());
}

TEST(QuaternionT, ProductComposesRotations)
{
    const Q a = Q::fromRollPitchYaw(0.4, -0.3, 1.2);
    const Q b = Q::fromRollPitchYaw(-1.0, 0.8, 0.1);
    // Products of rounded elements: compared absolutely, not by the relative tolerance rule.
    const Mat4 expected = a.toMatrix() * b.toMatrix();
    const Mat4 actual = (a * b).toMatrix();
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-14) << "element " << i;
}
