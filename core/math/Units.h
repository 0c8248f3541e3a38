#pragma once

// The unit factors every layer converts with, written once.
namespace velmora::math {

// Degrees in one radian (180 / pi) and radians in one degree (pi / 180).
inline constexpr double degreesPerRadian = 57.29577951308232;
inline constexpr double radiansPerDegree = 0.017453292519943295;

// ln(10) / 20: a level of x dB is the amplitude ratio exp(x * amplitudeExponentPerDecibel),
// that is 10^(x / 20).
inline constexpr double amplitudeExponentPerDecibel = 0.11512925464970229;

} // namespace velmora::math
