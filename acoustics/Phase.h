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

    // x brought back by whole turns into [-half turn, half turn] (degrees or radians): n is |x|
    // in turns rounded half away from zero; x - n turns when x > 0, x + n turns otherwise, and
    // one more turn where that lands beyond half a turn. 180 degrees becomes -180, -180 stays.
    static double wrap(double x, bool degrees);
};

} // namespace velmora::measurement
