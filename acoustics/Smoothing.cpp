#include "acoustics/Smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora::math {

namespace {

constexpr int gridResolution = 48;
constexpr int widestBandwidth = 12; // narrowest window that still has 2 x 4 points

// Sum of w[first] ... w[last - 1], in order from 0.
double tapSum(const std::vector<double>& w, std::ptrdiff_t first, std::ptrdiff_t last)
{
    double sum = 0.0;
    for (std::ptrdiff_t t = first; t < last; ++t)
        sum += w[t];
    return sum;
}

// The normalised taps of one half-width a = 48 / b. A point's window slice depends only on how
// far the point lies from the grid's ends, so every normalised tap is computed once per process:
//   full[t]        the whole window (points at least a from both ends);
//   left[t][i]     point i < a, cut at the lower end (taps a - i ... 2a);
//   right[t][m]    point n - a + 1 + m, cut at the upper end (taps 0 ... 2a - 2 - m).
// Each slice is divided by its own sum. Taps 0 and 2a weigh 0 and are never used.
struct Kernel
{
    std::ptrdiff_t a = 0;
    std::vector<double> w;
    std::vector<double> full;
    std::vector<double> left;  // (2a + 1) x a
    std::vector<double> right; // (2a + 1) x (a - 1)

    explicit Kernel(std::ptrdiff_t halfWidth) : a(halfWidth)
    {
        const double twoPi = 6.283185307179586;
        const std::ptrdiff_t taps = 2 * a + 1;
        // Hann taps w[k] = (1 - cos(k * 2pi * (1 / 2a))) * 0.5: w[0] = w[2a] = 0, w[a] = 1.
        w.resize(taps);
        for (std::ptrdiff_t k = 0; k < taps; ++k)
            w[k] = (1.0 - std::cos(static_cast<double>(k) * twoPi
                                   * (1.0 / static_cast<double>(2 * a))))
                   * 0.5;

        full.resize(taps);
        const double fullSum = tapSum(w, 0, taps);
        for (std::ptrdiff_t t = 0; t < taps; ++t)
            full[t] = w[t] / fullSum;

        left.assign(taps * a, 0.0);
        for (std::ptrdiff_t i = 0; i < a; ++i)
        {
            const double sum = tapSum(w, a - i, taps);
            for (std::ptrdiff_t t = a - i; t < taps; ++t)
                left[t * a + i] = w[t] / sum;
        }

        right.assign(taps * (a - 1), 0.0);
        for (std::ptrdiff_t m = 0; m < a - 1; ++m)
        {
            const std::ptrdiff_t last = 2 * a - 1 - m; // a + (n - i) with n - i = a - 1 - m
            const double sum = tapSum(w, 0, last);
            for (std::ptrdiff_t t = 0; t < last; ++t)
                right[t * (a - 1) + m] = w[t] / sum;
        }
    }
};

// The kernels of b = 1 ... 12, built once (thread-safe static initialisation).
const Kernel& kernelFor(std::ptrdiff_t a)
{
    static const std::vector<Kernel> kernels = [] {
        std::vector<Kernel> all;
        for (int b = 1; b <= widestBandwidth; ++b)
            all.emplace_back(gridResolution / b);
        return all;
    }();
    for (const Kernel& k : kernels)
        if (k.a == a)
            return k;
    return kernels.front();
}

// Point i of a series too short for the tables (cut at both ends): the slice that puts tap a
// on index i, normalised on the spot.
void smoothPoint(const Kernel& kernel, const double* in, double* out, std::ptrdiff_t n,
                 std::ptrdiff_t i)
{
    const std::ptrdiff_t a = kernel.a;
    const std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - a);
    const std::ptrdiff_t e = std::min(n, i + a);
    const std::ptrdiff_t first = i < a ? a - i : 0;
    const std::ptrdiff_t last = i + a > n ? a + n - i : 2 * a + 1;
    const double sum = tapSum(kernel.w, first, last);
    double acc = 0.0;
    for (std::ptrdiff_t k = j; k < e; ++k)
    {
        const double tap = kernel.w[first + (k - j)] / sum;
        if (tap != 0.0)
            acc += in[k] * tap;
    }
    out[i] = acc;
}

} // namespace

Smoothing::Smoothing(acoustics::Bandwidth resolution, acoustics::Bandwidth bandwidth)
    : resolution(static_cast<std::int32_t>(resolution)), bandwidth(bandwidth)
{
}

// Output i is the sum over k = max(0, i - a) ... min(n, i + a) - 1 of in[k] times the
// normalised tap that falls on k, added in ascending k from 0. The loops below run tap by tap
// over all points at once: each point still receives its terms in ascending k, so the result is
// the same to the bit, and the inner loops are independent and vectorise.
void Smoothing::smooth(MemoryBlock<double>& data, acoustics::Bandwidth bandwidthArg) const
{
    const int b = static_cast<int>(bandwidthArg);
    if (b < 1 || b > widestBandwidth || data.empty() || resolution != gridResolution)
        return;

    const Kernel& kernel = kernelFor(gridResolution / b);
    const std::ptrdiff_t a = kernel.a;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(data.size());
    const MemoryBlock<double> copy(data);
    const double* __restrict in = copy.data();
    double* __restrict out = data.data();

    if (n < 2 * a - 1)
    {
        for (std::ptrdiff_t i = 0; i < n; ++i)
            smoothPoint(kernel, in, out, n, i);
        return;
    }

    // Points [0, a) are cut below, [a, n - a] see the whole window, (n - a, n) are cut above.
    const std::ptrdiff_t rightFirst = n - a + 1;
    std::fill(out, out + n, 0.0);
    for (std::ptrdiff_t t = 1; t < 2 * a; ++t)
    {
        const double* leftTaps = kernel.left.data() + t * a;
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, a - t); i < a; ++i)
            out[i] += in[i - a + t] * leftTaps[i];

        const double tap = kernel.full[t];
        const double* src = in + t; // in[i - a + t] for i = a + m
        double* dst = out + a;
        for (std::ptrdiff_t m = 0; m < rightFirst - a; ++m)
            dst[m] += src[m] * tap;

        const double* rightTaps = kernel.right.data() + t * (a - 1);
        const std::ptrdiff_t rightCount = std::min<std::ptrdiff_t>(a - 1, 2 * a - 1 - t);
        for (std::ptrdiff_t m = 0; m < rightCount; ++m)
            out[rightFirst + m] += in[rightFirst + m - a + t] * rightTaps[m];
    }
}

} // namespace velmora::math
