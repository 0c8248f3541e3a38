/*
 * Table-driven checks of two FrequencyMask lookups over a band grid where index 0 is 31.5 Hz, 15
 * is 1000 Hz and 27 is 16000 Hz; a frequency's mask bit matches its band index.
 */
#include "acoustics/FrequencyMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using velmora::acoustics::FrequencyMask;

TEST(FrequencyMask_NominalFreqToMask, MatchesNominalCentresWithinTheTolerance)
{
    // Twenty epsilons above 1000 still matches and thirty do not, so the relative tolerance lies
    // between the two; zero, negative, NaN and off-grid values give mask 0.
    const struct
    {
        double f;
        std::uint32_t bits;
    } cases[] = {
        { 31.5, 1u }, { 1000.0, 0x8000u }, { std::nextafter(1000.0, 2000.0), 0x8000u },
        { 1000.0 * (1.0 + 20 * std::numeric_limits<double>::epsilon()), 0x8000u },
        { 1000.0 * (1.0 + 30 * std::numeric_limits<double>::epsilon()), 0u }, { 1001.0, 0u },
        { 16000.0, 1u << 27 }, { 20000.0, 0u }, { 0.0, 0u }, { -1000.0, 0u },
        { std::numeric_limits<double>::quiet_NaN(), 0u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyMask::nominalFreqToMask(c.f), c.bits) << c.f;
}

TEST(FrequencyMask_NearestBand, ThresholdsAreTheMeansOfNeighbouringCentres)
{
    // Switch points are midpoints: 35.75 is (31.5 + 40) / 2, 1125 is (1000 + 1250) / 2 and 14250
    // is (12500 + 16000) / 2; NaN gives 0 and 1e9 gives 27.
    const struct
    {
        double f;
        std::size_t band;
    } cases[] = {
        { 0.0, 0 },     { 35.7, 0 },   { 35.75, 1 },   { 1100.0, 15 },     { 1124.999, 15 }, { 1125.0, 16 },
        { 14249.0, 26 }, { 14250.0, 27 }, { 1e9, 27 }, { std::numeric_limits<double>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyMask::nearestBand(c.f), c.band) << c.f;
}
