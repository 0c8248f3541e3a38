// The cross-power sum of the arrivals at one point against the number of arrivals, beside a
// baseline in the same run: the same pair formula (envelope lookup, one cosine per band) over
// plain contiguous arrays, with no shared pointers, no per-arrival copies and no bounds checks.
// Both report pairs per second; the ratio of the two is the figure to watch.

#include "acoustics/Arrival.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "acoustics/CepstralBasisTables.h"
#include "bench/SyntheticArrivals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using velmora::acoustics::Arrival;
using velmora::acoustics::ArrivalList;
using velmora::acoustics::ArrivalsSumCrossPower;
using velmora::acoustics::CepstralBasis;
namespace ac = velmora::acoustics;
using velmora::bench::makeArrivals;

namespace {

constexpr std::size_t bands = 28;

void setPairs(benchmark::State& state, std::size_t n)
{
    state.counters["pairs/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(n * (n - 1) / 2),
        benchmark::Counter::kIsRate);
}

void BM_PowerSum_CrossPower(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto arrivals = makeArrivals(n);
    ArrivalsSumCrossPower rule;
    for (auto _ : state)
        benchmark::DoNotOptimize(rule.sumArrivals(arrivals));
    setPairs(state, n);
}

void BM_PowerSum_PlainLoop(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto arrivals = makeArrivals(n);
    const auto [m, c, p] = velmora::bench::flatten(*arrivals, bands);
    const double* env = ac::autoCorrelationEnvThird.data();
    constexpr double twoPi = 6.283185307179586;
    std::vector<double> total(bands);
    for (auto _ : state)
    {
        for (std::size_t k = 0; k < bands; ++k)
            total[k] = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            for (std::size_t k = 0; k < bands; ++k)
                total[k] += m[i * bands + k] * m[i * bands + k];
            for (std::size_t j = i + 1; j < n; ++j)
                for (std::size_t k = 0; k < bands; ++k)
                {
                    const double dc = c[i * bands + k] - c[j * bands + k];
                    const double offset = std::abs(dc);
                    const double rho = offset < 5.508932669994414
                                           ? env[static_cast<std::size_t>(std::nearbyint(100.0 * offset))]
                                           : 0.0;
                    const double w = rho > 0.0
                                         ? rho * std::cos((p[i * bands + k] - p[j * bands + k]) - twoPi * dc)
                                         : rho;
                    total[k] += 2.0 * m[i * bands + k] * m[j * bands + k] * w;
                }
        }
        benchmark::DoNotOptimize(total.data());
        benchmark::ClobberMemory();
    }
    setPairs(state, n);
}

} // namespace

BENCHMARK(BM_PowerSum_CrossPower)->RangeMultiplier(4)->Range(2, 512);
BENCHMARK(BM_PowerSum_PlainLoop)->RangeMultiplier(4)->Range(2, 512);

BENCHMARK_MAIN();
