#pragma once

// Values several acoustics tests share: pi to the digits the reference rows use, the bin spacing
// of the 4097-bin response grid, and a block's values as a vector to compare with.

#include "acoustics/MemoryBlock.h"

#include <limits>
#include <vector>

inline constexpr double pi = 3.141592653589793;
inline constexpr double binHz = 24000.0 / 4096.0;
inline const double minusInfinity = -std::numeric_limits<double>::infinity();

inline std::vector<double> values(const velmora::MemoryBlock<double>& b)
{
    return std::vector<double>(b.begin(), b.end());
}
