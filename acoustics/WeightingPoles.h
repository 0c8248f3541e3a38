#pragma once

namespace velmora::measurement::weightingPoles {

// Squared pole frequencies (Hz^2) of the IEC 61672-1 weightings, as double products: the
// second and fourth differ in their last bits from the doubles nearest to 544496.41 and 424.36.
constexpr double f1Squared = 20.6 * 20.6;     // 424.36000000000007
constexpr double f2Squared = 107.7 * 107.7;   // 11599.29
constexpr double f3Squared = 737.9 * 737.9;   // 544496.4099999999
constexpr double f4Squared = 12194.0 * 12194.0; // 148693636

// Normalisation offsets that put the curves at 0 dB at 1 kHz.
constexpr double aOffsetDb = 2.0;
constexpr double cOffsetDb = 0.062;

} // namespace velmora::measurement::weightingPoles
