// One core run of the geometric optimiser (aim points, theoretical keel, one splay choice per
// cabinet) on arrays of 8, 16, 24 and 32 cabinets hung over a raked floor, beside one re-chaining
// and outline of the same array keel (syncNeighbors + getKeelXZ) in the same run. A core run lays
// the array out once per cabinet, so the ratio grows about linearly with the cabinet count; tens
// of milliseconds per core run would point at lock churn or copying. The ratio per size is printed
// after the run.

#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/SplayMode.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/ArrayKeel.h"
#include "optimization/CoverageAreas.h"
#include "optimization/CoverageTarget.h"
#include "optimization/GeometricOptimizer.h"
#include "optimization/OptimizationParams.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include "bench/TimeReporters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmora;
using namespace velmora::optimization;

constexpr double hang = 0.5;
constexpr double largest = std::numeric_limits<double>::max();

std::shared_ptr<hardware::LoudspeakerImpl> cabinet(bool top)
{
    auto speaker = testing::lineArrayModel()
                       .splay(hardware::SplayMode::hardpin, "1", 1)
                       .splay(hardware::SplayMode::hardpin, "2", 2)
                       .splay(hardware::SplayMode::hardpin, "3", 3)
                       .splay(hardware::SplayMode::hardpin, "7.5", 7.5)
                       .splay(hardware::SplayMode::hardpin, "10", 10)
                       .build<hardware::LoudspeakerImpl>();
    speaker->setSplayMode(hardware::SplayMode::hardpin);
    speaker->setSplayAngle(std::string("0"));
    speaker->setPivot({ 0.3, 0.0, 0.0 });
    speaker->setLocation({ 0.0, 0.0, top ? 0.0 : -hang });
    return speaker;
}

// An optimiser after one full pass over a floor raked from z 0 at x 5 to z 3.5 at x 40, the
// array's top 10 m above the floor's start plus its own length.
struct Prepared
{
    explicit Prepared(int64_t cabinets)
    {
        const double height = 10.0 + hang * static_cast<double>(cabinets);
        auto cluster = model::LoudspeakerCluster::create();
        cluster->setLocation({ 0.0, 0.0, height });
        cluster->addChild(testing::topGrid());
        for (int64_t i = 0; i < cabinets; ++i)
            cluster->addChild(cabinet(false));

        AreaCrossSegment floor;
        floor.surfaceUid = 1;
        floor.surfaceType = 1;
        floor.start = { 5.0, 0.0, 0.0 };
        floor.end = { 40.0, 0.0, 3.5 };
        floor.startXZ = { 5.0, 0.0 };
        floor.endXZ = { 40.0, 3.5 };
        auto cut = std::make_shared<AreaCrossSegments>();
        cut->segments.push_back(floor);
        auto areas = std::make_shared<CoverageAreas>();
        areas->setCrossSegments(cut, { 0.0, 0.0, height }, Orientation(), { -largest, -largest }, { largest, largest });
        auto target = std::make_shared<CoverageTarget>();
        target->setCoverageAreas(areas);
        target->setTargetLevels({ { 5.0, 0.0, 92.0 }, { 22.5, 1.75, 90.0 }, { 40.0, 3.5, 88.0 } }, 0);

        params = std::make_shared<OptimizationParams>();
        params->setCabinetCount(static_cast<uint64_t>(cabinets));
        params->setTopConstraint(false, 0.5);
        optimizer = std::make_shared<GeometricOptimizer>(params, target, cluster, PointXZ{ 0.0, height });
        optimizer->runOptimization();
        state = optimizer->getResult().getState();
    }

    std::shared_ptr<OptimizationParams> params;
    std::shared_ptr<GeometricOptimizer> optimizer;
    AutoSplayResultCode state = notRun;
};

void BM_CoreRun(benchmark::State& state)
{
    Prepared prepared(state.range(0));
    if (prepared.state != success)
    {
        state.SkipWithError("the pass did not succeed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(prepared.optimizer->coreRunner());
}

void BM_SyncAndOutline(benchmark::State& state)
{
    Prepared prepared(state.range(0));
    const std::shared_ptr<ArrayKeel> keel = prepared.optimizer->getArrayKeel();
    if (!keel)
    {
        state.SkipWithError("no array keel");
        return;
    }
    for (auto _ : state)
    {
        keel->syncNeighbors();
        benchmark::DoNotOptimize(keel->getKeelXZ(true));
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("cabinets")->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_CoreRun)->Apply(sizes);
BENCHMARK(BM_SyncAndOutline)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    velmora::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* count : { "8", "16", "24", "32" })
    {
        const std::string args = std::string("cabinets:") + count;
        const double core = reporter.time("BM_CoreRun", args);
        const double sync = reporter.time("BM_SyncAndOutline", args);
        if (core > 0.0 && sync > 0.0)
            std::printf("core run / syncNeighbors + getKeelXZ CPU time, %s cabinets: %.1f (core run %.3f ms)\n", count,
                        core / sync, core / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
