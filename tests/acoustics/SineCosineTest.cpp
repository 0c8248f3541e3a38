#include "acoustics/SineCosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint64_t bitsOf(double x)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The C library's sin and cos reached through pointers the compiler cannot see through, so that
// it cannot join them into one call itself (g++ would) and the comparison stays one of two routes.
double (*volatile separateSine)(double) = ::sin;
double (*volatile separateCosine)(double) = ::cos;

// The arrival rows are filled with sineCosine in place of std::sin and std::cos: the rows, and
// every sum made of them, must be the same whichever compiler built the server and whether or
// not it joined the calls itself.
TEST(SineCosineTest, GivesTheBitsOfSeparateSineAndCosine)
{
    std::vector<double> angles{ 0.0, -0.0, 4.9406564584124654e-324, -2.2250738585072014e-308, 1e-300, 0.5,
                                0.7853981633974483, 1.5707963267948966, 3.141592653589793, 6.283185307179586,
                                -6.283185307179586, 1e5, 1e22, -1e300, std::numeric_limits<double>::max() };
    std::mt19937_64 random(20261214);
    // Phases minus whole turns of the band delays (a few thousand radians at most), then wider.
    for (const double scale : { 4.0, 100.0, 1e4, 1e6, 1e9, 1e15, 1e300 })
    {
        std::uniform_real_distribution<double> draw(-scale, scale);
        for (int i = 0; i < 20000; ++i)
            angles.push_back(draw(random));
    }
    // Next to multiples of pi / 4, where the reductions switch between their cases.
    for (int q = -4000; q <= 4000; ++q)
    {
        const double at = 0.7853981633974483 * static_cast<double>(q);
        angles.push_back(std::nextafter(at, -1e308));
        angles.push_back(at);
        angles.push_back(std::nextafter(at, 1e308));
    }
    for (const double angle : angles)
    {
        double sine = 1.0, cosine = 1.0;
        velmora::acoustics::sineCosine(angle, sine, cosine);
        ASSERT_EQ(bitsOf(sine), bitsOf(separateSine(angle))) << "sine of " << angle;
        ASSERT_EQ(bitsOf(cosine), bitsOf(separateCosine(angle))) << "cosine of " << angle;
    }
}

TEST(SineCosineTest, GivesNotANumberForInfinityAndNotANumber)
{
    for (const double angle : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN() })
    {
        double sine = 0.0, cosine = 0.0;
        velmora::acoustics::sineCosine(angle, sine, cosine);
        EXPECT_TRUE(std::isnan(sine)) << angle;
        EXPECT_TRUE(std::isnan(cosine)) << angle;
        EXPECT_TRUE(std::isnan(separateSine(angle)));
        EXPECT_TRUE(std::isnan(separateCosine(angle)));
    }
}

} // namespace
