/*
 * Builds frequency responses in one of two ways: from a complex spectrum plus a grid, reconciling
 * any length mismatch, or from dB levels and degree phases converted to power and radians. Copying
 * deep-copies the arrays and clones the weighting while sharing the smoothing; copy assignment
 * goes through a copy and a swap.
 */
#include "acoustics/FrequencyResponse.h"

#include "acoustics/Decibel.h"
#include "core/math/Units.h"

#include <utility>

namespace velmora::measurement {

using acoustics::Complex;

FrequencyResponse::FrequencyResponse() = default;

FrequencyResponse::FrequencyResponse(acoustics::Bandwidth bandwidth, Complex responseIn,
                                     MemoryBlock<double> freqsIn)
    : bandwidth(bandwidth), freqs(std::move(freqsIn)), response(std::move(responseIn))
{
    const std::size_t g = freqs.size();
    const std::size_t c = response.first.size();
    // Example: with a grid of 5 and a spectrum of 3 whose second array is also 3, the grid is
    // replaced by 3 zeros; with a second array of 2, the spectrum is rebuilt to 5 instead.
    if (g == c)
        return;
    if (c != 0 && response.second.size() == c)
    {
        freqs = MemoryBlock<double>(c);
        return;
    }
    // An empty grid with an incomplete spectrum leaves both exactly as given.
    if (g == 0)
        return;
    // In this branch the first array is replaced by g zeros, whatever it held.
    response.first = MemoryBlock<double>(g);
    if (response.second.size() != g)
        response.second = MemoryBlock<double>(g);
}

FrequencyResponse::FrequencyResponse(acoustics::Bandwidth bandwidth,
                                     MemoryBlock<double> magnitudesDb,
                                     MemoryBlock<double> phasesDeg, MemoryBlock<double> freqsIn,
                                     double)
    : bandwidth(bandwidth), freqs(std::move(freqsIn)),
      response(Complex::Rectangular, freqs.size(), 0.0, 0.0)
{
    const std::size_t g = freqs.size();
    if (magnitudesDb.size() != g || phasesDeg.size() != g)
        return;
    // Reference 1 is not a recognised amplitude, so 20 dB becomes about 100 in power. When all
    // lengths are 0 this returns false and the empty arrays pass through.
    acoustics::Decibel::DecibelToPower(magnitudesDb.data(), magnitudesDb.size(), 1.0);
    phasesDeg *= math::radiansPerDegree;
    response = Complex(Complex::Normal, std::move(magnitudesDb), std::move(phasesDeg));
}

FrequencyResponse::FrequencyResponse(const FrequencyResponse& other)
    : delay(other.delay), extraValue(other.extraValue), extraFlag(other.extraFlag),
      bandwidth(other.bandwidth), mask(other.mask), freqs(other.freqs), response(other.response),
      weighting(other.weighting ? other.weighting->clone() : nullptr), smoothing(other.smoothing)
{
}

// MemoryBlock moves reset the source's counts to 0.
FrequencyResponse::FrequencyResponse(FrequencyResponse&& other) noexcept
    : delay(other.delay), extraValue(other.extraValue), extraFlag(other.extraFlag),
      bandwidth(other.bandwidth), mask(other.mask), freqs(std::move(other.freqs)),
      response(std::move(other.response)), weighting(std::move(other.weighting)),
      smoothing(std::move(other.smoothing))
{
}

FrequencyResponse& FrequencyResponse::operator=(const FrequencyResponse& other)
{
    // The copy is made first, so a failing weighting clone leaves this object untouched.
    FrequencyResponse copy(other);
    swap(copy);
    return *this;
}

FrequencyResponse& FrequencyResponse::operator=(FrequencyResponse&& other) noexcept
{
    if (this == &other)
        return *this;
    bandwidth = other.bandwidth;
    mask = other.mask;
    freqs = std::move(other.freqs);
    response = std::move(other.response);
    weighting = std::move(other.weighting);
    smoothing = std::move(other.smoothing);
    delay = other.delay;
    extraValue = other.extraValue;
    extraFlag = other.extraFlag;
    return *this;
}

FrequencyResponse::~FrequencyResponse() = default;

void FrequencyResponse::swap(FrequencyResponse& other) noexcept
{
    using std::swap;
    swap(delay, other.delay);
    swap(extraValue, other.extraValue);
    swap(extraFlag, other.extraFlag);
    swap(bandwidth, other.bandwidth);
    swap(mask, other.mask);
    swap(freqs, other.freqs);
    swap(response, other.response);
    swap(weighting, other.weighting);
    swap(smoothing, other.smoothing);
}

} // namespace velmora::measurement
