// The value of an evenly spaced 1,000-sample curve at 1,000 positions across it: the curve's own
// lookup (end segments, then a predicted jump) against a plain binary search with linear
// interpolation over the same samples. After the run the ratio of the two times per lookup is
// printed (CPU time, the mean when repeated).

#include "optimization/CurveAlongS.h"

#include "bench/TimeReporters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using velmora::optimization::CurveAlongS;
using velmora::optimization::CurveValue;

constexpr int sampleCount = 1000;
constexpr int positionCount = 1000;
constexpr double length = 60.0; // metres of audience

std::vector<CurveValue> evenSamples()
{
    std::vector<CurveValue> samples;
    for (int i = 0; i < sampleCount; ++i)
    {
        const double s = length * i / (sampleCount - 1);
        samples.push_back({ s, 100.0 - 6.0 * std::log2(1.0 + s), { s, 0.0 } });
    }
    return samples;
}

std::vector<double> positions()
{
    std::vector<double> out;
    for (int k = 0; k < positionCount; ++k)
        out.push_back(length * (k + 0.37) / positionCount);
    return out;
}

// Samples in decreasing s, as the curve keeps them.
double binarySearchValue(const std::vector<CurveValue>& samples, double s)
{
    const auto above =
        std::partition_point(samples.begin(), samples.end(), [s](const CurveValue& c) { return c.s >= s; });
    if (above == samples.begin() || above == samples.end())
        return std::nan("");
    const CurveValue& c = *(above - 1);
    const CurveValue& f = *above;
    return c.value + (f.value - c.value) * (c.s - s) / (c.s - f.s);
}

void BM_FindValForS(benchmark::State& state)
{
    const CurveAlongS curve(evenSamples());
    const auto at = positions();
    for (auto _ : state)
        for (const double s : at)
            benchmark::DoNotOptimize(curve.findValForS(s));
    state.SetItemsProcessed(state.iterations() * positionCount);
}
BENCHMARK(BM_FindValForS);

void BM_BinarySearchBaseline(benchmark::State& state)
{
    const CurveAlongS curve(evenSamples());
    const auto samples = curve.getSamples();
    const auto at = positions();
    for (auto _ : state)
        for (const double s : at)
            benchmark::DoNotOptimize(binarySearchValue(samples, s));
    state.SetItemsProcessed(state.iterations() * positionCount);
}
BENCHMARK(BM_BinarySearchBaseline);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    velmora::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double own = reporter.time("BM_FindValForS");
    const double baseline = reporter.time("BM_BinarySearchBaseline");
    if (own > 0.0 && baseline > 0.0)
        std::printf("findValForS / binary search CPU time: %.3f\n", own / baseline);
    benchmark::Shutdown();
    return 0;
}
