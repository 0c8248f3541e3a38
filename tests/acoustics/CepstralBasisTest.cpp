/*
 * Checks CepstralBasis, a set of 28 band gains and times with a gain unit (magnitude, power or
 * decibel), a time unit (delay or phase), a band mask and a frequency grid, and also checks
 * Phase::phaseToDelay. The constructor tests fix the defaults. convert then moves a basis between
 * units, math combines two bases through unit conversion, and sum reads the masked bands from a
 * converted copy. Several tests use assign to build malformed bases, with gains and times of
 * different lengths or an out-of-range unit, to show that each operation then leaves its target
 * unchanged or returns zero.
 */
#include "acoustics/CepstralBasis.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/Phase.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using velmora::MemoryBlock;
using velmora::acoustics::CepstralBasis;
using velmora::acoustics::FrequencyMask;

namespace {

// Stops only this helper when the size is not 28, so the per-band loop never reads past a short
// block; the calling test carries on and can report more failures.
void expectAll(const MemoryBlock<double>& block, double value, const char* what)
{
    ASSERT_EQ(block.size(), 28u) << what;
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_DOUBLE_EQ(block[i], value) << what << " band " << i;
}

} // namespace

TEST(CepstralBasis, Constructors_FillAllBandsAndSetAllMaskBits)
{
    // Takes the gain unit, time unit, gain and time. Every band gets the same values, and the mask
    // has all 32 bits set even though the grid has only 28 bands.
    CepstralBasis a(CepstralBasis::power, CepstralBasis::phase, 2.5, 0.25);
    EXPECT_EQ(a.getMask().mask, 0xFFFFFFFFu);
    EXPECT_EQ(a.getGainUnit(), CepstralBasis::power);
    EXPECT_EQ(a.getTimeUnit(), CepstralBasis::phase);
    expectAll(a.getGains(), 2.5, "gains");
    expectAll(a.getTimes(), 0.25, "times");
    EXPECT_EQ(a.getGrid(), &velmora::acoustics::freqsThird);

    // With only a gain given, the time unit defaults to delay and every time is zero.
    CepstralBasis b(CepstralBasis::magnitude, 1.0);
    EXPECT_EQ(b.getTimeUnit(), CepstralBasis::delay);
    expectAll(b.getGains(), 1.0, "gains");
    expectAll(b.getTimes(), 0.0, "times");

    // With only units given, gains and times start at zero, and 0 dB converts to a magnitude of 1.
    CepstralBasis c(CepstralBasis::decibel, CepstralBasis::delay);
    expectAll(c.getGains(), 0.0, "gains");
    expectAll(c.getTimes(), 0.0, "times");
    CepstralBasis::convert(c, CepstralBasis::magnitude, CepstralBasis::delay);
    expectAll(c.getGains(), 1.0, "0 dB as magnitude");
}

TEST(CepstralBasis, Copy_IsDeepAndKeepsMaskAndUnits)
{
    CepstralBasis a(CepstralBasis::decibel, CepstralBasis::delay, 3.0, 0.001);
    a.setMask(FrequencyMask(0x0Fu));
    CepstralBasis b(a);
    // A write to the copy must not reach the original, which shows the copy has its own gain
    // block.
    b.getGains()[0] = 99.0;
    EXPECT_EQ(a.getGains()[0], 3.0);
    EXPECT_EQ(b.getMask().mask, 0x0Fu);
    EXPECT_EQ(b.getGainUnit(), CepstralBasis::decibel);
    EXPECT_NE(a.getGains().data(), b.getGains().data());
    EXPECT_EQ(b.getGrid(), &velmora::acoustics::freqsThird);
}

// One row of the unit-conversion table: a constant gain in unit from, and the value expected in
// every band after converting to unit to.
struct GainCase
{
    CepstralBasis::Gain from;
    CepstralBasis::Gain to;
    double in;
    double out;
};

