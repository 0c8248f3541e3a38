/*
 * Tests the OctaveBandFrequencies helpers, which list exact or nominal band centres and band
 * records between two limits for a Bandwidth and format frequencies as text, together with the
 * Bandwidth labels. Exact values are compared after rounding to three decimals; nominal tables are
 * compared directly.
 */
#include "acoustics/Bandwidth.h"
#include "acoustics/Frequency.h"
#include "acoustics/OctaveBandFrequencies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora::acoustics;

namespace {

// Values rounded to three decimals, as the nominal tables print them.
std::vector<double> rounded(const std::vector<double>& v)
{
    // Rounding to three decimals lets exact centres be compared with printed tables; 31.6227...
    // becomes 31.623.
    std::vector<double> out;
    for (double x : v)
        out.push_back(std::round(x * 1000.0) / 1000.0);
    return out;
}

} // namespace

TEST(OctaveBandFrequencies, ListLengthsForEveryBandwidth)
{
    // The counts follow 9b + 1 for a 1/b octave grid, 10 for octaves, 28 for thirds, 433 for
    // forty-eighths, and the nominal list, exact list and band records agree in count.
    const std::pair<int, std::size_t> lengths[] = {{1, 10},  {2, 19},   {3, 28},  {6, 55},
                                                   {12, 109}, {24, 217}, {48, 433}};
    for (const auto& [b, n] : lengths)
    {
        const auto bw = static_cast<Bandwidth>(b);
        EXPECT_EQ(OctaveBandFrequencies::getCenterFreqs(bw, Frequency::min, Frequency::max, false)
                      .size(),
                  n)
            << "bandwidth " << b;
        EXPECT_EQ(
            OctaveBandFrequencies::getCenterFreqs(bw, Frequency::min, Frequency::max, true).size(),
            n)
            << "bandwidth " << b;
        EXPECT_EQ(OctaveBandFrequencies::getBands(bw, Frequency::min, Frequency::max).size(), n)
            << "bandwidth " << b;
    }
}

TEST(OctaveBandFrequencies, OctaveAndThirdOctaveNominalValues)
{
    EXPECT_EQ(OctaveBandFrequencies::getCenterFreqs(Bandwidth::Octave, 31.5, 16000, true),
              (std::vector<double>{31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000}));
    EXPECT_EQ(OctaveBandFrequencies::getCenterFreqs(Bandwidth::ThirdOctave, 31.5, 16000, true),
              (std::vector<double>{31.5, 40,   50,   63,   80,    100,   125,   160,   200,  250,
                                   315,  400,  500,  630,  800,   1000,  1250,  1600,  2000, 2500,
                                   3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000}));
}

TEST(OctaveBandFrequencies, ExactCentres)
{
    // Exact centres step by 10^0.3 per octave around 1000: 1000 · 10^0.3 = 1995.262 and 1000 /
    // 10^1.5 = 31.623.
    EXPECT_EQ(rounded(OctaveBandFrequencies::getCenterFreqs(Bandwidth::Octave, 31.5, 16000, false)),
              (std::vector<double>{31.623, 63.096, 125.893, 251.189, 501.187, 1000, 1995.262,
                                   3981.072, 7943.282, 15848.932}));
    const auto third = OctaveBandFrequencies::getCenterFreqs(Bandwidth::ThirdOctave, 31.5, 16000,
                                                             false);
    // Third-octave steps are 10^0.1, so 31.623 · 10^0.1 = 39.811.
    EXPECT_EQ(rounded({third[0], third[1], third[2], third[27]}),
              (std::vector<double>{31.623, 39.811, 50.119, 15848.932}));
    const auto grid = OctaveBandFrequencies::getCenterFreqs(Bandwidth::FortyEighthOctave, 31.5,
                                                            16000, false);
    EXPECT_EQ(rounded({grid.front(), grid.back()}), (std::vector<double>{31.623, 15848.932}));
}

TEST(OctaveBandFrequencies, HalfOctaveNominalValuesKeepFourOrThreeDigits)
{
    // Half-octave nominals are shortened exact centres, 44.67 for 44.668 and 5620 for 5623.4.
    EXPECT_EQ(rounded(OctaveBandFrequencies::getCenterFreqs(Bandwidth::HalfOctave, 31.5, 16000,
                                                            true)),
              (std::vector<double>{31.62, 44.67, 63.1, 89.1, 125.9, 177.8, 251.2, 354.8, 501, 708,
                                   1000, 1413, 1995, 2818, 3981, 5620, 7940, 11220, 15850}));
}

