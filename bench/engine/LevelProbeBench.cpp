// The optimiser's level probe against the summation it wraps, in the same run.
//   LevelProbe/n     one computeLevels call at 60 points for one cluster of n generated
//                    "auto-splay" cabinets: point set, groups and measurement made, calculated,
//                    read and removed again. Wall time, since the call waits for the engine's pool.
//   SumArrivals/n    DataSetImpl::sumArrivalData alone over 60 points of n arrivals each, in the
//                    groups of 32 the calculation sums (synthetic arrivals of the same count).
// Printed at the end: per n the probe's time, the summation's, their ratio and the overhead per
// call (probe minus summation), in milliseconds.

#include "bench/SyntheticArrivals.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/DataSetImpl.h"
#include "engine/TAVOImpl.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/AutoSplayFieldpoint.h"

#include "bench/TimeReporters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr std::size_t probePointCount = 60;
constexpr std::size_t groupSize = 32;

struct ProbeScene
{
    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
    uint64_t cluster = 0;
    std::vector<optimization::AutoSplayFieldpoint> points;
};

// A cluster of n cabinets 0.3 m apart above a floor line of 60 points 5 to 35 m away.
ProbeScene& sceneOf(std::size_t cabinets)
{
    static std::map<std::size_t, std::unique_ptr<ProbeScene>> scenes;
    auto& scene = scenes[cabinets];
    if (scene)
        return *scene;
    scene = std::make_unique<ProbeScene>();
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (!factory.initialize(LEVEL_PROBE_FILES "/auto-splay"))
    {
        std::cerr << "the generated auto-splay files are missing under " LEVEL_PROBE_FILES "\n";
        std::exit(1);
    }
    scene->cluster = scene->engine->CreateCluster();
    const auto cluster = scene->engine->GetCluster(scene->cluster);
    cluster->setLocation({ 0.0, 0.0, 12.0 });
    for (std::size_t j = 0; j < cabinets; ++j)
    {
        // Taken in as children: a grid holds at most 24 of them, the benchmark asks for more.
        const auto cabinet = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(factory.getLoudspeaker("Auto-LA", true));
        cabinet->setLocation({ 0.0, 0.0, -0.3 * static_cast<double>(j) });
        cluster->addChild(cabinet);
    }
    for (std::size_t i = 0; i < probePointCount; ++i)
    {
        optimization::AutoSplayFieldpoint point;
        point.position = { 5.0 + 0.5 * static_cast<double>(i), 0.0, 1.2 };
        point.id = 100000 + i;
        scene->points.push_back(point);
    }
    return *scene;
}

void LevelProbe(benchmark::State& state)
{
    auto& scene = sceneOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        scene.engine->computeLevels({ scene.cluster }, scene.points);
    benchmark::DoNotOptimize(scene.points.front().level);
}

void SumArrivals(benchmark::State& state)
{
    const auto arrivals = bench::makeArrivals(static_cast<std::size_t>(state.range(0)));
    std::vector<measurement::DataSetImpl::GroupArrivals> groups;
    for (std::size_t first = 0; first < probePointCount; first += groupSize)
    {
        const std::size_t count = std::min(groupSize, probePointCount - first);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            (*group)[i].setPointId(first + i + 1);
            (*group)[i].appendArrivals(arrivals);
        }
        groups.push_back(group);
    }
    measurement::DataSetImpl set(probePointCount, 0, 0.0, nullptr);
    for (auto _ : state)
        for (std::size_t g = 0; g < groups.size(); ++g)
            set.sumArrivalData(groups[g], g * groupSize, 0, groups[g]->size());
}

void printOverheads(const bench::RealTimeReporter& reporter, const std::vector<int>& sizes)
{
    std::cout << "\nper call, ms: probe, summation alone, ratio probe / summation, overhead (probe - summation)\n";
    for (const int n : sizes)
    {
        const double probe = reporter.milliseconds("LevelProbe/" + std::to_string(n) + "/real_time");
        const double sum = reporter.milliseconds("SumArrivals/" + std::to_string(n) + "/real_time");
        if (probe <= 0.0 || sum <= 0.0)
            continue;
        std::cout << std::left << std::setw(6) << n << std::fixed << std::setprecision(3) << probe << "  " << sum << "  "
                  << std::setprecision(1) << probe / sum << "  " << std::setprecision(3) << probe - sum << "\n";
    }
}

} // namespace

BENCHMARK(LevelProbe)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SumArrivals)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::RealTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printOverheads(reporter, { 1, 16, 64 });
    benchmark::Shutdown();
    return 0;
}
