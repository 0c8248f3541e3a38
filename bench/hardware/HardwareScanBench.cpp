// The database scan of a generated library of joined line-array files with option trees, against
// reading the same archives' Main.xml bytes with the zip reader alone. The database loads once
// per process, so every iteration of both runs in a forked child; the ratio of the two times is
// the figure to watch (the fork is in both).
#include "bench/hardware/GeneratedSets.h"
#include "core/zip/ZipFile.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace velmora;

namespace {

const std::string& library()
{
    static const std::string folder = [] {
        const auto root = bench::generatedSets("hardware-scan-bench", "--sets bench-library --param count=300");
        return (root / "bench-library").string();
    }();
    return folder;
}

template <typename Work>
void inChild(benchmark::State& state, Work work)
{
    for (auto _ : state)
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(work() ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("child failed");
    }
}

void BM_ScanLibrary(benchmark::State& state)
{
    const auto& folder = library();
    inChild(state, [&] {
        // The bad-file and empty-folder lines are not part of the figure.
        std::cerr.setstate(std::ios::failbit);
        auto& factory = hardware::HardwareComponentFactory::instance();
        return factory.initialize(folder) && factory.getLoudspeakerNames().size() == 300;
    });
}

void BM_ReadMainXmlOnly(benchmark::State& state)
{
    const auto& folder = library();
    inChild(state, [&] {
        std::size_t bytes = 0;
        for (const auto& file : hardware::HardwareComponentFactory::collectFiles(folder, ".bsf"))
        {
            ZipFile archive(file);
            std::string text;
            if (hwc::readTextEntry(archive, xmlMain, text))
                bytes += text.size();
        }
        benchmark::DoNotOptimize(bytes);
        return bytes > 0;
    });
}

} // namespace

BENCHMARK(BM_ReadMainXmlOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
