#pragma once

#include "core/math/Angle.h"
#include "core/math/Matrix4x4T.h"

namespace velmora::math {

// A rotation (w, x, y, z) when of unit length. Rotations are right-handed on column vectors; the
// orientation (roll, pitch, yaw) is Rz(yaw) Ry(pitch) Rx(roll) about the fixed parent axes.
template <typename T>
class QuaternionT
{
public:
    constexpr QuaternionT() = default;
    constexpr QuaternionT(T wValue, T xValue, T yValue, T zValue) : w(wValue), x(xValue), y(yValue), z(zValue) {}

    static QuaternionT fromRollPitchYaw(Angle roll, Angle pitch, Angle yaw);

    // The rotation of the upper-left 3x3 part of m. Scale is not removed first, so a scaled
    // matrix yields a unit quaternion that differs from the rotation it was built from.
    static QuaternionT getRotation(const Matrix4x4T<T>& m);

    // The rotation as a 4x4 matrix without translation.
    Matrix4x4T<T> toMatrix() const;

    // At a pitch of +-90 degrees roll and yaw both come out 0: the turn about the vertical that
    // such an orientation still has is lost.
    void toRollPitchYaw(Angle& roll, Angle& pitch, Angle& yaw) const;

    // Unit length; the zero quaternion when the squared length is nearly zero.
    QuaternionT normalized() const;

    // Hamilton product: the rotation of a b is that of a applied after that of b.
    friend QuaternionT operator*(const QuaternionT& a, const QuaternionT& b)
    {
        return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                 a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
    }

    T w{};
    T x{};
    T y{};
    T z{};
};

extern template class QuaternionT<double>;

} // namespace velmora::math
