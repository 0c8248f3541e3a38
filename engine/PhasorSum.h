#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/MemoryBlock.h"

namespace velmora::measurement {

// The grid of the coherent sum of a frequency-response data set: the 433 exact 1/48-octave
// centres from 31.6 Hz to 15.85 kHz, ascending.
struct PhasorSum
{
    acoustics::Bandwidth bandwidth = acoustics::Bandwidth::FortyEighthOctave;
    MemoryBlock<double> freqs; // Hz
};

} // namespace velmora::measurement
