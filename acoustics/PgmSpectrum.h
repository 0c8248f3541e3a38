#pragma once

#include "acoustics/MemoryBlock.h"

#include <map>

namespace velmora::measurement {

// A programme spectrum: level (dB) by frequency (Hz).
using PgmSpectrum = std::map<double, double>;

// The spectrum at each frequency, linear in Hz between its points and held flat beyond its
// ends, rounded to 0.1 dB. A NaN frequency gives a NaN level.
MemoryBlock<double> pgmSpectrumCurve(const PgmSpectrum& spectrum, const MemoryBlock<double>& freqs);

} // namespace velmora::measurement
