#pragma once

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

    std::uint32_t mask = 0xFFFFFFFFu;
};

} // namespace velmora::acoustics
