// The cold full load of the costly set's small files that a reader must bound (one picture named
// by 40 views, 3000 Filter elements, 3000 presets of one cut transfer function) against the cold
// full load of the set's valid loudspeaker in the same run. The ratios to that baseline are the
// figures: a bounded reader keeps them to a small multiple.
#include "bench/TimeReporters.h"
#include "bench/hardware/GeneratedSets.h"

#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace velmora;

namespace {

struct Model
{
    const char* name;
    bool loudspeaker;
};

const Model models[] = {
    { "Calm-C", true },        // the baseline: the valid loudspeaker
    { "Many-Views", false },   // one 6 MiB picture named by 40 views
    { "Many-Filters", true },  // 3000 Filter elements of one transfer function
    { "Tail-Presets", true },  // 3000 presets of one cut transfer function
};

void loadFolder()
{
    static const bool loaded = [] {
        const auto root = bench::generatedSets("costly-bench", "--sets costly");
        return hardware::HardwareComponentFactory::instance().initialize((root / "costly").string());
    }();
    if (!loaded)
        std::abort();
}

void BM_ColdFullLoad(benchmark::State& state)
{
    loadFolder();
    const Model& model = models[state.range(0)];
    state.SetLabel(model.name);
    auto& factory = hardware::HardwareComponentFactory::instance();
    for (auto _ : state)
    {
        // Released at once: the next load finds no live instance and reads the archive.
        const bool loaded = model.loudspeaker ? factory.getLoudspeaker(model.name, true) != nullptr
                                              : factory.getHardwareComponent(model.name, true) != nullptr;
        if (!loaded)
            state.SkipWithError("not loaded");
    }
}

void printRatio(const bench::CpuTimeReporter& reporter, std::size_t model)
{
    const double baseline = reporter.time("BM_ColdFullLoad", "0");
    const double time = reporter.time("BM_ColdFullLoad", std::to_string(model));
    if (baseline > 0.0 && time > 0.0)
        std::printf("%s / %s full load CPU time: %.2f\n", models[model].name, models[0].name, time / baseline);
}

} // namespace

BENCHMARK(BM_ColdFullLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::CpuTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (std::size_t model = 1; model < std::size(models); ++model)
        printRatio(reporter, model);
    benchmark::Shutdown();
    return 0;
}
