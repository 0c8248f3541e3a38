/*
 * Checks Complex, a pair of arrays whose meaning depends on form: real and imaginary parts
 * (Rectangular), magnitude and phase (Polar), or power and phase (Normal). The constructor pads
 * the shorter array with zeros, and convert changes form in place. math with Divide brings the
 * divisor into the dividend's form and divides point by point. The array-level converters and
 * divRectangular report failure through their return value, and a bad form or unequal lengths
 * leave a spectrum unchanged.
 */
#include "acoustics/Complex.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::MemoryBlock;
using velmora::acoustics::Complex;
using Block = MemoryBlock<double>;

namespace {

// Copies both vectors into blocks, so a test can write a spectrum as two brace lists.
Complex spectrum(Complex::Form form, std::vector<double> first, std::vector<double> second)
{
    return Complex(form, Block(first), Block(second));
}

} // namespace

TEST(Complex, CountConstructor_FillsEveryPoint)
{
    const Complex c(Complex::Polar, 3, 2.0, 0.5);
    EXPECT_EQ(c.form, Complex::Polar);
    EXPECT_EQ(values(c.first), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(values(c.second), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_TRUE(Complex().first.empty());
}

TEST(Complex, TwoArrayConstructor_MakesLengthsAgree)
{
    Block first(std::vector<double>{1, 2, 3});
    // The rvalue block is moved from and left empty, and the one-element second array is padded
    // with zeros to length 3.
    const Complex moved(Complex::Rectangular, std::move(first), Block(std::vector<double>{4}));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(values(moved.first), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(moved.second), (std::vector<double>{0, 0, 0}));

    // An empty first array is padded the same way, to the second array's two points.
    const Complex c = spectrum(Complex::Rectangular, {}, {5, 6});
    EXPECT_EQ(values(c.first), (std::vector<double>{0, 0}));
    EXPECT_EQ(values(c.second), (std::vector<double>{5, 6}));
}

TEST(Complex, Convert_NegativeRealGetsPlusPi)
{
    // std::atan2(-0.0, -1) gives -π, yet the conversion yields exactly +π for both signed zeros.
    for (double imaginary : {-0.0, 0.0})
    {
        Complex c = spectrum(Complex::Rectangular, {-1}, {imaginary});
        Complex::convert(c, Complex::Polar);
        EXPECT_EQ(c.form, Complex::Polar);
        EXPECT_EQ(c.first[0], 1.0);
        EXPECT_EQ(c.second[0], pi) << "imaginary part " << imaginary;
    }
}

TEST(Complex, Convert_RoundTripsThroughEveryForm)
{
    // The six steps cover every ordered pair of forms, so each converter runs once and the final
    // values must match the inputs.
    const Complex::Form forms[] = {Complex::Polar, Complex::Normal, Complex::Rectangular,
                                   Complex::Normal, Complex::Polar, Complex::Rectangular};
    Complex c = spectrum(Complex::Rectangular, {3, -2, 0.5}, {4, 1, -0.25});
    for (Complex::Form to : forms)
    {
        Complex::convert(c, to);
        EXPECT_EQ(c.form, to);
    }
    EXPECT_NEAR(c.first[0], 3, 1e-14);
    EXPECT_NEAR(c.second[0], 4, 1e-14);
    EXPECT_NEAR(c.first[1], -2, 1e-14);
    EXPECT_NEAR(c.second[2], -0.25, 1e-14);

    Complex r = spectrum(Complex::Rectangular, {3}, {4});
    Complex::convert(r, Complex::Normal);
    // In Normal form the first array holds power, so 3 + 4i becomes 3² + 4² = 25 with phase
    // atan2(4, 3).
    EXPECT_EQ(r.first[0], 25.0);
    EXPECT_EQ(r.second[0], std::atan2(4.0, 3.0));
}

TEST(Complex, Convert_UnchangedForSameFormOrBadArrays)
{
    Complex same = spectrum(Complex::Polar, {2}, {1});
    Complex::convert(same, Complex::Polar);
    EXPECT_EQ(values(same.first), (std::vector<double>{2}));

    Complex empty;
    Complex::convert(empty, Complex::Polar);
    // An empty spectrum is not converted, so it keeps the default Rectangular form.
    EXPECT_EQ(empty.form, Complex::Rectangular);

    Complex uneven = spectrum(Complex::Rectangular, {1, 2}, {1, 2});
    // Replacing second after construction skips the padding, which leaves arrays of lengths 2 and
    // 1; convert refuses them.
    uneven.second = Block(std::vector<double>{1});
    Complex::convert(uneven, Complex::Polar);
    EXPECT_EQ(uneven.form, Complex::Rectangular);
    EXPECT_EQ(values(uneven.first), (std::vector<double>{1, 2}));
}

TEST(Complex, NormalToPolar_NegativeOrNaNPowerGivesZeroMagnitude)
{
    Complex c = spectrum(Complex::Normal, {-4, std::numeric_limits<double>::quiet_NaN(), 9},
                         {0.1, 0.2, 0.3});
    Complex::convert(c, Complex::Polar);
    // Negative and NaN powers have no real square root, so both become magnitude 0; the phases
    // pass through unchanged.
    EXPECT_EQ(values(c.first), (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(values(c.second), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(Complex, Converters_RejectNullArraysAndZeroCount)
{
    double first[] = {4};
    double second[] = {0};
    EXPECT_FALSE(Complex::convertRectangularToPolar(first, nullptr, 1));
    EXPECT_FALSE(Complex::convertPolarToRectangular(first, second, 0));
    EXPECT_FALSE(Complex::convertPolarToNormal(nullptr, second, 1));
    EXPECT_EQ(first[0], 4.0);
    // A null phase array is accepted for Polar to Normal because only the magnitudes are squared,
    // 4 becoming 16.
    EXPECT_TRUE(Complex::convertPolarToNormal(first, nullptr, 1));
    EXPECT_EQ(first[0], 16.0);
    // Without a phase array only the magnitudes are made, and the result says it failed.
    EXPECT_FALSE(Complex::convertNormalToRectangular(first, nullptr, 1));
    EXPECT_EQ(first[0], 4.0);
    EXPECT_FALSE(Complex::divRectangular(first, second, first, nullptr, 1));
}

TEST(Complex, DivideRectangular_ZeroDivisorGivesZero_ZeroDividendKeepsItsSigns)
{
    Complex a = spectrum(Complex::Rectangular, {2, -0.0, 1}, {0, -0.0, 1});
    const Complex b = spectrum(Complex::Rectangular, {0, 0, 1}, {0, 0, -1});
    // Worked points: 2 / 0 gives 0, not infinity; -0 - 0i over zero keeps both negative zeros; (1
    // + i) / (1 - i) = (1 + i)² / 2 = i.
    Complex::math(a, Complex::Divide, b);
    EXPECT_EQ(values(a.first), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(values(a.second), (std::vector<double>{0, 0, 1}));
    EXPECT_TRUE(std::signbit(a.first[1]));
    EXPECT_TRUE(std::signbit(a.second[1]));
}

TEST(Complex, DividePolar_ZeroPhasesDivideDirectly)
{
    Complex a = spectrum(Complex::Polar, {4, 0, 3}, {0, 0, 0});
    const Complex b = spectrum(Complex::Polar, {2, 5, 0}, {0, 0, 0});
    // With every phase zero, magnitudes divide directly: 4 / 2 = 2, 0 / 5 = 0, and 3 / 0 gives 0.
    Complex::math(a, Complex::Divide, b);
    EXPECT_EQ(a.form, Complex::Polar);
    EXPECT_EQ(values(a.first), (std::vector<double>{2, 0, 0}));

    Complex p = spectrum(Complex::Normal, {16}, {0});
    // In Normal form the powers divide: 16 / 4 = 4.
    Complex::math(p, Complex::Divide, spectrum(Complex::Normal, {4}, {0}));
    EXPECT_EQ(p.first[0], 4.0);
}

TEST(Complex, DividePolar_WithPhaseGoesThroughRectangularAndBack)
{
    Complex a = spectrum(Complex::Polar, {4}, {pi / 2});
    const Complex b = spectrum(Complex::Polar, {2}, {pi / 4});
    // The phases are non-zero, so the division goes through Rectangular form and back: 4∠π/2 over
    // 2∠π/4 is 2∠π/4, returned in Polar.
    Complex::math(a, Complex::Divide, b);
    EXPECT_EQ(a.form, Complex::Polar);
    EXPECT_NEAR(a.first[0], 2.0, 1e-15);
    EXPECT_NEAR(a.second[0], pi / 4, 1e-15);
}

TEST(Complex, Divide_DivisorOfOtherFormIsConvertedFirst_AndNotChanged)
{
    Complex a = spectrum(Complex::Rectangular, {0}, {2});
    const Complex b = spectrum(Complex::Polar, {2}, {pi / 2});
    // 2∠π/2 is 2i, so 2i / 2i = 1 + 0i. The const divisor keeps its Polar form and its values.
    Complex::math(a, Complex::Divide, b);
    EXPECT_EQ(a.form, Complex::Rectangular);
    EXPECT_NEAR(a.first[0], 1.0, 1e-15);
    EXPECT_NEAR(a.second[0], 0.0, 1e-15);
    EXPECT_EQ(b.form, Complex::Polar);
    EXPECT_EQ(b.first[0], 2.0);
}

TEST(Complex, Divide_DifferentLengthsOrEmptyLeaveDividend)
{
    Complex a = spectrum(Complex::Rectangular, {1, 2}, {3, 4});
    // A one-point divisor against a two-point dividend is refused, and the dividend keeps its
    // values.
    Complex::math(a, Complex::Divide, spectrum(Complex::Rectangular, {1}, {1}));
    EXPECT_EQ(values(a.first), (std::vector<double>{1, 2}));
    EXPECT_EQ(values(a.second), (std::vector<double>{3, 4}));

    Complex empty;
    Complex::math(empty, Complex::Divide, Complex());
    EXPECT_TRUE(empty.first.empty());

    Complex odd = spectrum(Complex::Rectangular, {1}, {1});
    // Form 7 names no form, so the division leaves the value alone.
    odd.form = static_cast<Complex::Form>(7);
    Complex::math(odd, Complex::Divide, spectrum(Complex::Rectangular, {2}, {0}));
    EXPECT_EQ(odd.first[0], 1.0);
}
