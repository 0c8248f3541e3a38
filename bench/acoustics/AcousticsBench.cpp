// Element-wise array operations and 1/48-octave smoothing, each beside a baseline over the same
// data in the same run: a plain loop over std::vector, or memcpy of the same bytes (the memory
// bandwidth bound). The ratio of the two times is the figure to watch.

#include "acoustics/MemoryBlock.h"
#include "acoustics/OctaveBandFrequencies.h"
#include "acoustics/Smoothing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using velmora::MemoryBlock;
using velmora::acoustics::Bandwidth;
using Block = MemoryBlock<double>;

namespace {

// Deterministic data: the sine scaled by 40 and shifted by -20 gives values in [-60, 20]; the seed
// makes the two operands differ.
std::vector<double> series(std::size_t n, double seed)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(seed + 0.37 * static_cast<double>(i)) * 40.0 - 20.0;
    return v;
}

void setBytes(benchmark::State& state, std::size_t arrays)
{
    // Total bytes: iterations × elements × 8 × arrays touched. For 433 elements and two arrays
    // each iteration counts 6928 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0)
                            * static_cast<int64_t>(sizeof(double) * arrays));
}

// ------------------------------------------------------------------ element-wise

void BM_Add_MemoryBlock(benchmark::State& state)
{
    Block a(series(state.range(0), 1.0));
    const Block b(series(state.range(0), 2.0));
    for (auto _ : state)
    {
        // a is updated in place each iteration, so its values drift; the result is never checked.
        a += b;
        // DoNotOptimize and ClobberMemory make the stores observable, so the loop cannot be
        // dropped or moved out of the timed region.
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

void BM_Add_PlainLoop(benchmark::State& state)
{
    std::vector<double> a = series(state.range(0), 1.0);
    const std::vector<double> b = series(state.range(0), 2.0);
    for (auto _ : state)
    {
        const std::size_t n = a.size();
        for (std::size_t i = 0; i < n; ++i)
            a[i] += b[i];
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

void BM_Multiply_MemoryBlock(benchmark::State& state)
{
    Block a(std::vector<double>(state.range(0), 1.0));
    // The factor 1.0000001 keeps a near 1: after ten million iterations it is about e ≈ 2.72, so
    // no overflow or denormal slows later iterations.
    const Block b(std::vector<double>(state.range(0), 1.0000001));
    for (auto _ : state)
    {
        a *= b;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

void BM_Multiply_PlainLoop(benchmark::State& state)
{
    std::vector<double> a(state.range(0), 1.0);
    const std::vector<double> b(state.range(0), 1.0000001);
    for (auto _ : state)
    {
        const std::size_t n = a.size();
        for (std::size_t i = 0; i < n; ++i)
            a[i] *= b[i];
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

void BM_Scale_MemoryBlock(benchmark::State& state)
{
    Block a(std::vector<double>(state.range(0), 1.0));
    for (auto _ : state)
    {
        a *= 1.0000001;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 1);
}

void BM_Scale_PlainLoop(benchmark::State& state)
{
    std::vector<double> a(state.range(0), 1.0);
    for (auto _ : state)
    {
        for (double& x : a)
            x *= 1.0000001;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 1);
}

// The non-mutating product allocates its result.
void BM_Product_MemoryBlock(benchmark::State& state)
{
    const Block a(series(state.range(0), 1.0));
    const Block b(series(state.range(0), 2.0));
    for (auto _ : state)
    {
        // A new block each iteration, so the allocation is timed; three arrays are counted, two
        // read and one written.
        Block p = a * b;
        benchmark::DoNotOptimize(p.data());
    }
    setBytes(state, 3);
}

void BM_Product_PlainLoop(benchmark::State& state)
{
    const std::vector<double> a = series(state.range(0), 1.0);
    const std::vector<double> b = series(state.range(0), 2.0);
    for (auto _ : state)
    {
        std::vector<double> p(a.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            p[i] = a[i] * b[i];
        benchmark::DoNotOptimize(p.data());
    }
    setBytes(state, 3);
}

void BM_Sum_MemoryBlock(benchmark::State& state)
{
    const Block a(series(state.range(0), 1.0));
    // Only the returned total is kept; nothing is written, so one array is counted.
    for (auto _ : state)
        benchmark::DoNotOptimize(a.sum());
    setBytes(state, 1);
}

void BM_Sum_PlainLoop(benchmark::State& state)
{
    const std::vector<double> a = series(state.range(0), 1.0);
    for (auto _ : state)
    {
        double total = 0.0;
        for (double x : a)
            total += x;
        benchmark::DoNotOptimize(total);
    }
    setBytes(state, 1);
}

void BM_RoundTo_MemoryBlock(benchmark::State& state)
{
    const Block source(series(state.range(0), 1.0));
    Block a(source);
    for (auto _ : state)
    {
        // Restoring the source first makes every iteration round unrounded data; the copy is timed
        // with the rounding.
        std::memcpy(a.data(), source.data(), a.size() * sizeof(double));
        a.roundTo(1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

void BM_RoundTo_PlainLoop(benchmark::State& state)
{
    const std::vector<double> source = series(state.range(0), 1.0);
    std::vector<double> a(source);
    for (auto _ : state)
    {
        std::memcpy(a.data(), source.data(), a.size() * sizeof(double));
        // One decimal: 12.34 → floor(123.4 + 0.5) = 123 → 12.3.
        for (double& x : a)
            x = std::floor(x * 10.0 + 0.5) * 0.1;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

// Reads one array and writes another: the bound for every operation above.
void BM_Memcpy(benchmark::State& state)
{
    const std::vector<double> a = series(state.range(0), 1.0);
    std::vector<double> b(a.size());
    for (auto _ : state)
    {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(double));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, 2);
}

// ------------------------------------------------------------------ smoothing

const std::vector<double>& grid48()
{
    // Static, so the grid from 31.5 Hz to 16 kHz is computed once for all runs.
    static const std::vector<double> grid = velmora::acoustics::OctaveBandFrequencies::getCenterFreqs(
        Bandwidth::FortyEighthOctave, 31.5, 16000.0, false);
    return grid;
}

std::vector<double> levelsOnGrid()
{
    std::vector<double> levels;
    for (double f : grid48())
        levels.push_back(90.0 - 6.0 * std::log2(f / 1000.0) + 3.0 * std::sin(f * 0.01));
    return levels;
}

void BM_Smooth(benchmark::State& state)
{
    const velmora::math::Smoothing smoothing(Bandwidth::FortyEighthOctave,
                                             static_cast<Bandwidth>(state.range(0)));
    const Block source(levelsOnGrid());
    Block data(source);
    for (auto _ : state)
    {
        // The input is restored before each pass, so every iteration smooths the same levels.
        std::memcpy(data.data(), source.data(), data.size() * sizeof(double));
        smoothing.smooth(data, static_cast<Bandwidth>(state.range(0)));
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

// The smoothing written out point by point as it is defined: a slice of the window per point,
// normalised, then the dot product. Same results; the straightforward loop.
void BM_Smooth_PlainLoop(benchmark::State& state)
{
    const int b = static_cast<int>(state.range(0));
    const std::vector<double> source = levelsOnGrid();
    std::vector<double> data(source);
    for (auto _ : state)
    {
        data = source;
        // Half-width of the window in grid steps: 48 / b gives 48, 16, 8 and 4 for the arguments
        // 1, 3, 6 and 12.
        const long a = 48 / b;
        const long n = static_cast<long>(data.size());
        std::vector<double> w(2 * a + 1);
        for (long k = 0; k <= 2 * a; ++k)
            w[k] = (1.0 - std::cos(k * 6.283185307179586 * (1.0 / (2 * a)))) * 0.5;
        // Reads come from an unchanged copy so that smoothed points never feed their neighbours.
        const std::vector<double> copy(data);
        for (long i = 0; i < n; ++i)
        {
            const long j = std::max(0L, i - a);
            const long e = std::min(n, i + a);
            // first and last cut the window where it passes an end, keeping tap a over point i.
            // For i = 0 and a = 4 the slice is 1, .854, .5, .146, 0 and reads points 0 to 3.
            const long first = i < a ? a - i : 0;
            const long last = i + a > n ? a + n - i : 2 * a + 1;
            std::vector<double> slice(w.begin() + first, w.begin() + last);
            double sum = 0.0;
            for (double t : slice)
                sum += t;
            // Normalising makes the weights sum to 1 even at the ends: that slice sums to 2.5 and
            // the centre weight becomes 0.4.
            for (double& t : slice)
                t /= sum;
            double acc = 0.0;
            for (long k = j; k < e; ++k)
                if (slice[k - j] != 0.0)
                    acc += copy[k] * slice[k - j];
            data[i] = acc;
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

// The least arithmetic the smoothing can be: one multiply-add per tap of a precomputed window,
// ends ignored.
void BM_Smooth_BareConvolution(benchmark::State& state)
{
    // Same half-width as the plain loop; every tap weighs 1/(2a), since only the number of
    // multiply-adds is measured.
    const long a = 48 / state.range(0);
    const std::vector<double> source = levelsOnGrid();
    std::vector<double> out(source.size());
    std::vector<double> w(2 * a + 1, 1.0 / (2 * a));
    for (auto _ : state)
    {
        const long n = static_cast<long>(source.size());
        // Only points whose whole window fits are computed, and out keeps 0 at the ends. Taps 1 to
        // 2a - 1 leave out the window's zero ends: 7 multiply-adds per point for a = 4.
        for (long i = a; i + a <= n; ++i)
        {
            double acc = 0.0;
            for (long t = 1; t < 2 * a; ++t)
                acc += source[i - a + t] * w[t];
            out[i] = acc;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counted over every point, the untouched ends included, so rates compare with the other
    // smoothing runs.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * out.size());
}

void BM_Smooth_Memcpy(benchmark::State& state)
{
    const std::vector<double> source = levelsOnGrid();
    std::vector<double> out(source.size());
    for (auto _ : state)
    {
        // Copying the levels once is the floor for any smoothing pass.
        std::memcpy(out.data(), source.data(), out.size() * sizeof(double));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * out.size());
}

} // namespace

// 433: the 1/48-octave grid; 4097: a response of the band encoding; 1 << 20: beyond the caches.
#define ELEMENT_SIZES ->Arg(433)->Arg(4097)->Arg(1 << 20)
// Each element-wise benchmark runs at the three sizes.
BENCHMARK(BM_Add_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_Add_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_Multiply_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_Multiply_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_Scale_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_Scale_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_Product_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_Product_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_Sum_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_Sum_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_RoundTo_MemoryBlock) ELEMENT_SIZES;
BENCHMARK(BM_RoundTo_PlainLoop) ELEMENT_SIZES;
BENCHMARK(BM_Memcpy) ELEMENT_SIZES;

// Each argument reaches the smoothing as a Bandwidth and the plain loops as b in 48 / b.
#define SMOOTHING_BANDWIDTHS ->Arg(1)->Arg(3)->Arg(6)->Arg(12)
BENCHMARK(BM_Smooth) SMOOTHING_BANDWIDTHS;
BENCHMARK(BM_Smooth_PlainLoop) SMOOTHING_BANDWIDTHS;
BENCHMARK(BM_Smooth_BareConvolution) SMOOTHING_BANDWIDTHS;
// No argument: a copy does not depend on the bandwidth.
BENCHMARK(BM_Smooth_Memcpy);

// Defines main, which runs every registered benchmark under the library's command-line options.
BENCHMARK_MAIN();
