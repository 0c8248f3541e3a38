// The full load of a generated loudspeaker (three polars at 5 and at 1 degree, twenty presets, two
// views): cold (the archive read, every instance released in between) and warm (from the shared
// cache while one instance lives), against reading the same entries' bytes with the zip reader
// alone and decoding their floats into a plain array. The ratios to that baseline are the figures.
#include "bench/hardware/GeneratedSets.h"
#include "core/zip/ZipFile.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;

namespace {

const std::string& folder()
{
    static const std::string path = [] {
        const auto root = bench::generatedSets("full-load-bench", "--sets bench-loudspeaker");
        const std::string set = (root / "bench-loudspeaker").string();
        if (!hardware::HardwareComponentFactory::instance().initialize(set))
            std::abort();
        return set;
    }();
    return path;
}

std::string modelOf(const benchmark::State& state)
{
    return "Bench-" + std::to_string(state.range(0));
}

void BM_ReadEntriesOnly(benchmark::State& state)
{
    const std::string file = folder() + "/bench-" + std::to_string(state.range(0)) + ".bsf";
    const char* entries[] = { "Main.xml", "acoustic/s.spm", "filters/p.tf", "res/views/front.svg", "res/views/left.svg" };
    std::vector<char> bytes;
    std::vector<float> values;
    for (auto _ : state)
    {
        ZipFile archive(file);
        for (const char* entry : entries)
        {
            auto stream = archive.createStreamForEntry(entry);
            if (stream == nullptr)
                state.SkipWithError("entry missing");
            bytes.resize(static_cast<std::size_t>(archive.getRecordedLength(entry)));
            stream->read(bytes.data(), static_cast<int>(bytes.size()));
            values.resize(bytes.size() / sizeof(float));
            std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
            benchmark::DoNotOptimize(values.data());
        }
    }
}

void BM_ColdFullLoad(benchmark::State& state)
{
    folder();
    const std::string model = modelOf(state);
    auto& factory = hardware::HardwareComponentFactory::instance();
    for (auto _ : state)
    {
        // Released at once: the next load finds no live instance and reads the archive.
        const auto speaker = factory.getLoudspeaker(model, true);
        if (speaker == nullptr)
            state.SkipWithError("no loudspeaker");
        benchmark::DoNotOptimize(speaker.get());
    }
}

void BM_WarmFullLoad(benchmark::State& state)
{
    folder();
    const std::string model = modelOf(state);
    auto& factory = hardware::HardwareComponentFactory::instance();
    const auto live = factory.getLoudspeaker(model, true);
    for (auto _ : state)
    {
        const auto speaker = factory.getLoudspeaker(model, true);
        benchmark::DoNotOptimize(speaker.get());
    }
}

} // namespace

BENCHMARK(BM_ReadEntriesOnly)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdFullLoad)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmFullLoad)->Arg(5)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
