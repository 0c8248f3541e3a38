/*
 * Maps Bandwidth values to and from the labels clients use. Parsing compares against the same
 * label function, so the two directions stay in step.
 */
#include "acoustics/Bandwidth.h"

#include "core/EqualIgnoreCase.h"

namespace velmora::acoustics {

std::string bandwidthToString(Bandwidth bandwidth)
{
    switch (bandwidth)
    {
        case Bandwidth::VocalBands: return "Vocal Bands";
        case Bandwidth::AllBands: return "All Bands";
        case Bandwidth::Broadband: return "Broadband";
        case Bandwidth::Octave: return "Octave";
        case Bandwidth::HalfOctave: return "1/2 Octave";
        case Bandwidth::ThirdOctave: return "1/3 Octave";
        case Bandwidth::SixthOctave: return "1/6 Octave";
        case Bandwidth::TwelfthOctave: return "1/12 Octave";
        case Bandwidth::TwentyFourthOctave: return "1/24 Octave";
        case Bandwidth::FortyEighthOctave: return "1/48 Octave";
    }
    // Reached for an enum value not named above, such as a cast integer, and gives an empty
    // string.
    return {};
}

Bandwidth bandwidthFromString(const std::string& name)
{
    // Broadband is left out, so its label is never matched. The text "Broadband", like any
    // unmatched text, still gets Broadband through the fallback.
    static constexpr Bandwidth named[] = { Bandwidth::Octave,        Bandwidth::ThirdOctave,
                                           Bandwidth::HalfOctave,    Bandwidth::SixthOctave,
                                           Bandwidth::TwelfthOctave, Bandwidth::TwentyFourthOctave,
                                           Bandwidth::FortyEighthOctave, Bandwidth::AllBands,
                                           Bandwidth::VocalBands };
    for (const Bandwidth b : named)
        if (std::equalIgnoreCase(name, bandwidthToString(b)))
            return b;
    return Bandwidth::Broadband;
}

} // namespace velmora::acoustics
