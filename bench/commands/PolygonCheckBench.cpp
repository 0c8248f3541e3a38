// The polygon check of Surface Add: the edge sweep against the plain pairwise walk (the baseline)
// on regular polygons of growing corner count, the sweep on outlines whose long edges crowd one
// another (a winding band, a star), and whole Surface Adds of the most corners allowed and of
// 64,000 corners (refused). The
// ratio of pairwise to sweep time at the same corner count is the figure.

#include "api/data/Properties.h"
#include "commands/model/PolygonCrossing.h"
#include "commands/model/SurfaceCommands.h"
#include "engine/EngineFactory.h"
#include "tests/commands/model/PolygonReference.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace velmora;

void PairwiseWalk(benchmark::State& state)
{
    const auto corners = test::regular(static_cast<std::size_t>(state.range(0)), 50.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(test::pairwiseCrosses(corners));
}

void Sweep(benchmark::State& state)
{
    const auto corners = test::regular(static_cast<std::size_t>(state.range(0)), 50.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(commands::model::edgesCross(corners));
}

// 2 (4 turns + 1) corners.
void SweepWindingBand(benchmark::State& state)
{
    const auto corners = test::spiral(static_cast<int>(state.range(0)) / 8, 0.01);
    state.counters["corners"] = static_cast<double>(corners.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(commands::model::edgesCross(corners));
}

void SweepStar(benchmark::State& state)
{
    const auto corners = test::star(static_cast<std::size_t>(state.range(0)) / 2, 0.5, 50.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(commands::model::edgesCross(corners));
}

void SurfaceAdd(benchmark::State& state)
{
    std::vector<data::Triplet> vertices;
    for (const auto& v : test::regular(static_cast<std::size_t>(state.range(0)), 50.0))
        vertices.emplace_back(v.x, v.y, v.z);
    data::Properties request;
    request.add("Vertices", vertices);
    request.add("Vertex", data::Triplet(1.0, 2.0, 0.5));
    request.add("Orientation", data::Triplet(10.0, 5.0, 30.0));
    commands::model::SurfaceCommands command;
    const auto engine = EngineFactory::GetEngine();
    for (auto _ : state)
    {
        data::Properties reply;
        const ResultCodes expected = vertices.size() <= commands::model::maxPolygonCorners ? ResultCodes::Ok
                                                                                            : ResultCodes::ValueRejected;
        if (command.executeAdd(request, reply) != expected)
            state.SkipWithError("unexpected answer");
        state.PauseTiming();
        for (const uint64_t uid : engine->GetSurfaceList())
            engine->RemoveSurface(engine->GetSurface(uid));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(PairwiseWalk)->Arg(1000)->Arg(4000)->Arg(commands::model::maxPolygonCorners)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep)->Arg(1000)->Arg(4000)->Arg(commands::model::maxPolygonCorners)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(SweepWindingBand)->Arg(4000)->Arg(commands::model::maxPolygonCorners)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(SweepStar)->Arg(4000)->Arg(commands::model::maxPolygonCorners)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(SurfaceAdd)->Arg(commands::model::maxPolygonCorners)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
