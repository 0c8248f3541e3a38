/*
 * Geometry test helpers: angle constants in radians, plus gtest predicate helpers that compare
 * matrices and points with almostEqual. On a mismatch they build a failure message that names the
 * differing element and prints both values at full double precision.
 */
#pragma once

#include "core/math/Matrix4x4T.h"
#include "core/math/Tolerance.h"
#include "core/math/Vector3T.h"

#include <gtest/gtest.h>

#include <sstream>

// Angles in radians.
inline constexpr double pi = 3.141592653589793;
// Multiplying degrees by this gives radians, e.g. 90 * degree equals pi / 2.
inline constexpr double degree = pi / 180;

// Comparisons under the system's tolerance rule that name the element that differs.
inline ::testing::AssertionResult matricesAgree(const velmora::math::Mat4& expected, const velmora::math::Mat4& actual)
{
    // Walks the 16 elements in index order and stops at the first mismatch; index i is row i / 4
    // and column i % 4, so element 6 is row 1, column 2.
    for (std::size_t i = 0; i < 16; ++i)
        if (!velmora::math::almostEqual(expected[i], actual[i])) {
            std::ostringstream text;
            // Seventeen significant digits are enough for two doubles that differ only in their
            // last bits to print differently.
            text.precision(17);
            text << "element " << i << " (row " << i / 4 << ", column " << i % 4 << "): expected "
                 << expected[i] << ", got " << actual[i];
            return ::testing::AssertionFailure() << text.str();
        }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pointsAgree(const velmora::math::Vector3T<double>& expected,
                                              const velmora::math::Vector3T<double>& actual)
{
    if (velmora::math::almostEqual(expected, actual))
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    text.precision(17);
    text << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got (" << actual.x
         << ", " << actual.y << ", " << actual.z << ")";
    return ::testing::AssertionFailure() << text.str();
}
