#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/Complex.h"
#include "acoustics/FrequencyMask.h"
#include "acoustics/MemoryBlock.h"
#include "acoustics/Smoothing.h"
#include "acoustics/Weighting.h"

#include <memory>

namespace velmora::measurement {

// A complex response on an explicit frequency grid (Hz). It owns its grid, spectrum and
// weighting; the smoothing is shared between copies. No lock: one response belongs to one
// thread at a time.
class FrequencyResponse
{
public:
    FrequencyResponse();

    // Takes both by value. When the lengths disagree, a complete spectrum (both arrays of one
    // length) wins and the grid becomes zeros of its length; otherwise a non-empty grid wins
    // and the spectrum is rebuilt to its length (a fitting second array is kept). The form is
    // never changed.
    FrequencyResponse(acoustics::Bandwidth bandwidth, acoustics::Complex response,
                      MemoryBlock<double> freqs);

    // From levels in dB and phases in degrees: power and phase (radians) in the Normal form.
    // Lengths that disagree give a zero spectrum of the grid's length in the Rectangular form.
    // The trailing value has no effect.
    FrequencyResponse(acoustics::Bandwidth bandwidth, MemoryBlock<double> magnitudesDb,
                      MemoryBlock<double> phasesDeg, MemoryBlock<double> freqs, double = 0.0);

    // Deep copy with a clone of the weighting; the smoothing is shared.
    FrequencyResponse(const FrequencyResponse& other);
    // Takes everything over; the source keeps no arrays, weighting or smoothing.
    FrequencyResponse(FrequencyResponse&& other) noexcept;
    FrequencyResponse& operator=(const FrequencyResponse& other);
    FrequencyResponse& operator=(FrequencyResponse&& other) noexcept;
    virtual ~FrequencyResponse();

    void swap(FrequencyResponse& other) noexcept;

    double delay = 0.0;      // the phase query keeps its data set's delay here
    double extraValue = 0.0; // carried along by copies; no operation reads it
    bool extraFlag = false;  // carried along by copies; no operation reads it
    acoustics::Bandwidth bandwidth = acoustics::Bandwidth::Broadband; // 48 on the data-set grid
    acoustics::FrequencyMask mask;                                    // all bits set
    MemoryBlock<double> freqs;                                        // Hz
    acoustics::Complex response;
    std::unique_ptr<Weighting> weighting;
    std::shared_ptr<math::Smoothing> smoothing;
};

} // namespace velmora::measurement
