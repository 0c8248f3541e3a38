/*
 * Tests the precomputed third-octave tables and how they relate. CBA3 holds a real and an
 * imaginary column per band for each of the 4097 bins. Amat3 inverts the real part, Tmat3 turns a
 * phase slope into milliseconds, and hilbertThird equals 0.1 × Tmat3 × imaginary part. Further
 * checks cover the band phase tiling and the coherence envelope's reference values and shape.
 */
#include "acoustics/CepstralBasisTables.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ac = velmora::acoustics;

namespace {

constexpr std::size_t bins = ac::responseBins;
constexpr std::size_t bands = ac::thirdBands;
constexpr double halfLn10 = 1.151292546497023;

// Each CBA3 row has 56 entries per bin: 28 real parts, then 28 imaginary parts.
double re(std::size_t k, std::size_t c) { return ac::CBA3[k * 2 * bands + c]; }
double im(std::size_t k, std::size_t c) { return ac::CBA3[k * 2 * bands + bands + c]; }
// Amat3 and Tmat3 are stored row-major, 28 band rows by 4097 bins.
double amat(std::size_t r, std::size_t k) { return ac::Amat3[r * bins + k]; }
double tmat(std::size_t r, std::size_t k) { return ac::Tmat3[r * bins + k]; }
double hilbert(std::size_t r, std::size_t c) { return ac::hilbertThird[r * bands + c]; }

// Within half a unit of the last digit the reference row is given to.
void expectRow(double actual, double expected, double lastDigit, const char* what)
{
    // With a last digit of 1e-4, for example, 1.1408 accepts values from 1.14075 to 1.14085.
    EXPECT_NEAR(actual, expected, 0.5 * lastDigit) << what;
}

} // namespace

TEST(CepstralBasisTables, Sizes)
{
    EXPECT_EQ(ac::CBA3.size(), 4097u * 56u);
    EXPECT_EQ(ac::Amat3.size(), 28u * 4097u);
    EXPECT_EQ(ac::Tmat3.size(), 28u * 4097u);
    EXPECT_EQ(ac::hilbertThird.size(), 784u);
    EXPECT_EQ(ac::finalPhaseThird.size(), 28u);
    EXPECT_EQ(ac::yInterceptThird.size(), 28u);
    EXPECT_EQ(ac::freqsThird.size(), 28u);
    EXPECT_EQ(ac::autoCorrelationEnvThird.size(), 601u);
    EXPECT_EQ(ac::AmatThird().rowCount(), 28u);
    EXPECT_EQ(ac::AmatThird().columnCount(), 4097u);
    EXPECT_EQ(ac::TmatThird()(3, 100), tmat(3, 100));
}

TEST(CepstralBasisTables, FreqsThirdAreTheNominalCentres)
{
    const double expected[] = {31.5, 40,   50,   63,   80,   100,  125,  160,  200,   250,
                               315,  400,  500,  630,  800,  1000, 1250, 1600, 2000,  2500,
                               3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000};
    for (std::size_t i = 0; i < bands; ++i)
        EXPECT_EQ(ac::freqsThird[i], expected[i]) << "band " << i;
}

// The real parts sum to ln 10 / 2 at every bin. A flat g dB therefore gives ln|H| = g × 1.1513 /
// 10 = ln 10^(g/20), which the encode tests rely on.
TEST(CepstralBasisTables, RealPartsAddUpToHalfLn10AtEveryBin)
{
    for (std::size_t k = 0; k < bins; ++k)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < bands; ++c)
            sum += re(k, c);
        ASSERT_NEAR(sum, halfLn10, 1e-4) << "bin " << k;
    }
}

TEST(CepstralBasisTables, RealPartReferenceRows)
{
    expectRow(re(0, 0), 1.1408, 1e-4, "Re[0][0]");
    expectRow(re(0, 1), -0.0040566, 1e-7, "Re[0][1]");
    expectRow(re(0, 2), 0.0071554, 1e-7, "Re[0][2]");
    expectRow(re(0, 3), -0.0005076, 1e-7, "Re[0][3]");
    expectRow(re(4096, 27), 1.1513, 1e-4, "Re[4096][27]");
}

TEST(CepstralBasisTables, ImaginaryPartReferenceRowsAndEnds)
{
    expectRow(im(5, 0), -0.98551, 1e-5, "Im[5][0]");
    expectRow(im(5, 1), 0.40589, 1e-5, "Im[5][1]");
    expectRow(im(5, 2), 0.16381, 1e-5, "Im[5][2]");
    expectRow(im(5, 3), 0.1015, 1e-4, "Im[5][3]");
    for (std::size_t c = 0; c < bands; ++c)
    {
        // The imaginary parts are zero at 0 Hz and at the last bin, as the sine terms of the
        // cepstral fold vanish there.
        EXPECT_EQ(im(0, c), 0.0) << "band " << c;
        EXPECT_EQ(im(4096, c), 0.0) << "band " << c;
    }
}

