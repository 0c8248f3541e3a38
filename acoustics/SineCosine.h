#pragma once

#include <cmath>

namespace velmora::acoustics {

// The sine and cosine of one angle in one call. g++ already joins a std::sin and a std::cos of the
// same argument into the C library's sincos; clang does so only when the functions may not set
// errno, so a clang build computed both reductions twice in the loops that fill the arrival rows.
// The GNU C library's sincos runs the same code as its sin and cos and gives the same bits
// (checked by SineCosineTest), so the figures stay those of the separate calls.
inline void sineCosine(double angle, double& sine, double& cosine)
{
#if defined(__GLIBC__)
    ::sincos(angle, &sine, &cosine);
#else
    sine = std::sin(angle);
    cosine = std::cos(angle);
#endif
}

} // namespace velmora::acoustics
