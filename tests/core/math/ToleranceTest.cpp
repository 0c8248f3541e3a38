/*
 * Fixes the behaviour of almostEqual and almostZero on doubles. Two values agree when both lie
 * below an absolute limit of 25 machine epsilons, about 5.55e-15, or when their difference is
 * within 25 epsilons relative to their size. An infinity agrees only with the identical infinity.
 * Each case is checked in both argument orders, so the rule must be symmetric.
 */
#include "core/math/Tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora::math;

namespace {

struct AgreementCase
{
    double a;
    double b;
    bool agree;
};

// At 1e6 the relative limit is about 5.55e-9, so a difference of 1e-9 passes and 1e-8 fails.
const AgreementCase agreementCases[] = {
    { 1.0, 1.0, true },
    { 1.0, 1.0 + std::ldexp(1.0, -52), true },      // one epsilon apart
    { 1.0, 1.0 + 25 * std::ldexp(1.0, -52), true }, // at the relative limit
    { 1.0, 1.0 + 1e-12, false },
    { 1e-15, 4e-15, true },                         // both below the absolute limit
    { 0.0, 5.5e-15, true },
    { 0.0, 5.6e-15, false },
    { -3e-15, 3e-15, true },
    { 1e6, 1e6 + 1e-9, true },
    { 1e6, 1e6 + 1e-8, false },
    { -1.0, 1.0, false },
    // An infinity agrees with itself only, though |a - b| <= limit * inf would hold.
    { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true },
    { std::numeric_limits<double>::infinity(), 0.0, false },
    { std::numeric_limits<double>::infinity(), 1e300, false },
    { -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false },
};

} // namespace

TEST(Tolerance, AlmostEqualFollowsTheRelativeAndAbsoluteLimits)
{
    for (const auto& c : agreementCases) {
        EXPECT_EQ(c.agree, almostEqual(c.a, c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(c.agree, almostEqual(c.b, c.a)) << c.b << " vs " << c.a;
    }
}

TEST(Tolerance, AlmostZeroBelowLimitAndForNaN)
{
    EXPECT_TRUE(almostZero(0.0));
    EXPECT_TRUE(almostZero(-5.5e-15));
    // This is exactly 25 times 2^-52, so the absolute limit excludes its own value, and a NaN
    // counts as zero.
    EXPECT_FALSE(almostZero(5.551115123125783e-15));
    EXPECT_FALSE(almostZero(1e-14));
    EXPECT_TRUE(almostZero(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(almostZero(std::numeric_limits<double>::infinity()));
}
