/*
 * Maps frequencies onto bit positions of the 28 nominal third-octave centres, either by tolerant
 * equality or by nearest band.
 */
#include "acoustics/FrequencyMask.h"

#include "core/math/Tolerance.h"

#include <array>

namespace velmora::acoustics {

namespace {

constexpr std::array<double, 28> nominalCentres = { 31.5,  40,    50,    63,    80,    100,   125,
                                                    160,   200,   250,   315,   400,   500,   630,
                                                    800,   1000,  1250,  1600,  2000,  2500,  3150,
                                                    4000,  5000,  6300,  8000,  10000, 12500, 16000 };

} // namespace

std::uint32_t FrequencyMask::nominalFreqToMask(double f) noexcept
{
    for (std::size_t bit = 0; bit < nominalCentres.size(); ++bit)
        if (math::almostEqual(f, nominalCentres[bit]))
            return std::uint32_t{ 1 } << bit;
    return 0;
}

std::size_t FrequencyMask::nearestBand(double f) noexcept
{
    // Every threshold is a sum of two centres halved: exact in doubles.
    for (std::size_t bit = nominalCentres.size() - 1; bit > 0; --bit)
        if ((nominalCentres[bit - 1] + nominalCentres[bit]) * 0.5 <= f)
            return bit;
    return 0;
}

} // namespace velmora::acoustics
