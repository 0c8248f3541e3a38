/*
 * Computes levels for requested frequencies from a programme spectrum map. pgmSpectrumCurve sizes
 * the output to freqs, asks levelAt for each frequency and rounds the results to one decimal.
 * levelAt brackets f between two map points and interpolates linearly.
 */
#include "acoustics/PgmSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::measurement {

namespace {

double levelAt(const PgmSpectrum& spectrum, double f)
{
    if (std::isnan(f))
        return std::numeric_limits<double>::quiet_NaN();
    const auto& [firstF, firstLevel] = *spectrum.begin();
    const auto& [lastF, lastLevel] = *spectrum.rbegin();
    if (f < firstF)
        return firstLevel;
    if (f >= lastF)
        return lastLevel;
    // Here firstF <= f < lastF, so upper_bound lands strictly inside the map and std::prev of it
    // is a valid point.
    const auto above = spectrum.upper_bound(f);
    const auto below = std::prev(above);
    const double fa = below->first;
    const double la = below->second;
    if (fa == f)
        return la;
    const double fb = above->first;
    const double lb = above->second;
    // Points too close to divide by give their mean.
    const double epsilon = 25.0 * std::numeric_limits<double>::epsilon();
    const double m = std::max(std::abs(fa), std::abs(fb));
    if (fa == fb || m < epsilon || epsilon * m >= std::abs(fb - fa))
        return (la + lb) / 2.0;
    // For example, points at 100 Hz (60 dB) and 200 Hz (70 dB) give 65 dB at 150 Hz.
    return la + (f - fa) * (lb - la) / (fb - fa);
}

} // namespace

MemoryBlock<double> pgmSpectrumCurve(const PgmSpectrum& spectrum, const MemoryBlock<double>& freqs)
{
    MemoryBlock<double> levels(freqs.size());
    if (spectrum.empty())
        return levels;
    for (std::size_t i = 0; i < freqs.size(); ++i)
        levels[i] = levelAt(spectrum, freqs[i]);
    levels.roundTo(1);
    return levels;
}

} // namespace velmora::measurement
