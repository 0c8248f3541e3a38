#pragma once

#include "optimization/Interpolation.h"

#include <cstdint>

namespace velmora::optimization {

// A cabinet is this many keel samples long: a cabinet keel has 31 points, an array keel of n
// cabinets 30n + 1.
constexpr int64_t KeelSamplesPerCabinet = 30;

// A length in cabinets as keel samples, halves away from zero.
inline int64_t cabinetsToSamples(double cabinets)
{
    return roundToCount(cabinets * static_cast<double>(KeelSamplesPerCabinet));
}

} // namespace velmora::optimization
