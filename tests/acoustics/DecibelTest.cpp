/*
 * Checks Decibel's in-place array conversions between decibels, magnitude and power, each taking a
 * pointer and a count, and some taking a reference level. Every conversion returns false and
 * writes nothing when given a null array or a zero count.
 */
#include "acoustics/Decibel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velmora::acoustics::Decibel;

namespace {

// Runs one conversion on a single value, expects it to succeed and returns the converted value.
double convert(bool (*f)(double*, unsigned long, double), double v, double reference)
{
    EXPECT_TRUE(f(&v, 1, reference));
    return v;
}

} // namespace

TEST(Decibel, DbToLinear_UsesExpWithTheStoredFactor)
{
    // Pins the factors ln(10)/20 and ln(10)/10 used as exp(dB × factor), which is why 20 dB gives
    // 10.000000000000002 rather than exactly 10.
    EXPECT_EQ(std::log(10.0) / 20.0, 0.11512925464970229);
    EXPECT_EQ(std::log(10.0) / 10.0, 0.23025850929940458);
    EXPECT_EQ(convert(Decibel::DecibelToMagnitude, 20.0, 1.0), 10.000000000000002);
    EXPECT_EQ(convert(Decibel::DecibelToPower, 10.0, 1.0), 10.000000000000002);
    // At 0 dB the magnitude equals the reference itself.
    EXPECT_EQ(convert(Decibel::DecibelToMagnitude, 0.0, 0.7746), 0.7746);
    EXPECT_EQ(convert(Decibel::DecibelToMagnitude, -std::numeric_limits<double>::infinity(), 1.0),
              0.0);
}

TEST(Decibel, PowerConversions_SquareOnlyAmplitudeReferences)
{
    // With references 2e-5 and 0.7746, the power at 0 dB is the squared reference, while reference
    // 2.0 comes back unsquared.
    EXPECT_EQ(convert(Decibel::DecibelToPower, 0.0, 2e-5), 4.0000000000000007e-10);
    EXPECT_EQ(convert(Decibel::DecibelToPower, 0.0, 0.7746), 0.7746 * 0.7746);
    EXPECT_EQ(convert(Decibel::DecibelToPower, 0.0, 2.0), 2.0);
    EXPECT_EQ(convert(Decibel::PowerToDecibel, 2e-5 * 2e-5, 2e-5), 0.0);
    // A zero reference gives 0 dB instead of a division by zero, and a negative power is taken by
    // its absolute value: |-100| gives 20 dB.
    EXPECT_EQ(convert(Decibel::PowerToDecibel, 1.0, 0.0), 0.0);
    EXPECT_EQ(convert(Decibel::PowerToDecibel, -100.0, 1.0), 20.0);
}

TEST(Decibel, MagnitudeToDecibel_AbsoluteValueAndNoReference)
{
    EXPECT_EQ(convert(Decibel::MagnitudeToDecibel, 0.0, 1.0),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(convert(Decibel::MagnitudeToDecibel, -10.0, 1.0), 20.0);
    // The reference has no effect here: -10 gives 20 dB with either reference.
    EXPECT_EQ(convert(Decibel::MagnitudeToDecibel, -10.0, 2e-5), 20.0);
}

TEST(Decibel, PowerToMagnitude_NonPositiveAndNaNGiveZero)
{
    // Negative, zero and NaN powers all become magnitude 0.
    double v[] = {4.0, -4.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_TRUE(Decibel::PowerToMagnitude(v, 4));
    EXPECT_EQ(v[0], 2.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 0.0);
    double m[] = {-3.0};
    EXPECT_TRUE(Decibel::MagnitudeToPower(m, 1));
    EXPECT_EQ(m[0], 9.0);
}

TEST(Decibel, NullArrayOrZeroCount_ReturnsFalseAndChangesNothing)
{
    double v = 6.0;
    EXPECT_FALSE(Decibel::DecibelToMagnitude(&v, 0, 1.0));
    EXPECT_FALSE(Decibel::DecibelToPower(nullptr, 1, 1.0));
    EXPECT_FALSE(Decibel::PowerToDecibel(&v, 0, 1.0));
    EXPECT_FALSE(Decibel::MagnitudeToDecibel(nullptr, 3, 1.0));
    EXPECT_FALSE(Decibel::MagnitudeToPower(&v, 0));
    EXPECT_FALSE(Decibel::PowerToMagnitude(nullptr, 1));
    EXPECT_EQ(v, 6.0);
}
