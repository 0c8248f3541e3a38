// The calculation through the GPU route (acceleration mode 0) against the CPU route (mode 1) in
// one run, over a 20,000-point map and a 24-cabinet cluster (72 arrivals per point), and the
// per-calculation cost of the two GPU steps of a calculation's start: preparing the devices and
// probing their count.
//   Route/0   every group handed to a "gpuSumFn" job and summed in one dispatch
//   Route/1   every group summed in CPU chunks on the engine's pool
//   Start     preparation plus capability probe, as every calculation runs them
// Printed at the end: the GPU/CPU time ratio, the share of GPU job time spent waiting for a
// device, the groups the GPU delivered, and the start cost in microseconds.
// For the GPU figures run it with a Vulkan device; on lavapipe:
//   VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json VELMORA_ALLOW_CPU_VULKAN=1
// Without one the GPU route is skipped and the start cost is that of a machine without GPUs.

#include "bench/engine/PrecomputedArrivals.h"
#include "engine/CalcPipeline.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/GPUDevices.h"
#include "engine/TAVOImpl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t cabinetCount = 24;
constexpr std::size_t mapPoints = 20000;

TAVOImpl& engine()
{
    static const auto made = [] {
        auto e = std::make_shared<TAVOImpl>();
        e->CreateAmpRack(); // something to calculate
        auto view = std::make_shared<bench::PrecomputedView>(
            e->getCalcModel(), std::make_shared<bench::PrecomputedSource>(bench::listsFor(cabinetCount)));
        view->gpus = true;
        e->setCalcModel(view);
        return e;
    }();
    return *made;
}

std::map<std::string, double> secondsPer;

void Route(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    TAVOImpl& e = engine();
    const auto view = e.getCalcModel();
    if (mode == 0 && view->getGPUCount() == 0)
    {
        state.SkipWithError("no usable GPU");
        return;
    }
    e.SetAccelMode(mode);
    const auto [m, field] = bench::levelMeasurement(e, mapPoints);
    std::vector<uint64_t> start{ m };
    e.Calculate(true, &start, nullptr); // the first calculation prepares the devices
    auto& totals = measurement::CalcPipeline::gpuJobTotals();
    totals.jobNs = 0;
    totals.waitNs = 0;
    totals.delivered = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        e.Calculate(true, &start, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    if (!e.GetData(m, field))
        state.SkipWithError("no result was published");
    e.RemoveMeasurements({ m });
    e.RemoveFieldPoints(field);
    secondsPer["Route/" + std::to_string(mode)] = seconds / static_cast<double>(state.iterations());
    if (mode == 0)
    {
        secondsPer["waitShare"] = totals.jobNs == 0 ? 0.0 : static_cast<double>(totals.waitNs) / static_cast<double>(totals.jobNs);
        secondsPer["delivered"] = static_cast<double>(totals.delivered) / static_cast<double>(state.iterations());
    }
}
BENCHMARK(Route)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Start(benchmark::State& state)
{
    const auto gpus = engine().getCalcModel()->getGPUDevices();
    std::size_t count = 0;
    for (auto _ : state)
    {
        gpus->prepare();
        count = gpus->probeCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["gpus"] = static_cast<double>(count);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
    {
        gpus->prepare();
        count = gpus->probeCount();
    }
    secondsPer["start"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / 1000.0;
    secondsPer["gpus"] = static_cast<double>(count);
}
BENCHMARK(Start)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "GPUs counted: " << secondsPer["gpus"] << "\n";
    std::cout << "start (preparation + probe) per calculation: " << secondsPer["start"] * 1e6 << " us\n";
    if (secondsPer.count("Route/0") && secondsPer.count("Route/1") && secondsPer["Route/1"] > 0.0)
    {
        std::cout << "GPU route / CPU route at " << mapPoints << " points, " << cabinetCount
                  << " cabinets: " << secondsPer["Route/0"] / secondsPer["Route/1"] << " (" << secondsPer["Route/0"]
                  << " s against " << secondsPer["Route/1"] << " s)\n";
        std::cout << "share of GPU job time waiting for a device: " << secondsPer["waitShare"] << "\n";
        std::cout << "groups delivered by the GPU per calculation: " << secondsPer["delivered"] << " of "
                  << (mapPoints + 31) / 32 << "\n";
    }
    return 0;
}