TEST(CepstralBasis, Convert_GainUnits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Worked rows: magnitude 10 gives 20·log10(10) = 20 dB, and -10 gives the same because the
    // absolute value is used. Power -100 gives 10·log10(100) = 20 dB by the same rule. Power -4
    // gives magnitude 0, not NaN. Magnitude 0 gives -inf dB, and -inf dB gives magnitude 0.
    const GainCase cases[] = {
        {CepstralBasis::magnitude, CepstralBasis::power, 3.0, 9.0},
        {CepstralBasis::magnitude, CepstralBasis::decibel, 10.0, 20.0},
        {CepstralBasis::magnitude, CepstralBasis::decibel, 0.0, -inf},
        {CepstralBasis::magnitude, CepstralBasis::decibel, -10.0, 20.0},
        {CepstralBasis::power, CepstralBasis::magnitude, 16.0, 4.0},
        {CepstralBasis::power, CepstralBasis::magnitude, -4.0, 0.0},
        {CepstralBasis::power, CepstralBasis::decibel, -100.0, 20.0},
        {CepstralBasis::decibel, CepstralBasis::magnitude, -inf, 0.0},
        {CepstralBasis::decibel, CepstralBasis::magnitude, 20.0, 10.0},
        {CepstralBasis::decibel, CepstralBasis::power, 20.0, 100.0},
    };
    for (const auto& c : cases)
    {
        CepstralBasis b(c.from, c.in);
        CepstralBasis::convert(b, c.to, CepstralBasis::delay);
        EXPECT_EQ(b.getGainUnit(), c.to) << c.from << "->" << c.to;
        for (std::size_t i = 0; i < 28; ++i)
        {
            // Infinite results are compared exactly, because inf minus inf is NaN and EXPECT_NEAR
            // would fail. A zero expected value gives zero tolerance, so those rows are exact as
            // well.
            if (std::isinf(c.out))
                EXPECT_EQ(b.getGains()[i], c.out) << c.from << "->" << c.to << " of " << c.in;
            else
                EXPECT_NEAR(b.getGains()[i], c.out, 1e-12 * std::abs(c.out))
                    << c.from << "->" << c.to << " of " << c.in;
        }
    }
}

TEST(CepstralBasis, Convert_DelayToPhaseUsesBandCentreAndBack)
{
    // Phase is 2π × band centre frequency × delay. Band 5 sits at 100 Hz, so 0.001 s gives
    // 2π·100·0.001 = 0.2π; band 27 at 16 kHz gives 2π·16.
    CepstralBasis b(CepstralBasis::magnitude, CepstralBasis::delay, 1.0, 0.001);
    CepstralBasis::convert(b, CepstralBasis::magnitude, CepstralBasis::phase);
    EXPECT_EQ(b.getTimeUnit(), CepstralBasis::phase);
    EXPECT_NEAR(b.getTimes()[5], 0.2 * pi, 1e-15); // 100 Hz
    EXPECT_NEAR(b.getTimes()[27], 2 * pi * 16.0, 1e-12);

    // Converting back divides by the same centre frequencies, so every band returns to 0.001 s
    // within rounding.
    CepstralBasis::convert(b, CepstralBasis::magnitude, CepstralBasis::delay);
    EXPECT_EQ(b.getTimeUnit(), CepstralBasis::delay);
    for (std::size_t i = 0; i < 28; ++i)
        EXPECT_NEAR(b.getTimes()[i], 0.001, 1e-17) << "band " << i;

    CepstralBasis z(CepstralBasis::magnitude, CepstralBasis::phase, 1.0, 0.0);
    CepstralBasis::convert(z, CepstralBasis::magnitude, CepstralBasis::delay);
    expectAll(z.getTimes(), 0.0, "phase 0 as delay");
}

TEST(CepstralBasis, Convert_MalformedOrUnknownUnitLeavesBasisUnchanged)
{
    CepstralBasis b(CepstralBasis::magnitude, 2.0);
    // Gives the basis 28 gains but 27 times, a mismatch that makes convert keep both units.
    b.assign(CepstralBasis::magnitude, CepstralBasis::delay, MemoryBlock<double>(28),
             MemoryBlock<double>(27));
    CepstralBasis::convert(b, CepstralBasis::decibel, CepstralBasis::phase);
    EXPECT_EQ(b.getGainUnit(), CepstralBasis::magnitude);
    EXPECT_EQ(b.getTimeUnit(), CepstralBasis::delay);

    CepstralBasis c(CepstralBasis::magnitude, 2.0);
    // 7 is not a listed Gain value, so the conversion is refused and the unit and gains stay as
    // they were.
    CepstralBasis::convert(c, static_cast<CepstralBasis::Gain>(7), CepstralBasis::delay);
    EXPECT_EQ(c.getGainUnit(), CepstralBasis::magnitude);
    expectAll(c.getGains(), 2.0, "unknown unit");
}