// The minimum-phase partner computed here independently, by the real cepstrum of the even
// 8192-point extension of a column, folded onto positive quefrencies.
TEST(CepstralBasisTables, ImaginaryPartIsTheMinimumPhasePartnerOfTheRealPart)
{
    constexpr std::size_t n = 8192;
    std::vector<double> cosTable(n), sinTable(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        cosTable[i] = std::cos(2.0 * pi * static_cast<double>(i) / n);
        sinTable[i] = std::sin(2.0 * pi * static_cast<double>(i) / n);
    }
    // Four columns (lowest, second, middle and highest band) are checked at bins spread from 1 to
    // 4000.
    for (std::size_t c : {0u, 1u, 15u, 27u})
    {
        std::vector<double> cep(n / 2 + 1);
        for (std::size_t q = 0; q <= n / 2; ++q)
        {
            double acc = re(0, c) + ((q % 2) ? -re(4096, c) : re(4096, c));
            for (std::size_t m = 1; m < n / 2; ++m)
                acc += 2.0 * re(m, c) * cosTable[(q * m) % n];
            cep[q] = acc / n;
        }
        for (std::size_t k : {1u, 5u, 6u, 40u, 160u, 1000u, 2449u, 4000u})
        {
            double acc = 0.0;
            for (std::size_t q = 1; q < n / 2; ++q)
                acc -= 2.0 * cep[q] * sinTable[(q * k) % n];
            EXPECT_NEAR(im(k, c), acc, 1e-9) << "bin " << k << " band " << c;
        }
    }
}

// Every bin's imaginary parts sum to zero, so a flat gain adds no minimum-phase phase.
TEST(CepstralBasisTables, ImaginaryPartsAddUpToZero)
{
    for (std::size_t k = 0; k < bins; ++k)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < bands; ++c)
            sum += im(k, c);
        ASSERT_NEAR(sum, 0.0, 1e-9) << "bin " << k;
    }
}

// Amat3 is a left inverse of the real part. Combined with the ×10 scaling it returns a flat g dB:
// 10 × (g ln 10 / 20) × 2 / ln 10 = g.
TEST(CepstralBasisTables, AmatTimesRealPartIsIdentity)
{
    for (std::size_t r = 0; r < bands; ++r)
        for (std::size_t c = 0; c < bands; ++c)
        {
            double acc = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
                acc += amat(r, k) * re(k, c);
            EXPECT_NEAR(acc, r == c ? 1.0 : 0.0, 1e-9) << "row " << r << " column " << c;
        }
}

// Amat3 rows read only bins 5 to 3072, and each row sums to about 2 / ln 10.
TEST(CepstralBasisTables, AmatRowsCarryWeightOnBins5To3072AndSumToTwoOverLn10)
{
    for (std::size_t r = 0; r < bands; ++r)
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < bins; ++k)
        {
            if (k < 5 || k > 3072)
                ASSERT_EQ(amat(r, k), 0.0) << "row " << r << " bin " << k;
            sum += amat(r, k);
        }
        EXPECT_NEAR(sum, 0.8686, 1e-4) << "row " << r;
    }
}

// Applied to a pure-delay phase, Tmat3 gives the delay in milliseconds: 0.001 s yields 1 and
// 0.0123 s yields 12.3, to a relative 1e-9.
TEST(CepstralBasisTables, TmatTurnsAPureDelayIntoItsMilliseconds)
{
    for (double tau : {0.001, 0.0123})
        for (std::size_t r = 0; r < bands; ++r)
        {
            double acc = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
                acc += tmat(r, k) * (-2.0 * pi * k * binHz * tau);
            EXPECT_NEAR(acc, 1000.0 * tau, 1e-9 * 1000.0 * tau) << "row " << r << " tau " << tau;
        }
}

// Tmat3 rows cover bins 5 to 3072, except band 0, whose row ends at bin 2610.
TEST(CepstralBasisTables, TmatSupport)
{
    for (std::size_t r = 0; r < bands; ++r)
    {
        const std::size_t last = r == 0 ? 2610 : 3072;
        EXPECT_NE(tmat(r, 5), 0.0) << "row " << r;
        EXPECT_NE(tmat(r, last), 0.0) << "row " << r;
        for (std::size_t k = 0; k < bins; ++k)
            if (k < 5 || k > last)
                ASSERT_EQ(tmat(r, k), 0.0) << "row " << r << " bin " << k;
    }
}

// The tolerance is relative, 1e-9 of the entry, plus 1e-12 so that near-zero entries still pass.
TEST(CepstralBasisTables, HilbertThirdIsTmatTimesImaginaryPart)
{
    for (std::size_t r = 0; r < bands; ++r)
        for (std::size_t c = 0; c < bands; ++c)
        {
            double acc = 0.0;
            for (std::size_t k = 0; k < bins; ++k)
                acc += tmat(r, k) * im(k, c);
            EXPECT_NEAR(hilbert(r, c), 0.1 * acc, 1e-12 + 1e-9 * std::abs(hilbert(r, c)))
                << "row " << r << " column " << c;
        }
}

