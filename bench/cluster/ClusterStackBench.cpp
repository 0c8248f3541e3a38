// A 24-module flown stack (a grid and 23 cabinets) built by adding its modules one at a time and
// taken apart again by removing them from the bottom, beside one full rebuild of the same stack
// (the pass every addition and removal ends with) in the same run. Each addition and removal
// re-lays the whole stack out, so building and removing costs about 2 x 24 rebuilds of growing
// stacks plus the checks; the ratio of the two times is the figure to watch.

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using velmora::model::LoudspeakerCluster;
using velmora::model::LoudspeakerClusterImpl;

constexpr int modules = 24;

std::vector<std::shared_ptr<velmora::hardware::HardwareComponentImpl>> parts()
{
    std::vector<std::shared_ptr<velmora::hardware::HardwareComponentImpl>> out{ velmora::testing::topGrid() };
    for (int i = 1; i < modules; ++i)
        out.push_back(velmora::testing::lineArray());
    return out;
}

void BM_Stack24_AddAndRemove(benchmark::State& state)
{
    const auto cluster = std::static_pointer_cast<LoudspeakerClusterImpl>(LoudspeakerCluster::create());
    cluster->setConfigurationName("Flown");
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto components = parts();
        state.ResumeTiming();
        for (const auto& component : components)
            cluster->addComponent(component);
        for (int i = modules - 1; i >= 0; --i)
            cluster->removeComponentByIndex(static_cast<uint64_t>(i));
        benchmark::DoNotOptimize(cluster->getNumComponents());
    }
}
BENCHMARK(BM_Stack24_AddAndRemove)->Unit(benchmark::kMillisecond);

void BM_Stack24_OneRebuild(benchmark::State& state)
{
    const auto cluster = std::static_pointer_cast<LoudspeakerClusterImpl>(LoudspeakerCluster::create());
    cluster->setConfigurationName("Flown");
    for (const auto& component : parts())
        cluster->addComponent(component);
    for (auto _ : state)
    {
        cluster->updateInternalState();
        benchmark::DoNotOptimize(cluster->getWeight());
    }
}
BENCHMARK(BM_Stack24_OneRebuild)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
