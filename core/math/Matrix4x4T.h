#pragma once

#include "core/math/Vector3T.h"

#include <array>
#include <cstddef>

namespace velmora::math {

// A 4x4 transform, row-major: element (row r, column c) is at index 4r + c. It acts on column
// vectors (p' = M p), so the translation of an affine transform is in elements 3, 7 and 11 and a
// product A B applies B first. The identity on construction.
template <typename T>
class Matrix4x4T
{
public:
    Matrix4x4T();
    explicit Matrix4x4T(const std::array<T, 16>& rowMajor) : elements(rowMajor) {}

    static Matrix4x4T zero();
    static Matrix4x4T translation(const Vector3T<T>& offset);

    T& operator[](std::size_t index) { return elements[index]; }
    const T& operator[](std::size_t index) const { return elements[index]; }
    T& operator()(std::size_t row, std::size_t column) { return elements[4 * row + column]; }
    const T& operator()(std::size_t row, std::size_t column) const { return elements[4 * row + column]; }
    const std::array<T, 16>& getElements() const { return elements; }

    // Transpose of the cofactor matrix: m adjugate(m) = determinant(m) I. No division.
    static Matrix4x4T adjugate(const Matrix4x4T& m);
    static T determinant(const Matrix4x4T& m);

    // adjugate times 1/determinant; the zero matrix when the determinant is exactly 0 (a nearly
    // singular matrix is still inverted).
    Matrix4x4T inverse() const;

    // Maps the point (x, y, z, 1) and divides by the fourth result; a fourth result of exactly 0
    // gives the origin.
    Vector3T<T> transformPoint(const Vector3T<T>& point) const;

    friend bool operator==(const Matrix4x4T& a, const Matrix4x4T& b) { return a.elements == b.elements; }
    friend bool operator!=(const Matrix4x4T& a, const Matrix4x4T& b) { return !(a == b); }

private:
    std::array<T, 16> elements;
};

// The product A B; element (i, j) sums A(i, k) B(k, j) in k order.
template <typename T>
Matrix4x4T<T> operator*(const Matrix4x4T<T>& a, const Matrix4x4T<T>& b);

extern template class Matrix4x4T<double>;
extern template Matrix4x4T<double> operator*(const Matrix4x4T<double>&, const Matrix4x4T<double>&);

using Mat4 = Matrix4x4T<double>;

} // namespace velmora::math
