#include "acoustics/Phase.h"

namespace velmora::measurement {

bool Phase::phaseToDelay(double* values, const double* freqs, std::size_t n, Time)
{
    if (values == nullptr || freqs == nullptr || n == 0)
        return false;
    constexpr double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double divisor = twoPi * freqs[i];
        values[i] = (values[i] == 0.0 || divisor == 0.0) ? 0.0 : values[i] / divisor;
    }
    return true;
}

} // namespace velmora::measurement
