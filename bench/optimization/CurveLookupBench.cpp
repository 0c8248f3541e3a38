// The value of an evenly spaced 1,000-sample curve at 1,000 positions across it: the curve's own
// lookup (end segments, then a predicted jump) against a plain binary search with linear
// interpolation over the same samples. After the run the ratio of the two times per lookup is
// printed (CPU time, the mean when repeated).

#include "optimization/CurveAlongS.h"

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

// Keeps each benchmark's CPU time per iteration for the closing ratio: the mean over
// repetitions when there are several.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                times[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && means.count(name) == 0)
                times[name] = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                means[name] = true;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> means;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto own = reporter.times.find("BM_FindValForS");
    const auto baseline = reporter.times.find("BM_BinarySearchBaseline");
    if (own != reporter.times.end() && baseline != reporter.times.end() && baseline->second > 0.0)
        std::printf("findValForS / binary search CPU time: %.3f\n", own->second / baseline->second);
    benchmark::Shutdown();
    return 0;
}
