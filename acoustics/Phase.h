#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::measurement {

// Conversions of phase curves.
class Phase
{
public:
    // The unit a phase value comes in.
    enum Time : std::int32_t
    {
        Radians = 0
    };

    // values[i] (radians) <- values[i] / (2 pi freqs[i]) in seconds, whatever unit is passed; 0
    // where the value or the frequency is 0. False, with nothing changed, for a null pointer or
    // n = 0.
    static bool phaseToDelay(double* values, const double* freqs, std::size_t n,
                             Time unit = Radians);
};

} // namespace velmora::measurement