TEST(CepstralBasis, Math_DecibelTimesMagnitudeStaysDecibelAndAddsDelays)
{
    CepstralBasis lhs(CepstralBasis::decibel, CepstralBasis::delay, 6.0, 0.001);
    lhs.setMask(FrequencyMask(0x3u));
    const CepstralBasis rhs(CepstralBasis::magnitude, CepstralBasis::delay, 2.0, 0.002);
    // The left operand keeps its decibel unit and its mask. The magnitude 2 becomes 20·log10(2) ≈
    // 6.02 dB and is added, giving about 12.02 dB, while the delays add to 0.003 s.
    CepstralBasis::math(lhs, CepstralBasis::Multiply, rhs);
    EXPECT_EQ(lhs.getGainUnit(), CepstralBasis::decibel);
    EXPECT_EQ(lhs.getMask().mask, 0x3u);
    for (std::size_t i = 0; i < 28; ++i)
    {
        EXPECT_NEAR(lhs.getGains()[i], 6.0 + 20.0 * std::log10(2.0), 1e-12) << "band " << i;
        EXPECT_NEAR(lhs.getTimes()[i], 0.003, 1e-15) << "band " << i;
    }
}

TEST(CepstralBasis, Math_MagnitudesMultiply)
{
    CepstralBasis lhs(CepstralBasis::magnitude, 3.0);
    // The power 4 on the right becomes magnitude 2 first, so each band is 3 × 2 = 6.
    CepstralBasis::math(lhs, CepstralBasis::Multiply, CepstralBasis(CepstralBasis::power, 4.0));
    expectAll(lhs.getGains(), 6.0, "3 x sqrt(4)");
}

TEST(CepstralBasis, Math_PhaseOperandsWithAllZeroTimesDoNotThrow)
{
    CepstralBasis lhs(CepstralBasis::decibel, CepstralBasis::phase);
    const CepstralBasis rhs(CepstralBasis::decibel, CepstralBasis::phase);
    // With both operands in phase and every time zero, math finishes without an exception and
    // every value stays zero.
    EXPECT_NO_THROW(CepstralBasis::math(lhs, CepstralBasis::Multiply, rhs));
    expectAll(lhs.getGains(), 0.0, "gains");
    expectAll(lhs.getTimes(), 0.0, "times");
}

TEST(CepstralBasis, Math_LhsInPhaseUnitsComesBackInPhaseWithSummedDelays)
{
    CepstralBasis lhs(CepstralBasis::magnitude, CepstralBasis::delay, 1.0, 0.001);
    CepstralBasis::convert(lhs, CepstralBasis::magnitude, CepstralBasis::phase);
    const CepstralBasis rhs(CepstralBasis::magnitude, CepstralBasis::delay, 1.0, 0.002);
    CepstralBasis::math(lhs, CepstralBasis::Multiply, rhs);
    // math returns the result in the left operand's own time unit, phase here. Converting it to
    // delay shows 0.001 + 0.002 = 0.003 s per band.
    EXPECT_EQ(lhs.getTimeUnit(), CepstralBasis::phase);
    CepstralBasis::convert(lhs, CepstralBasis::magnitude, CepstralBasis::delay);
    for (std::size_t i = 0; i < 28; ++i)
        EXPECT_NEAR(lhs.getTimes()[i], 0.003, 1e-15) << "band " << i;
}

TEST(CepstralBasis, Math_ZeroPhaseLhsWithNonZeroRhsTimesThrows)
{
    CepstralBasis lhs(CepstralBasis::decibel, CepstralBasis::phase);
    // The left times are zero phases but the right has a non-zero delay, a combination that math
    // rejects.
    const CepstralBasis rhs(CepstralBasis::decibel, CepstralBasis::delay, 1.0, 0.001);
    try
    {
        CepstralBasis::math(lhs, CepstralBasis::Multiply, rhs);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Invalid arguments CepstralBasis::math");
    }
    // The gains are already summed, 0 dB + 1 dB = 1 dB, when the exception leaves math, so the
    // left operand is partly updated after the throw.
    expectAll(lhs.getGains(), 1.0, "gains combined before the throw");
}

