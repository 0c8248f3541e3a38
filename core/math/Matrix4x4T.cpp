/*
 * Implements the row-major 4x4 matrix: identity construction, the zero and translation factories,
 * the adjugate from which both determinant and inverse are derived, point mapping with a divide by
 * the fourth coordinate, and the matrix product. inverse repeats the first-row expansion of
 * determinant inline, so the adjugate it already holds is reused rather than built a second time.
 * The templates are instantiated here for double only, which is what the header's extern
 * declarations rely on.
 */
#include "core/math/Matrix4x4T.h"

namespace velmora::math {

template <typename T>
Matrix4x4T<T>::Matrix4x4T()
    : elements{ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }
{
}

template <typename T>
Matrix4x4T<T> Matrix4x4T<T>::zero()
{
    // A value-initialised array is all zeros, and the array constructor skips the identity set by
    // the default constructor.
    return Matrix4x4T(std::array<T, 16>{});
}

template <typename T>
Matrix4x4T<T> Matrix4x4T<T>::translation(const Vector3T<T>& offset)
{
    // Starts from the identity and fills the last column of rows 0 to 2; for an offset of (2, 3,
    // 4) the point (1, 1, 1) maps to (3, 4, 5).
    Matrix4x4T m;
    m[3] = offset.x;
    m[7] = offset.y;
    m[11] = offset.z;
    return m;
}

// Closed form from the 2x2 minors of the upper two rows (s) and of the lower two rows (c),
// without pivoting: placements rebuild their inverse on every change.
template <typename T>
Matrix4x4T<T> Matrix4x4T<T>::adjugate(const Matrix4x4T& m)
{
    const auto& a = m.elements;
    // Each s is the 2x2 minor of rows 0 and 1 over one pair of columns (s0 uses columns 0 and 1,
    // s5 columns 2 and 3); each c does the same for rows 2 and 3. Every 3x3 cofactor below
    // combines one row's entries with three of these minors.
    const T s0 = a[0] * a[5] - a[4] * a[1];
    const T s1 = a[0] * a[6] - a[4] * a[2];
    const T s2 = a[0] * a[7] - a[4] * a[3];
    const T s3 = a[1] * a[6] - a[5] * a[2];
    const T s4 = a[1] * a[7] - a[5] * a[3];
    const T s5 = a[2] * a[7] - a[6] * a[3];
    const T c5 = a[10] * a[15] - a[14] * a[11];
    const T c4 = a[9] * a[15] - a[13] * a[11];
    const T c3 = a[9] * a[14] - a[13] * a[10];
    const T c2 = a[8] * a[15] - a[12] * a[11];
    const T c1 = a[8] * a[14] - a[12] * a[10];
    const T c0 = a[8] * a[13] - a[12] * a[9];

    return Matrix4x4T(std::array<T, 16>{
        a[5] * c5 - a[6] * c4 + a[7] * c3,
        -a[1] * c5 + a[2] * c4 - a[3] * c3,
        a[13] * s5 - a[14] * s4 + a[15] * s3,
        -a[9] * s5 + a[10] * s4 - a[11] * s3,

        -a[4] * c5 + a[6] * c2 - a[7] * c1,
        a[0] * c5 - a[2] * c2 + a[3] * c1,
        -a[12] * s5 + a[14] * s2 - a[15] * s1,
        a[8] * s5 - a[10] * s2 + a[11] * s1,

        a[4] * c4 - a[5] * c2 + a[7] * c0,
        -a[0] * c4 + a[1] * c2 - a[3] * c0,
        a[12] * s4 - a[13] * s2 + a[15] * s0,
        -a[8] * s4 + a[9] * s2 - a[11] * s0,

        -a[4] * c3 + a[5] * c1 - a[6] * c0,
        a[0] * c3 - a[1] * c1 + a[2] * c0,
        -a[12] * s3 + a[13] * s1 - a[14] * s0,
        a[8] * s3 - a[9] * s1 + a[10] * s0 });
}

// Cofactor expansion along the first row: the first row of m times the first column of the
// adjugate.
template <typename T>
T Matrix4x4T<T>::determinant(const Matrix4x4T& m)
{
    const Matrix4x4T adj = adjugate(m);
    return m[0] * adj[0] + m[1] * adj[4] + m[2] * adj[8] + m[3] * adj[12];
}

template <typename T>
Matrix4x4T<T> Matrix4x4T<T>::inverse() const
{
    const Matrix4x4T adj = adjugate(*this);
    // For the identity every minor is 1 or 0, adj[0] is 1 and det comes out 1, so the result
    // equals adj.
    const T det = elements[0] * adj[0] + elements[1] * adj[4] + elements[2] * adj[8] + elements[3] * adj[12];
    // Only an exact zero gives the zero matrix; a determinant of 1e-300 still yields huge entries.
    if (det == T(0))
        return zero();
    const T factor = T(1) / det;
    Matrix4x4T result = adj;
    for (auto& e : result.elements)
        e *= factor;
    return result;
}

template <typename T>
Vector3T<T> Matrix4x4T<T>::transformPoint(const Vector3T<T>& p) const
{
    const auto& a = elements;
    const Vector3T<T> mapped(a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3],
                             a[4] * p.x + a[5] * p.y + a[6] * p.z + a[7],
                             a[8] * p.x + a[9] * p.y + a[10] * p.z + a[11]);
    const T w = a[12] * p.x + a[13] * p.y + a[14] * p.z + a[15];
    // For an affine matrix w is 1 and the division leaves mapped as it is.
    return mapped / w;
}

template <typename T>
Matrix4x4T<T> operator*(const Matrix4x4T<T>& a, const Matrix4x4T<T>& b)
{
    Matrix4x4T<T> product = Matrix4x4T<T>::zero();
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            T sum = 0;
            for (std::size_t k = 0; k < 4; ++k)
                sum += a(i, k) * b(k, j);
            product(i, j) = sum;
        }
    return product;
}

// These explicit instantiations give the extern declarations in the header their one definition.
template class Matrix4x4T<double>;
template Matrix4x4T<double> operator*(const Matrix4x4T<double>&, const Matrix4x4T<double>&);

} // namespace velmora::math
