#pragma once

#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora::math {

// A point or a direction. Division and normalisation are guarded: a zero divisor or a vector that
// counts as zero gives zero components, never an infinity or a NaN.
template <typename T>
struct Vector3T
{
    T x{};
    T y{};
    T z{};

    constexpr Vector3T() = default;
    constexpr Vector3T(T xValue, T yValue, T zValue) : x(xValue), y(yValue), z(zValue) {}

    Vector3T& operator+=(const Vector3T& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3T& operator-=(const Vector3T& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3T& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    Vector3T& operator/=(T s) { return *this = *this / s; }

    friend Vector3T operator+(Vector3T a, const Vector3T& b) { return a += b; }
    friend Vector3T operator-(Vector3T a, const Vector3T& b) { return a -= b; }
    friend Vector3T operator-(const Vector3T& a) { return { -a.x, -a.y, -a.z }; }
    friend Vector3T operator*(Vector3T a, T s) { return a *= s; }
    friend Vector3T operator*(T s, Vector3T a) { return a *= s; }

    // Each component 0 when it is 0 or when s is exactly 0.
    friend Vector3T operator/(const Vector3T& a, T s)
    {
        const auto divide = [s](T c) { return (c == T(0) || s == T(0)) ? T(0) : c / s; };
        return { divide(a.x), divide(a.y), divide(a.z) };
    }

    // Exact comparison; almostEqual below is the toleranced one.
    friend bool operator==(const Vector3T& a, const Vector3T& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Vector3T& a, const Vector3T& b) { return !(a == b); }

    T dot(const Vector3T& o) const { return x * o.x + y * o.y + z * o.z; }

    Vector3T cross(const Vector3T& o) const
    {
        return { y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x };
    }

    T lengthSquared() const { return dot(*this); }

    // 0 when the squared length is nearly zero, so every vector shorter than about 7.45e-8 has
    // length 0.
    T length() const
    {
        const T squared = lengthSquared();
        return almostZero(squared) ? T(0) : std::sqrt(squared);
    }

    // Unit vector; (0, 0, 0) for a vector that counts as zero.
    Vector3T normalized() const { return *this / length(); }
};

// Toleranced comparison, component by component.
template <typename T>
bool almostEqual(const Vector3T<T>& a, const Vector3T<T>& b)
{
    return almostEqual(a.x, b.x) && almostEqual(a.y, b.y) && almostEqual(a.z, b.z);
}

} // namespace velmora::math
