#pragma once

#include <cstdint>
#include <string>

namespace velmora::acoustics {

// A fractional-octave band width: the value is the denominator of the fraction of an octave.
// The negative values stand for single wide bands. Band operations accept any positive value.
enum class Bandwidth : std::int32_t
{
    VocalBands = -2,
    AllBands = -1,
    Broadband = 0,
    Octave = 1,
    HalfOctave = 2,
    ThirdOctave = 3,
    SixthOctave = 6,
    TwelfthOctave = 12,
    TwentyFourthOctave = 24,
    FortyEighthOctave = 48
};

// The label clients use as the bandwidth's name ("1/3 Octave"); empty for an unnamed value.
std::string bandwidthToString(Bandwidth bandwidth);

// The bandwidth a client's name stands for: the first named bandwidth ("Octave", "1/3 Octave",
// "1/2 Octave", "1/6 Octave", "1/12 Octave", "1/24 Octave", "1/48 Octave", "All Bands",
// "Vocal Bands") whose name equals it without regard to case, at full length; Broadband (0) for
// any other text.
Bandwidth bandwidthFromString(const std::string& name);

} // namespace velmora::acoustics