TEST(CepstralBasis, Math_DifferentBandCountsOrUnconvertibleOperandLeaveLhs)
{
    CepstralBasis lhs(CepstralBasis::decibel, CepstralBasis::delay, 6.0, 0.001);
    CepstralBasis shortOne(CepstralBasis::decibel, 1.0);
    // A right operand with 27 bands cannot be paired band by band with the left's 28, so math
    // returns without changing the left.
    shortOne.assign(CepstralBasis::decibel, CepstralBasis::delay, MemoryBlock<double>(27),
                    MemoryBlock<double>(27));
    CepstralBasis::math(lhs, CepstralBasis::Multiply, shortOne);
    expectAll(lhs.getGains(), 6.0, "band count differs");

    CepstralBasis odd(CepstralBasis::magnitude, 2.0);
    // Gain unit 9 is outside the enum, so the operand cannot be converted and the left keeps its 6
    // dB gains.
    odd.assign(static_cast<CepstralBasis::Gain>(9), CepstralBasis::delay, MemoryBlock<double>(28),
               MemoryBlock<double>(28));
    CepstralBasis::math(lhs, CepstralBasis::Multiply, odd);
    expectAll(lhs.getGains(), 6.0, "unknown unit");
}

TEST(CepstralBasis, Sum_SelectsBandsByMaskInPowerUnits)
{
    // Magnitudes 1 to 28 make each band's power equal to (index + 1)², so the masked sums below
    // can be worked by hand.
    CepstralBasis b(CepstralBasis::magnitude, 1.0);
    for (std::size_t i = 0; i < 28; ++i)
        b.getGains()[i] = static_cast<double>(i + 1);
    // Bit 0 selects band 0 (1² = 1); mask 0x6 selects bands 1 and 2 (4 + 9 = 13).
    EXPECT_DOUBLE_EQ(b.sum(CepstralBasis::power, FrequencyMask(0x1u)), 1.0);
    EXPECT_DOUBLE_EQ(b.sum(CepstralBasis::power, FrequencyMask(0x6u)), 4.0 + 9.0);
    // Bits 28 to 31 lie beyond the 28 bands, so nothing is selected and the sum is zero, the same
    // as for an empty mask.
    EXPECT_EQ(b.sum(CepstralBasis::power, FrequencyMask(0xF0000000u)), 0.0);
    EXPECT_EQ(b.sum(CepstralBasis::power, FrequencyMask(0u)), 0.0);
    double total = 0.0;
    for (int i = 1; i <= 28; ++i)
        total += i * i;
    // The default mask selects every band: 1² + … + 28² = 7714.
    EXPECT_DOUBLE_EQ(b.sum(CepstralBasis::power, FrequencyMask()), total);
    EXPECT_EQ(b.getGainUnit(), CepstralBasis::magnitude) << "sum converts a copy";

    // 10 dB is a power of 10 in each band, so the 28 bands add to 280.
    CepstralBasis db(CepstralBasis::decibel, 10.0);
    EXPECT_NEAR(db.sum(CepstralBasis::power, FrequencyMask()), 280.0, 1e-11);
}

TEST(CepstralBasis, Sum_MalformedBasisIsZero)
{
    CepstralBasis b(CepstralBasis::power, 1.0);
    // An empty times block makes the basis malformed, and sum then returns 0.
    b.assign(CepstralBasis::power, CepstralBasis::delay, MemoryBlock<double>(28),
             MemoryBlock<double>());
    EXPECT_EQ(b.sum(CepstralBasis::power, FrequencyMask()), 0.0);
}

TEST(Phase, PhaseToDelay)
{
    double values[] = {pi, pi, 0.0};
    const double freqs[] = {1000.0, 0.0, 50.0};
    // Delay is phase / (2π × frequency), so π at 1000 Hz gives 1/2000 = 0.0005 s. A zero frequency
    // gives 0 instead of dividing by zero.
    ASSERT_TRUE(velmora::measurement::Phase::phaseToDelay(values, freqs, 3));
    EXPECT_DOUBLE_EQ(values[0], 0.0005);
    EXPECT_EQ(values[1], 0.0);
    EXPECT_EQ(values[2], 0.0);

    double untouched[] = {1.0};
    // A zero count or a null frequency array returns false and leaves the values unwritten.
    EXPECT_FALSE(velmora::measurement::Phase::phaseToDelay(untouched, freqs, 0));
    EXPECT_FALSE(velmora::measurement::Phase::phaseToDelay(untouched, nullptr, 1));
    EXPECT_EQ(untouched[0], 1.0);
}