TEST(OctaveBandFrequencies, OuterBandsBelongWhenTheirOwnValueIsInside)
{
    // Between 100 and 1000 the list starts at 125.893 and ends at 1000 itself, so a centre on the
    // upper limit counts as inside.
    EXPECT_EQ(rounded(OctaveBandFrequencies::getCenterFreqs(Bandwidth::Octave, 100, 1000, false)),
              (std::vector<double>{125.893, 251.189, 501.187, 1000}));
    const auto bands = OctaveBandFrequencies::getBands(Bandwidth::Octave, 31.5, 16000);
    ASSERT_EQ(bands.size(), 10u);
    // Edges lie half a step, 10^0.15, from the centre: 31.623 / 1.41254 = 22.387 and 15848.932 ·
    // 1.41254 ≈ 22387.2.
    EXPECT_NEAR(bands.front().lower, 22.387, 5e-4);
    EXPECT_NEAR(bands.back().upper, 22387.2, 0.05);
    EXPECT_EQ(bands.front().nominal, 31.5);
    EXPECT_EQ(bands.back().nominal, 16000);
    for (std::size_t i = 1; i < bands.size(); ++i)
        EXPECT_TRUE(bands[i - 1] < bands[i]);
}

TEST(OctaveBandFrequencies, ExactCentre794IsNominal800)
{
    const auto bands = OctaveBandFrequencies::getBands(Bandwidth::ThirdOctave, 700, 900);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_NEAR(bands[0].center, 794.328, 5e-4);
    EXPECT_EQ(bands[0].nominal, 800.0);
}

TEST(OctaveBandFrequencies, InvalidBandwidthOrLimitsGiveEmptyLists)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int b;
        double fmin, fmax;
    };
    // Bandwidths 0, -1 and -2 (Broadband, All Bands and Vocal Bands by the labels below) and
    // limits that are zero, equal, reversed, NaN or infinite each give empty lists from all three
    // functions.
    const Case cases[] = {{0, 31.5, 16000},  {-1, 31.5, 16000}, {-2, 31.5, 16000},
                          {3, 0, 16000},     {3, 100, 100},     {3, 200, 100},
                          {3, nan, 16000},   {3, 31.5, nan},    {3, 31.5, inf}};
    for (const auto& c : cases)
    {
        const auto bw = static_cast<Bandwidth>(c.b);
        EXPECT_TRUE(OctaveBandFrequencies::getCenterFreqs(bw, c.fmin, c.fmax, false).empty())
            << c.b << " " << c.fmin << " " << c.fmax;
        EXPECT_TRUE(OctaveBandFrequencies::getCenterFreqs(bw, c.fmin, c.fmax, true).empty());
        EXPECT_TRUE(OctaveBandFrequencies::getBands(bw, c.fmin, c.fmax).empty());
    }
}

TEST(OctaveBandFrequencies, FormatFreq)
{
    // Below 1000 Hz values print with up to two decimals and trailing zeros dropped; at or above
    // it they print in kHz, where 1.25 stays short while 8015.75 shows 8.02, 1000.4 shows 1.0 and
    // 1995.262 shows 2.00; zero, negative and NaN give an empty string.
    const std::pair<double, const char*> cases[] = {
        {31.5, "31.5 Hz"},    {63, "63 Hz"},         {1000, "1 kHz"},
        {1250, "1.25 kHz"},   {1600, "1.6 kHz"},     {3150, "3.15 kHz"},
        {6300, "6.3 kHz"},    {12500, "12.5 kHz"},   {8015.75, "8.02 kHz"},
        {794.328, "794.33 Hz"}, {1000.4, "1.0 kHz"}, {1995.262, "2.00 kHz"},
        {999.99, "999.99 Hz"}, {0, ""},              {-5, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& [f, text] : cases)
        EXPECT_EQ(OctaveBandFrequencies::formatFreq(f), text) << "for " << f;
}

TEST(OctaveBandFrequencies, FreqsToString_RangeOnlyForExactlyTwoValues)
{
    using Texts = std::vector<std::string>;
    // Only exactly two values with the flag set join into one low-to-high text; three values stay
    // separate and an empty list gives nothing.
    EXPECT_EQ(OctaveBandFrequencies::freqsToString({1000, 4000}, false),
              (Texts{"1 kHz", "4 kHz"}));
    EXPECT_EQ(OctaveBandFrequencies::freqsToString({1000, 4000}, true), (Texts{"1 kHz - 4 kHz"}));
    EXPECT_EQ(OctaveBandFrequencies::freqsToString({31.5, 1000, 4000}, true),
              (Texts{"31.5 Hz", "1 kHz", "4 kHz"}));
    EXPECT_TRUE(OctaveBandFrequencies::freqsToString({}, true).empty());
}

TEST(Bandwidth, Labels)
{
    // Each defined Bandwidth value has a label; 4 and -3 are undefined and give an empty string.
    const std::pair<int, const char*> cases[] = {
        {0, "Broadband"},    {1, "Octave"},       {2, "1/2 Octave"},  {3, "1/3 Octave"},
        {6, "1/6 Octave"},   {12, "1/12 Octave"}, {24, "1/24 Octave"}, {48, "1/48 Octave"},
        {-1, "All Bands"},   {-2, "Vocal Bands"}, {4, ""},            {-3, ""},
    };
    for (const auto& [b, label] : cases)
        EXPECT_EQ(bandwidthToString(static_cast<Bandwidth>(b)), label) << "bandwidth " << b;
}
