#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::acoustics {

// A set of third-octave bands: bit i stands for band i of the band grid (bit 0 = 31.5 Hz,
// bit 27 = 16 kHz); bits 28 to 31 belong to no band. All bits are set by default.
class FrequencyMask
{
public:
    FrequencyMask() = default;
    explicit FrequencyMask(std::uint32_t bits) noexcept : mask(bits) {}
    FrequencyMask(const FrequencyMask&) = default;
    FrequencyMask& operator=(const FrequencyMask&) = default;
    virtual ~FrequencyMask() = default;

    // The bit of the band whose nominal centre (31.5, 40, ... 16000 Hz) equals f within the
    // system's tolerance; 0 when f is no nominal centre.
    static std::uint32_t nominalFreqToMask(double f) noexcept;

    // The band nearest to f: the highest band whose lower threshold (the mean of its nominal
    // centre and the one below) is at or below f; band 0 below 35.75 Hz and for NaN.
    static std::size_t nearestBand(double f) noexcept;

    std::uint32_t mask = 0xFFFFFFFFu;
};

} // namespace velmora::acoustics
