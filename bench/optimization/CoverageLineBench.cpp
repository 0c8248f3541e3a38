// The coverage line of three audiences: a stepped rake of 200 and of 2,000 treads and risers (one
// touching chain) and 200 separate balcony pieces. CoverageAreas::setCrossSegments (grouping,
// obstruction, bearing order, bridges, limits, arc lengths) against AreaCrossSegments::
// generateGroups alone on the same lists, in the same run. Each iteration works on a fresh copy
// of the plane cut. After the run the ratio of the two CPU times per audience is printed, and the
// growth of each from 200 to 2,000 treads.

#include "optimization/AreaCrossSegments.h"
#include "optimization/CoverageAreas.h"

#include "bench/TimeReporters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using velmora::Orientation;
using velmora::optimization::AreaCrossSegment;
using velmora::optimization::AreaCrossSegments;
using velmora::optimization::CoverageAreas;
using velmora::optimization::PointXZ;

enum Audience : int64_t
{
    rake = 0,
    balconies = 1,
};

constexpr double treadDepth = 0.8;
constexpr double riserHeight = 0.15;
constexpr double largest = std::numeric_limits<double>::max();

AreaCrossSegment cutPiece(uint64_t uid, PointXZ from, PointXZ to)
{
    AreaCrossSegment segment;
    segment.surfaceUid = uid;
    segment.surfaceType = 1;
    segment.start = { from.x, 0.0, from.z };
    segment.end = { to.x, 0.0, to.z };
    segment.startXZ = from;
    segment.endXZ = to;
    return segment;
}

// Treads and risers from 5 m ahead of the cluster, each riser starting where its tread ends.
AreaCrossSegments steppedRake(int64_t treads)
{
    AreaCrossSegments list;
    uint64_t uid = 1;
    for (int64_t i = 0; i < treads; ++i)
    {
        const double x = 5.0 + treadDepth * static_cast<double>(i);
        const double z = riserHeight * static_cast<double>(i);
        list.segments.push_back(cutPiece(uid++, { x, z }, { x + treadDepth, z }));
        list.segments.push_back(cutPiece(uid++, { x + treadDepth, z }, { x + treadDepth, z + riserHeight }));
    }
    return list;
}

// Level pieces 1 m deep with 0.5 m gaps, each 0.3 m above the one before.
AreaCrossSegments balconyPieces(int64_t count)
{
    AreaCrossSegments list;
    for (int64_t i = 0; i < count; ++i)
    {
        const double x = 10.0 + 1.5 * static_cast<double>(i);
        const double z = 0.3 * static_cast<double>(i);
        list.segments.push_back(cutPiece(static_cast<uint64_t>(i + 1), { x, z }, { x + 1.0, z }));
    }
    return list;
}

AreaCrossSegments audienceOf(const benchmark::State& state)
{
    return state.range(0) == rake ? steppedRake(state.range(1)) : balconyPieces(state.range(1));
}

// The cluster hangs 10 m above the highest piece.
double clusterHeight(const AreaCrossSegments& list)
{
    double top = 0.0;
    for (const AreaCrossSegment& segment : list.segments)
        top = std::max(top, segment.endXZ.z);
    return top + 10.0;
}

void BM_SetCrossSegments(benchmark::State& state)
{
    const AreaCrossSegments cut = audienceOf(state);
    const double height = clusterHeight(cut);
    for (auto _ : state)
    {
        CoverageAreas areas;
        areas.setCrossSegments(std::make_shared<AreaCrossSegments>(cut), { 0.0, 0.0, height }, Orientation(),
                               { -largest, -largest }, { largest, largest });
        benchmark::DoNotOptimize(areas.getTotalLength());
    }
}

void BM_GenerateGroups(benchmark::State& state)
{
    const AreaCrossSegments cut = audienceOf(state);
    for (auto _ : state)
    {
        auto list = std::make_shared<AreaCrossSegments>(cut);
        list->generateGroups();
        benchmark::DoNotOptimize(list->segments.size());
    }
}

void audiences(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "audience", "pieces" })->Args({ rake, 200 })->Args({ rake, 2000 })->Args({ balconies, 200 });
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SetCrossSegments)->Apply(audiences);
BENCHMARK(BM_GenerateGroups)->Apply(audiences);

void printRatio(const char* label, double numerator, double denominator)
{
    if (numerator > 0.0 && denominator > 0.0)
        std::printf("%s: %.3f\n", label, numerator / denominator);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    velmora::bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string set = "BM_SetCrossSegments";
    const std::string group = "BM_GenerateGroups";
    const std::string rake200 = "audience:0/pieces:200";
    const std::string rake2000 = "audience:0/pieces:2000";
    const std::string balcony200 = "audience:1/pieces:200";
    printRatio("setCrossSegments / generateGroups CPU time, rake of 200", reporter.time(set, rake200),
               reporter.time(group, rake200));
    printRatio("setCrossSegments / generateGroups CPU time, rake of 2000", reporter.time(set, rake2000),
               reporter.time(group, rake2000));
    printRatio("setCrossSegments / generateGroups CPU time, 200 balcony pieces", reporter.time(set, balcony200),
               reporter.time(group, balcony200));
    printRatio("setCrossSegments growth, rake 2000 / 200", reporter.time(set, rake2000), reporter.time(set, rake200));
    printRatio("generateGroups growth, rake 2000 / 200", reporter.time(group, rake2000), reporter.time(group, rake200));
    benchmark::Shutdown();
    return 0;
}
