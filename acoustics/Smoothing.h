#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/MemoryBlock.h"

#include <cstdint>

namespace velmora::math {

// Fractional-octave smoothing of values on a 1/48-octave grid: a normalised Hann-window moving
// average over 2/b octaves, centred on each point and cut and renormalised at the grid's ends.
// Holds two constants only; one object may be read from any thread.
class Smoothing
{
public:
    // resolution: the points per octave of the data (the response's bandwidth).
    Smoothing(acoustics::Bandwidth resolution, acoustics::Bandwidth bandwidth);

    // Smooths data in place over the bandwidth b. Leaves data unchanged unless b is 1 to 12,
    // data is not empty and the resolution is 48. Taps of weight 0 contribute nothing, so a
    // silent point (-infinity dB) at the window's edge does not turn its neighbours into NaN.
    void smooth(MemoryBlock<double>& data, acoustics::Bandwidth b) const;

    std::int32_t getResolution() const { return resolution; }
    acoustics::Bandwidth getBandwidth() const { return bandwidth; }

private:
    std::int32_t resolution;
    acoustics::Bandwidth bandwidth;
};

} // namespace velmora::math
