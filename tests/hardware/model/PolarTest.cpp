/*
 * Exercises Polar, a directivity grid whose column and row counts follow from an angular step. The
 * grid holds a balloon of per-band gains and times for each grid point and interpolates a response
 * toward any direction. formulaPolar, balloonGain and balloonTime supply a balloon that follows a
 * known formula, so expected values can be recomputed. expectFormula rebuilds the expected
 * interpolated response for a direction in degrees. The directivity tests feed it grid points,
 * grid edges, degenerate vectors and random directions.
 */
#include "ElectroAcousticBuilders.h"

#include "hardware/model/Polar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

namespace velmora::measurement {
namespace {

using testing::balloonGain;
using testing::balloonTime;
using testing::formulaPolar;
using testing::resolutionOf;
using Vec = math::Vector3T<double>;

// pi / 180; Polar takes its step in radians, so the refused-step test converts degrees through
// this.
constexpr double degToRad = 0.017453292519943295;

// Columns are the truncated 360 / step and rows the truncated 180 / step plus one, so 5 degrees
// gives 72 and 37. At 3 and 6 degrees both counts fall one short of the nominal values. The step
// resolutionOf yields therefore lies just above the nominal one, and for 3 degrees 360 / step
// truncates from 119.99... to 119.
TEST(Polar, GridCountsFollowTheTruncatedStep)
{
    struct Case { float step; int azimuths, polars; };
    const Case cases[] = {
        { 5.0f, 72, 37 },  { 1.0f, 360, 181 }, { 2.0f, 180, 91 }, { 2.5f, 144, 73 }, { 10.0f, 36, 19 },
        { 3.0f, 119, 60 }, { 6.0f, 59, 30 },   { 90.0f, 4, 3 },
        { 0.1f, 3599, 1800 }, // the float nearest 0.1 lies just above it
    };
    for (const auto& c : cases)
    {
        const Polar polar(0, resolutionOf(c.step));
        EXPECT_EQ(polar.getAzimuthCount(), c.azimuths) << c.step << " degrees";
        EXPECT_EQ(polar.getPolarCount(), c.polars) << c.step << " degrees";
        EXPECT_FALSE(polar.hasBalloon()) << "nothing is allocated by the counts";
    }
}

TEST(Polar, UnusableGridsAreRefused)
{
    // Steps below 0.1 degree, zero, negative steps, steps above 90 degrees and NaN must each throw
    // std::invalid_argument with exactly this message.
    const double steps[] = { 0.05, 0.09, 0.0, -5.0, 91.0, 95.0, std::numeric_limits<double>::quiet_NaN() };
    for (const double step : steps)
    {
        try
        {
            Polar polar(0, step * degToRad);
            ADD_FAILURE() << step << " degrees accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "Invalid arguments Polar::ctor") << step << " degrees";
        }
    }
}

// The loops sample columns 0 and 71, rows 0, 12, 24 and 36, and bands 0, 9, 18 and 27 of the 72 x
// 37 x 28 balloon.
TEST(Polar, BalloonHoldsEveryEntryOfTheGrid)
{
    const auto polar = formulaPolar(5.0f);
    ASSERT_TRUE(polar->hasBalloon());
    for (std::uint32_t a = 0; a < 72; a += 71)
        for (std::uint32_t p = 0; p < 37; p += 12)
        {
            const acoustics::CepstralBasis entry = polar->getEntry(a, p);
            ASSERT_EQ(entry.getBandCount(), 28u);
            EXPECT_EQ(entry.getGainUnit(), acoustics::CepstralBasis::magnitude);
            EXPECT_EQ(entry.getTimeUnit(), acoustics::CepstralBasis::delay);
            for (int k = 0; k < 28; k += 9)
            {
                EXPECT_NEAR(entry.getGains()[k], balloonGain(a, p, k), 1e-12 * balloonGain(a, p, k)) << a << ", " << p;
                EXPECT_EQ(entry.getTimes()[k], balloonTime(a, p, k)) << a << ", " << p;
            }
        }
    // An index past the last column or row answers an empty entry instead of throwing.
    EXPECT_EQ(polar->getEntry(72, 0).getBandCount(), 0u) << "off the grid";
    EXPECT_EQ(polar->getEntry(0, 37).getBandCount(), 0u) << "off the grid";
}

TEST(Polar, BalloonOfTheWrongSizeIsRefused)
{
    Polar polar(0, resolutionOf(10.0f));
    // A balloon needs columns x rows x bands values, here 36 x 19 x 28 = 19152.
    const std::size_t values = 36 * 19 * 28;
    // Times must be empty or exactly as long as the gains. A refused call stores nothing, so
    // hasBalloon stays false, and an empty times vector later reads as 0.
    EXPECT_FALSE(polar.setBalloon(std::vector<double>(values - 1, 0.0), {}));
    EXPECT_FALSE(polar.setBalloon(std::vector<double>(values, 0.0), std::vector<double>(values + 28, 0.0)));
    EXPECT_FALSE(polar.hasBalloon());
    ASSERT_TRUE(polar.setBalloon(std::vector<double>(values, 6.0), {}));
    // On-axis level 1 dB (the default block), attenuation 6 dB: 2e-5 * 10^(-5/20) Pa, no time.
    const acoustics::CepstralBasis entry = polar.getEntry(3, 4);
    EXPECT_NEAR(entry.getGains()[0], 2e-5 * std::pow(10.0, -5.0 / 20.0), 1e-18);
    EXPECT_EQ(entry.getTimes()[27], 0.0);
}

// The response toward a direction at (azimuth, polar angle) in degrees on the 5-degree formula
// balloon: linear in the polar angle, and linear in the azimuth between neighbouring columns,
// the last column blending toward column 0.
void expectFormula(const acoustics::CepstralBasis& r, double phiDeg, double thetaDeg, const std::string& what)
{
    // a0 wraps with % 72 so that phi 360 lands on column 0, and a1 wraps column 71 onto column 0
    // so the last column blends toward the first.
    const double phiS = phiDeg / 5.0;
    const double thetaS = thetaDeg / 5.0;
    const int a0 = static_cast<int>(phiS) % 72;
    const int a1 = (a0 + 1) % 72;
    const double fPhi = phiS - std::floor(phiS);
    // Rows clamp at 36, so theta 180 gives pTheta 36. Otherwise theta 92.5 gives thetaS 18.5, rows
    // 18 and 19 and pTheta 18.5, where the linear formula is evaluated directly.
    const int p0 = std::min(static_cast<int>(thetaS), 36);
    const int p1 = std::min(p0 + 1, 36);
    const double pTheta = p0 + (thetaS - std::floor(thetaS)) * (p1 - p0);
    ASSERT_EQ(r.getBandCount(), 28u) << what;
    EXPECT_EQ(r.getGainUnit(), acoustics::CepstralBasis::magnitude) << what;
    EXPECT_EQ(r.getMask().mask, 0xFFFFFFFFu) << what;
    for (int k = 0; k < 28; ++k)
    {
        const double gain = (1 - fPhi) * balloonGain(a0, pTheta, k) + fPhi * balloonGain(a1, pTheta, k);
        const double time = (1 - fPhi) * balloonTime(a0, pTheta, k) + fPhi * balloonTime(a1, pTheta, k);
        EXPECT_NEAR(r.getGains()[k], gain, 1e-9 * gain) << what << ", band " << k;
        // Times may be zero, so their tolerance adds 1 rather than being purely relative.
        EXPECT_NEAR(r.getTimes()[k], time, 1e-9 * (1 + time)) << what << ", band " << k;
    }
}

// Theta is measured from +x and phi from +y toward +z, so -z is phi 270. Zero, NaN and infinite
// vectors are expected at theta 90, phi 0, and the 1e-8 vector at theta 90, phi 45.
TEST(Polar, DirectivityAtTheEdgesOfTheGrid)
{
    const auto polar = formulaPolar(5.0f);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double almostFull = 2.0 * M_PI - 1e-9;
    struct Case { const char* what; Vec direction; double phi, theta; };
    const Case cases[] = {
        { "+x: on axis", { 2, 0, 0 }, 0, 0 },
        { "-x: straight back, both rows the last", { -3, 0, 0 }, 0, 180 },
        { "+y", { 0, 1, 0 }, 0, 90 },
        { "+z", { 0, 0, 1 }, 90, 90 },
        { "-z", { 0, 0, -1 }, 270, 90 },
        { "zero vector", { 0, 0, 0 }, 0, 90 },
        { "tiny vector counts as zero", { 1e-8, 1e-8, 1e-8 }, 45, 90 },
        { "NaN component", { nan, 1, 1 }, 0, 90 },
        { "infinite component", { 1, inf, 0 }, 0, 90 },
        { "phi just below 360", { 0, std::cos(almostFull), std::sin(almostFull) }, almostFull / degToRad, 90 },
        { "between grid points", { 1, 1, 1 }, 45, std::acos(1 / std::sqrt(3.0)) / degToRad },
        { "back half, last column", { -1, 1, -0.05 }, 360 + std::atan2(-0.05, 1) / degToRad,
          std::acos(-1 / std::sqrt(2.0025)) / degToRad },
    };
    for (const auto& c : cases)
        expectFormula(polar->getDirectivity(c.direction), c.phi, c.theta, c.what);
}

TEST(Polar, DirectivityOfRandomDirectionsMatchesTheFormula)
{
    const auto polar = formulaPolar(5.0f);
    std::mt19937_64 random(14);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    for (int i = 0; i < 200; ++i)
    {
        const Vec d{ component(random), component(random), component(random) };
        const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Negative atan2 results are moved into [180, 360) to match the azimuth range
        // expectFormula assumes.
        double phi = std::atan2(d.z, d.y) / degToRad;
        if (phi < 0)
            phi += 360;
        expectFormula(polar->getDirectivity(d), phi, std::acos(d.x / r) / degToRad, "direction " + std::to_string(i));
    }
}

// At 7 degrees the 51 columns end at 350. Every half-degree azimuth up to 360, at each of four x
// values, must give a positive band 0 and a band-27 gain no higher than the last grid point's.
TEST(Polar, DirectivityStaysOnTruncatedGrids)
{
    // 3 and 6 degrees leave a last column short of 360: the wrap must still land on the grid.
    for (const float step : { 3.0f, 6.0f, 7.0f })
    {
        const auto polar = formulaPolar(step);
        const double top = balloonGain(polar->getAzimuthCount() - 1, polar->getPolarCount() - 1, 27);
        for (int i = 0; i <= 720; ++i)
        {
            const double phi = i * 0.5 * degToRad;
            for (const double x : { -1.0, -0.3, 0.0, 0.7 })
            {
                const acoustics::CepstralBasis r = polar->getDirectivity({ x, std::cos(phi), std::sin(phi) });
                ASSERT_EQ(r.getBandCount(), 28u);
                ASSERT_GT(r.getGains()[0], 0.0) << step << " degrees, phi " << i * 0.5;
                ASSERT_LE(r.getGains()[27], top * (1 + 1e-12)) << step << " degrees, phi " << i * 0.5;
            }
        }
    }
}

TEST(Polar, DirectivityWithoutBalloonIsEmpty)
{
    const Polar polar(0, resolutionOf(5.0f));
    const acoustics::CepstralBasis r = polar.getDirectivity({ 1, 0, 0 });
    EXPECT_EQ(r.getBandCount(), 0u);
    EXPECT_TRUE(r.getTimes().empty());
}

// A block of all 2 gives a factor of 2 and a block of all 8 gives 1, while zero and negative
// values give 0.
TEST(Polar, BandFactorAndBlocks)
{
    Polar polar(0, resolutionOf(5.0f));
    struct Case { double v, factor; };
    for (const Case c : { Case{ 2.0, 2.0 }, Case{ 8.0, 1.0 }, Case{ 0.0, 0.0 }, Case{ -1.0, 0.0 } })
    {
        ASSERT_TRUE(polar.setBandBlock(4, MemoryBlock<double>(std::vector<double>(28, c.v))));
        EXPECT_EQ(polar.getBandFactor(), c.factor) << "v " << c.v;
    }
    // Blocks need 28 values and an index below 8. An untouched block 7 reads zeros.
    EXPECT_FALSE(polar.setBandBlock(2, MemoryBlock<double>(std::vector<double>(27, 1.0))));
    EXPECT_FALSE(polar.setBandBlock(8, MemoryBlock<double>(std::vector<double>(28, 1.0))));
    EXPECT_EQ(polar.getBandBlock(7).size(), 28u);
    EXPECT_EQ(polar.getBandBlock(7)[0], 0.0);
}

// Weights (0, 0) return the first block and (1, 1) the fourth. Blocks of unequal length give an
// empty result.
TEST(Polar, BilinearInterpolationEnds)
{
    using Block = MemoryBlock<double>;
    const Block a(std::vector<double>(28, 1.0)), b(std::vector<double>(28, 2.0)), c(std::vector<double>(28, 3.0)),
        d(std::vector<double>(28, 4.0));
    EXPECT_EQ(Block::interpolationBilinear(a, b, c, d, 0, 0)[5], 1.0);
    EXPECT_EQ(Block::interpolationBilinear(a, b, c, d, 1, 1)[5], 4.0);
    EXPECT_TRUE(Block::interpolationBilinear(a, b, c, Block(std::vector<double>(27, 4.0)), 0.5, 0.5).empty());
}

} // namespace
} // namespace velmora::measurement
