/*
 * Tests the conversion of a 4097-bin broadband response into 28 band magnitudes and delays. Flat,
 * delayed, minimum-phase and wrapped-phase inputs must round-trip, and responses of the wrong size
 * fall back to unity. It also tests calcMinPhaseDelay, which maps decibel gains through
 * hilbertThird, and calcInitialPhase, which carries band delays into phase offsets.
 */
#include "acoustics/CepstralBasis.h"
#include "acoustics/CepstralBasisTables.h"
#include "acoustics/Complex.h"
#include "acoustics/FrequencyResponse.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using velmora::MemoryBlock;
using velmora::acoustics::Bandwidth;
using velmora::acoustics::CepstralBasis;
using velmora::acoustics::Complex;
using velmora::measurement::FrequencyResponse;
namespace ac = velmora::acoustics;

namespace {

// A response on the 4097-bin grid from magnitude and phase (radians) per bin.
FrequencyResponse response(std::size_t bins, const std::function<double(std::size_t)>& magnitude,
                           const std::function<double(std::size_t)>& phase)
{
    // Bin k lies at k × 24000 / 4096 Hz, so bin 4096 is 24 kHz.
    MemoryBlock<double> freqs(bins), mag(bins), ph(bins);
    for (std::size_t k = 0; k < bins; ++k)
    {
        freqs[k] = k * binHz;
        mag[k] = magnitude(k);
        ph[k] = phase(k);
    }
    return FrequencyResponse(Bandwidth::Broadband, Complex(Complex::Polar, mag, ph), freqs);
}

// Every encoded basis must be in magnitude and delay units with all mask bits set, have 28 bands,
// and match the expected gain and delay per band within the given tolerances.
void expectBands(const CepstralBasis& b, const std::function<double(std::size_t)>& gain,
                 double gainTol, const std::function<double(std::size_t)>& delay, double delayTol)
{
    EXPECT_EQ(b.getGainUnit(), CepstralBasis::magnitude);
    EXPECT_EQ(b.getTimeUnit(), CepstralBasis::delay);
    EXPECT_EQ(b.getMask().mask, 0xFFFFFFFFu);
    ASSERT_EQ(b.getBandCount(), 28u);
    ASSERT_EQ(b.getTimes().size(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
    {
        EXPECT_NEAR(b.getGains()[i], gain(i), gainTol) << "band " << i;
        EXPECT_NEAR(b.getTimes()[i], delay(i), delayTol) << "band " << i;
    }
}

auto constant(double v) { return [v](std::size_t) { return v; }; }

} // namespace

TEST(CepstralBasisEncode, FlatResponseIsUnityWithoutDelay)
{
    const auto b = CepstralBasis::encode(response(4097, constant(1.0), constant(0.0)));
    expectBands(b, constant(1.0), 1e-12, constant(0.0), 1e-15);
}

// A phase of −2π f τ is a pure delay τ, so every band must report 1 ms.
TEST(CepstralBasisEncode, PureDelayOfOneMillisecondIsThatDelayInEveryBand)
{
    const auto b = CepstralBasis::encode(
        response(4097, constant(1.0), [](std::size_t k) { return -2.0 * pi * k * binHz * 0.001; }));
    expectBands(b, constant(1.0), 1e-12, constant(0.001), 1e-12);
}

// 1.9953 is about 6 dB. The encoded bands land within 0.01 of 1.999 and within 30 microseconds of
// zero delay, not exactly at the bin value.
TEST(CepstralBasisEncode, FlatSixDecibelGain)
{
    const auto b = CepstralBasis::encode(response(4097, constant(1.9953), constant(0.0)));
    expectBands(b, constant(1.999), 0.01, constant(0.0), 0.00003);
}

// A minimum-phase response built from band gains with the tables' own shapes, plus a pure delay:
// the encoder must give back exactly those gains and that delay.
TEST(CepstralBasisEncode, MinimumPhaseBandResponseWithDelayRoundTrips)
{
    // Band gains of 6 sin(0.7c) − 2 dB, spanning roughly −8 to +4 dB, so neighbouring bands
    // differ.
    double gainsDb[28];
    for (std::size_t c = 0; c < 28; ++c)
        gainsDb[c] = 6.0 * std::sin(0.7 * static_cast<double>(c)) - 2.0;
    const double tau = 0.0042;
    // The real part of each CBA3 row times the dB gains, over 10, gives ln|H|. For a flat 20 dB
    // that is 20 × 1.1513 / 10 ≈ 2.303, so |H| = 10.
    auto logMag = [&](std::size_t k) {
        double acc = 0.0;
        for (std::size_t c = 0; c < 28; ++c)
            acc += ac::CBA3[k * 56 + c] * gainsDb[c];
        return acc / 10.0; // ln|H|
    };
    // The imaginary CBA3 columns, scaled by 0.1 per dB, give the minimum-phase part, and the
    // linear term adds the 4.2 ms delay.
    auto phase = [&](std::size_t k) {
        double acc = 0.0;
        for (std::size_t c = 0; c < 28; ++c)
            acc += 0.1 * ac::CBA3[k * 56 + 28 + c] * gainsDb[c];
        return acc - 2.0 * pi * k * binHz * tau;
    };
    const auto b = CepstralBasis::encode(
        response(4097, [&](std::size_t k) { return std::exp(logMag(k)); }, phase));
    expectBands(
        b, [&](std::size_t i) { return std::pow(10.0, gainsDb[i] / 20.0); }, 1e-9, constant(tau),
        1e-9);
}

// A 2048-bin response and an empty one both encode to unity gain and zero delay exactly, with zero
// tolerance.
TEST(CepstralBasisEncode, ResponseOfAnotherLengthIsUnity)
{
    const auto b = CepstralBasis::encode(response(2048, constant(3.0), constant(1.0)));
    expectBands(b, constant(1.0), 0.0, constant(0.0), 0.0);
    const auto e = CepstralBasis::encode(FrequencyResponse());
    expectBands(e, constant(1.0), 0.0, constant(0.0), 0.0);
}

// The logarithm of a zero magnitude at 0 Hz is unbounded, yet every band must stay finite and at
// unity. Amat3 gives bins below 5 no weight.
TEST(CepstralBasisEncode, SilentZeroHertzBinGivesFiniteBands)
{
    const auto b = CepstralBasis::encode(
        response(4097, [](std::size_t k) { return k == 0 ? 0.0 : 1.0; }, constant(0.0)));
    ASSERT_EQ(b.getBandCount(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
    {
        EXPECT_TRUE(std::isfinite(b.getGains()[i])) << "band " << i;
        EXPECT_NEAR(b.getGains()[i], 1.0, 1e-12) << "band " << i;
        EXPECT_TRUE(std::isfinite(b.getTimes()[i])) << "band " << i;
    }
}

TEST(CepstralBasisEncode, WrappedPhaseIsUnwrappedBeforeTheDelayFit)
{
    const double tau = 0.01; // 0.37 rad per bin: the raw phase wraps every 17 bins
    // std::remainder folds the phase into [−π, π], so the 10 ms can be recovered only after
    // unwrapping.
    const auto b = CepstralBasis::encode(response(4097, constant(1.0), [tau](std::size_t k) {
        return std::remainder(-2.0 * pi * k * binHz * tau, 2.0 * pi);
    }));
    expectBands(b, constant(1.0), 1e-12, constant(tau), 1e-9);
}

// Zero gains give zero delay. A flat g dB gives 0.001 × g × the row sum of hilbertThird, where
// 0.001 takes the table's milliseconds to seconds; for 12 dB that stays below 0.12 ms.
TEST(CalcMinPhaseDelay, FlatGainsGiveNoDelay)
{
    const auto zero = CepstralBasis::calcMinPhaseDelay(CepstralBasis(CepstralBasis::decibel, 0.0));
    ASSERT_EQ(zero.size(), 28u);
    for (std::size_t r = 0; r < 28; ++r)
        EXPECT_NEAR(zero[r], 0.0, 1e-15) << "band " << r;

    const double g = 12.0;
    const auto flat = CepstralBasis::calcMinPhaseDelay(CepstralBasis(CepstralBasis::decibel, g));
    ASSERT_EQ(flat.size(), 28u);
    for (std::size_t r = 0; r < 28; ++r)
    {
        double rowSum = 0.0;
        for (std::size_t c = 0; c < 28; ++c)
            rowSum += ac::hilbertThird[r * 28 + c];
        EXPECT_NEAR(flat[r], 0.001 * g * rowSum, 1e-15) << "band " << r;
        EXPECT_LT(std::abs(flat[r]), 0.00001 * g) << "band " << r;
    }
}

// One dB in band 3 gives column 3 of hilbertThird in seconds. The caller's gains are left
// unchanged, and band 3's own delay is positive because the diagonal is.
TEST(CalcMinPhaseDelay, OneDecibelInOneBandGivesThatColumn)
{
    CepstralBasis b(CepstralBasis::decibel, 0.0);
    b.getGains()[3] = 1.0;
    const auto d = CepstralBasis::calcMinPhaseDelay(b);
    ASSERT_EQ(d.size(), 28u);
    for (std::size_t r = 0; r < 28; ++r)
        EXPECT_NEAR(d[r], 0.001 * ac::hilbertThird[r * 28 + 3], 1e-15) << "band " << r;
    EXPECT_EQ(b.getGains()[3], 1.0) << "the caller's basis is not changed";
    EXPECT_GT(d[3], 0.0);
}

// Magnitude 0, whose logarithm is unbounded, still gives 28 finite delays. Gains of a length other
// than 28, or times missing, give an empty result.
TEST(CalcMinPhaseDelay, MagnitudeZeroStaysFiniteAndMalformedIsEmpty)
{
    const auto d = CepstralBasis::calcMinPhaseDelay(CepstralBasis(CepstralBasis::magnitude, 0.0));
    ASSERT_EQ(d.size(), 28u);
    for (std::size_t r = 0; r < 28; ++r)
        EXPECT_TRUE(std::isfinite(d[r])) << "band " << r;

    CepstralBasis bad(CepstralBasis::decibel, 0.0);
    bad.assign(CepstralBasis::decibel, CepstralBasis::delay, MemoryBlock<double>(5),
               MemoryBlock<double>(5));
    EXPECT_TRUE(CepstralBasis::calcMinPhaseDelay(bad).empty()) << "no 5 x 5 table";
    bad.assign(CepstralBasis::decibel, CepstralBasis::delay, MemoryBlock<double>(28),
               MemoryBlock<double>());
    EXPECT_TRUE(CepstralBasis::calcMinPhaseDelay(bad).empty()) << "malformed";
}

// When every band has the same delay, no band is offset from the one below it, so all offsets are
// zero.
TEST(CalcInitialPhase, EqualDelaysGiveZeroOffsets)
{
    MemoryBlock<double> delays(28);
    for (auto& d : delays)
        d = 0.0037;
    const auto p = CepstralBasis::calcInitialPhase(delays, Bandwidth::ThirdOctave);
    ASSERT_EQ(p.size(), 28u);
    for (std::size_t i = 0; i < 28; ++i)
        EXPECT_NEAR(p[i], 0.0, 1e-9) << "band " << i;
}

// Only band 0 is delayed, by 1 ms. Band 0 itself stays at 0, and every higher band shifts by −2π ×
// 33.17 Hz (band 0's upper edge) × 0.001 s ≈ −0.2084 rad, which equals finalPhaseThird[0].
TEST(CalcInitialPhase, LowestBandDelayShiftsEveryHigherBand)
{
    MemoryBlock<double> delays(28);
    delays[0] = 0.001;
    const auto p = CepstralBasis::calcInitialPhase(delays, Bandwidth::ThirdOctave);
    ASSERT_EQ(p.size(), 28u);
    EXPECT_EQ(p[0], 0.0);
    for (std::size_t i = 1; i < 28; ++i)
        EXPECT_NEAR(p[i], -2.0 * pi * 33.170 * 0.001, 1e-6) << "band " << i;
}

// Empty input yields an empty result; five entries yield five zeros rather than a phase walk.
TEST(CalcInitialPhase, EmptyInputIsEmptyAndOtherLengthsAreZeros)
{
    EXPECT_TRUE(CepstralBasis::calcInitialPhase(MemoryBlock<double>(), Bandwidth::ThirdOctave)
                    .empty());
    MemoryBlock<double> five(5);
    for (auto& d : five)
        d = 0.002;
    const auto p = CepstralBasis::calcInitialPhase(five, Bandwidth::ThirdOctave);
    ASSERT_EQ(p.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(p[i], 0.0);
}
