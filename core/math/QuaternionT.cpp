/*
 * Converts between quaternions, 3x3 rotation matrices and roll, pitch and yaw angles.
 * fromRollPitchYaw and getRotation both finish with normalized, so they return unit quaternions
 * unless the raw result is nearly zero, in which case they return the zero quaternion.
 * toRollPitchYaw limits asin to its domain and uses guardedAtan2 for the degenerate cases.
 * Everything is instantiated for double only.
 */
#include "core/math/QuaternionT.h"

#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora::math {

namespace {

// The pitch returned once |d| reaches 1.
constexpr double halfPi = 1.5707963267948966;

// atan2 that gives 0 where both arguments are nearly zero (the gimbal-lock case).
double guardedAtan2(double y, double x)
{
    return (almostZero(y) && almostZero(x)) ? 0.0 : std::atan2(y, x);
}

} // namespace

template <typename T>
QuaternionT<T> QuaternionT<T>::normalized() const
{
    const T squared = w * w + x * x + y * y + z * z;
    // For (2, 0, 0, 0) the squared length is 4 and the factor is 0.5, giving (1, 0, 0, 0).
    const T factor = almostZero(squared) ? T(0) : T(1) / std::sqrt(squared);
    return { w * factor, x * factor, y * factor, z * factor };
}

template <typename T>
QuaternionT<T> QuaternionT<T>::fromRollPitchYaw(Angle roll, Angle pitch, Angle yaw)
{
    // Half angles; for three zero angles every cosine is 1 and every sine 0, so q is (1, 0, 0, 0).
    const T cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    const T cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const T cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const QuaternionT q(cr * cp * cy + sr * sp * sy,
                        sr * cp * cy - cr * sp * sy,
                        cr * sp * cy + sr * cp * sy,
                        cr * cp * sy - sr * sp * cy);
    return q.normalized();
}

template <typename T>
Matrix4x4T<T> QuaternionT<T>::toMatrix() const
{
    // Starting from the identity leaves row 3, column 3 and element 15 as identity, so the result
    // has no translation.
    Matrix4x4T<T> m;
    m(0, 0) = 1 - 2 * (y * y + z * z);
    m(0, 1) = 2 * (x * y - w * z);
    m(0, 2) = 2 * (x * z + w * y);
    m(1, 0) = 2 * (x * y + w * z);
    m(1, 1) = 1 - 2 * (x * x + z * z);
    m(1, 2) = 2 * (y * z - w * x);
    m(2, 0) = 2 * (x * z - w * y);
    m(2, 1) = 2 * (y * z + w * x);
    m(2, 2) = 1 - 2 * (x * x + y * y);
    return m;
}

// Picks the branch whose trace term t is largest, so the division by sqrt(t) stays well
// conditioned.
template <typename T>
QuaternionT<T> QuaternionT<T>::getRotation(const Matrix4x4T<T>& m)
{
    const T m00 = m(0, 0), m01 = m(0, 1), m02 = m(0, 2);
    const T m10 = m(1, 0), m11 = m(1, 1), m12 = m(1, 2);
    const T m20 = m(2, 0), m21 = m(2, 1), m22 = m(2, 2);

    T t;
    QuaternionT q;
    // For the identity, m22 is 1 and m00 is not below -m11, so t = 4 and q = (4, 0, 0, 0); root 2
    // gives a factor of 0.25 and the result (1, 0, 0, 0).
    if (m22 < 0) {
        if (m00 > m11) {
            t = 1 + m00 - m11 - m22;
            q = { m21 - m12, t, m01 + m10, m02 + m20 };
        } else {
            t = 1 - m00 + m11 - m22;
            q = { m02 - m20, m01 + m10, t, m12 + m21 };
        }
    } else {
        if (m00 < -m11) {
            t = 1 - m00 - m11 + m22;
            q = { m10 - m01, m02 + m20, m12 + m21, t };
        } else {
            t = 1 + m00 + m11 + m22;
            q = { t, m21 - m12, m02 - m20, m10 - m01 };
        }
    }
    // A matrix that is not a rotation can make t negative or zero; the factor then becomes 0 and
    // the result is the zero quaternion.
    const T root = t > 0 ? std::sqrt(t) : T(0);
    const T factor = root == T(0) ? T(0) : T(0.5) / root;
    q = { q.w * factor, q.x * factor, q.y * factor, q.z * factor };
    return q.normalized();
}

template <typename T>
void QuaternionT<T>::toRollPitchYaw(Angle& roll, Angle& pitch, Angle& yaw) const
{
    roll = guardedAtan2(2 * (w * x + z * y), 1 - 2 * (x * x + y * y));
    const T d = 2 * (w * y - x * z);
    // d is sin(pitch); rounding can push |d| to 1 or past it, where asin would return NaN, so the
    // sign of d alone decides between +pi/2 and -pi/2.
    pitch = std::fabs(d) < 1 ? std::asin(d) : std::copysign(halfPi, d);
    yaw = guardedAtan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
}

template class QuaternionT<double>;

} // namespace velmora::math