// Rows sum to about zero and have a positive diagonal with negative neighbours. Together these
// explain why a flat gain gives almost no delay while a boosted band is delayed.
TEST(CepstralBasisTables, HilbertThirdShape)
{
    for (std::size_t r = 0; r < bands; ++r)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < bands; ++c)
            sum += hilbert(r, c);
        EXPECT_LT(std::abs(sum), 1e-5) << "row " << r << " sums to about 0";
        EXPECT_GT(hilbert(r, r), 0.0) << "diagonal " << r;
        if (r > 0)
            EXPECT_LT(hilbert(r, r - 1), 0.0) << "left of diagonal " << r;
        if (r + 1 < bands)
            EXPECT_LT(hilbert(r, r + 1), 0.0) << "right of diagonal " << r;
    }
    struct Row { std::size_t r, c; double value, lastDigit; };
    const Row rows[] = {{0, 0, 0.6027, 1e-4},   {0, 1, -0.3126, 1e-4},   {0, 2, -0.05997, 1e-5},
                        {1, 1, 1.925, 1e-3},    {2, 2, 2.162, 1e-3},     {3, 3, 1.856, 1e-3},
                        {4, 4, 1.585, 1e-3},    {5, 5, 1.236, 1e-3},     {26, 26, 0.01008, 1e-5},
                        {27, 27, 0.004622, 1e-6}};
    for (const auto& row : rows)
        EXPECT_NEAR(hilbert(row.r, row.c), row.value, 0.5 * row.lastDigit)
            << "hilbertThird[" << row.r << "][" << row.c << "]";
}

// finalPhaseThird is −2π × band width in Hz / 1000, and yIntercept is the running sum of the
// earlier bands' −finalPhase. For example, band 0 spans 5.661 bins, so 33.17 Hz gives −0.2084. The
// last band ends at bin 4095.
TEST(CepstralBasisTables, BandTilingPhases)
{
    // Lower edges and widths in bins; band 0 ends at 33.17 Hz.
    const double lower[] = {0,     5.661, 7.5,  9.5,   12,    15,    19,   24,   30,  38,
                            48,    60.5,  76.5, 96.5,  121.5, 153,   193,  243,  306, 386,
                            486,   612,   771.5, 972,  1224.5, 1543, 1944, 2449};
    double accumulated = 0.0;
    for (std::size_t i = 0; i < bands; ++i)
    {
        const double upper = i + 1 < bands ? lower[i + 1] : 4095.0;
        const double width = (upper - lower[i]) * binHz;
        EXPECT_NEAR(ac::finalPhaseThird[i], -2.0 * pi * width / 1000.0, 2e-5) << "band " << i;
        EXPECT_NEAR(ac::yInterceptThird[i], 2.0 * pi * lower[i] * binHz / 1000.0, 2e-5)
            << "band " << i;
        EXPECT_NEAR(ac::yInterceptThird[i], accumulated, 1e-9) << "band " << i;
        accumulated -= ac::finalPhaseThird[i];
    }
    EXPECT_DOUBLE_EQ(ac::finalPhaseThird[0], -0.2084137382000551);
    EXPECT_DOUBLE_EQ(ac::finalPhaseThird[27], -60.59837704463437);
    EXPECT_DOUBLE_EQ(ac::yInterceptThird[27], 90.16125478873991);
}

// The envelope has 601 entries: it starts at 1, falls strictly through entry 550 and is exactly
// zero from entry 551 to 600.
TEST(CepstralBasisTables, CoherenceEnvelopeReferenceRowsMonotoneAndZeroTail)
{
    const std::pair<std::size_t, double> rows[] = {
        {0, 1.0},
        {1, 0.999980265448577},
        {10, 0.998058844028006},
        {50, 0.955059897400771},
        {100, 0.838183573106174},
        {150, 0.676287002370838},
        {200, 0.496286160449397},
        {250, 0.325097022596486},
        {300, 0.188927258372957},
        {350, 0.0969892825283698},
        {400, 0.041099561372975},
        {450, 0.0122861031552295},
        {500, 0.00157691612359008},
        {540, 1.546329523769e-05},
        {550, 8.52651326064493e-09}};
    const auto& env = ac::autoCorrelationEnvThird;
    for (const auto& [entry, value] : rows)
        EXPECT_DOUBLE_EQ(env[entry], value) << "entry " << entry;
    for (std::size_t j = 0; j < 550; ++j)
        ASSERT_GT(env[j], env[j + 1]) << "entry " << j;
    for (std::size_t j = 551; j <= 600; ++j)
        ASSERT_EQ(env[j], 0.0) << "entry " << j;
}
