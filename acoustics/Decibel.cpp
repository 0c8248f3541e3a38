/*
 * Converts caller arrays in place between decibels, magnitudes and powers, walking each array
 * once. The dB conversions share powerReference, which squares the two recognised amplitude
 * references, so one stored reference serves both the magnitude and the power forms.
 */
#include "acoustics/Decibel.h"

#include <cmath>

namespace velmora::acoustics {

// The comparison is exact: 2e-5 gives 4e-10, while 2.0001e-5 comes back unchanged and is treated
// as a power.
double Decibel::powerReference(double reference) noexcept
{
    // Amplitude references of pressure and voltage; anything else is a power already.
    if (reference == 2e-5 || reference == 0.7746)
        return reference * reference;
    return reference;
}

// The dB-to-linear conversions use exp with a stored factor rather than a power of ten, so
// 20 dB is 10.000000000000002, not 10.
bool Decibel::DecibelToMagnitude(double* values, unsigned long count, double reference)
{
    if (values == nullptr || count == 0)
        return false;
    // ln(10)/20 turns a dB value into a natural exponent for an amplitude; it is computed once, on
    // the first call.
    static const double reciprocal = std::log(10.0) / 20.0;
    for (unsigned long i = 0; i < count; ++i)
        values[i] = std::exp(values[i] * reciprocal) * reference;
    return true;
}

bool Decibel::DecibelToPower(double* values, unsigned long count, double reference)
{
    if (values == nullptr || count == 0)
        return false;
    static const double reciprocal = std::log(10.0) / 10.0;
    const double r2 = powerReference(reference);
    for (unsigned long i = 0; i < count; ++i)
        values[i] = std::exp(values[i] * reciprocal) * r2;
    return true;
}

bool Decibel::PowerToDecibel(double* values, unsigned long count, double reference)
{
    if (values == nullptr || count == 0)
        return false;
    const double r2 = powerReference(reference);
    // k multiplies instead of dividing per element. With reference 1, a power of 100 gives 10
    // log10(100) = 20 dB, and a power of 0 gives negative infinity.
    const double k = r2 == 0.0 ? 1.0 : 1.0 / r2;
    for (unsigned long i = 0; i < count; ++i)
        values[i] = 10.0 * std::log10(std::abs(values[i]) * k);
    return true;
}

bool Decibel::MagnitudeToDecibel(double* values, unsigned long count, double)
{
    if (values == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        values[i] = 20.0 * std::log10(std::abs(values[i]));
    return true;
}

bool Decibel::MagnitudeToPower(double* values, unsigned long count)
{
    if (values == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        values[i] = values[i] * values[i];
    return true;
}

bool Decibel::PowerToMagnitude(double* values, unsigned long count)
{
    if (values == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        values[i] = values[i] > 0.0 ? std::sqrt(values[i]) : 0.0;
    return true;
}

} // namespace velmora::acoustics
