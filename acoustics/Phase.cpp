/*
 * Converts phase values to delays in place, and wraps angles into half a turn on either side of
 * zero.
 */
#include "acoustics/Phase.h"

#include <cmath>

namespace velmora::measurement {

bool Phase::phaseToDelay(double* values, const double* freqs, std::size_t n, Time)
{
    if (values == nullptr || freqs == nullptr || n == 0)
        return false;
    constexpr double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double divisor = twoPi * freqs[i];
        // The zero checks keep a 0 Hz bin from dividing by zero.
        values[i] = (values[i] == 0.0 || divisor == 0.0) ? 0.0 : values[i] / divisor;
    }
    return true;
}

double Phase::wrap(double x, bool degrees)
{
    const double turn = degrees ? 360.0 : 6.283185307179586;
    const double half = degrees ? 180.0 : 3.141592653589793;
    const double perTurn = degrees ? 0.002777777777777778 : 0.15915494309189535;
    // For example, x = 540 degrees gives n = round(1.5) = 2 and y = 540 - 720 = -180, which is
    // kept; x = 190 gives n = 1 and y = -170.
    const double n = std::round(std::abs(x) * perTurn);
    double y = x <= 0.0 ? x + n * turn : x - n * turn;
    if (y < -half)
        y += turn;
    else if (y > half)
        y -= turn;
    return y;
}

} // namespace velmora::measurement
