#pragma once

namespace velmora::acoustics {

// In-place conversions between decibels, magnitudes and powers. Each returns false and changes
// nothing for a null array or a count of 0. A reference of exactly 2e-5 (20 uPa) or 0.7746
// (0.7746 V) is an amplitude and is squared for the power conversions; any other reference is
// taken as a power reference already.
class Decibel
{
public:
    // v <- exp(v * ln(10)/20) * reference
    static bool DecibelToMagnitude(double* values, unsigned long count, double reference);
    // v <- exp(v * ln(10)/10) * powerReference
    static bool DecibelToPower(double* values, unsigned long count, double reference);
    // v <- 10 log10(|v| / powerReference); a power reference of 0 counts as 1
    static bool PowerToDecibel(double* values, unsigned long count, double reference);
    // v <- 20 log10(|v|); the reference is not applied
    static bool MagnitudeToDecibel(double* values, unsigned long count, double reference);
    // v <- v * v
    static bool MagnitudeToPower(double* values, unsigned long count);
    // v <- sqrt(v) for v > 0, else 0 (NaN included)
    static bool PowerToMagnitude(double* values, unsigned long count);

private:
    static double powerReference(double reference) noexcept;
};

} // namespace velmora::acoustics
