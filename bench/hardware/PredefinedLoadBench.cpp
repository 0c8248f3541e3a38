// The load of a predefined cluster of many copies (a flown grid and N - 1 boxes, up to the load's
// cap of 1000 copies) against the load of the same cluster with one box, in the same run. The
// ratios to that baseline are the figures: a load whose cost grew faster than its copies shows
// at once.
#include "bench/TimeReporters.h"
#include "bench/hardware/GeneratedSets.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace velmora;

namespace {

constexpr int baselineCopies = 2;

void prepareFolders()
{
    static const bool ready = [] {
        const auto root = bench::generatedSets("predefined-load-bench", "--sets library,predefined-copies");
        if (!hardware::HardwareComponentFactory::instance().initialize((root / "library").string())
            || !hardware::PredefinedClustersFactory::instance().initialize((root / "predefined-copies").string()))
            std::abort();
        return true;
    }();
    (void)ready;
}

void BM_PredefinedLoad(benchmark::State& state)
{
    prepareFolders();
    const auto copies = static_cast<uint64_t>(state.range(0));
    const std::string name = "Copies " + std::to_string(copies);
    auto& clusters = hardware::PredefinedClustersFactory::instance();
    for (auto _ : state)
    {
        const auto cluster = clusters.load(name);
        if (cluster == nullptr || cluster->getNumComponents() != copies)
            state.SkipWithError("the cluster was not built whole");
        benchmark::DoNotOptimize(cluster.get());
    }
}

std::string runName(int copies)
{
    return "BM_PredefinedLoad/" + std::to_string(copies) + "/real_time";
}

} // namespace

BENCHMARK(BM_PredefinedLoad)
    ->Arg(baselineCopies)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Writing and scanning the folders is no part of any load.
    prepareFolders();
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double base = reporter.milliseconds(runName(baselineCopies));
    for (const int copies : { 100, 300, 1000 })
    {
        const double time = reporter.milliseconds(runName(copies));
        if (base > 0.0 && time > 0.0)
            std::printf("%d copies: %.1f ms, %.1f times the load of %d copies (%.3f ms)\n", copies, time, time / base,
                        baselineCopies, base);
    }
    benchmark::Shutdown();
    return 0;
}
