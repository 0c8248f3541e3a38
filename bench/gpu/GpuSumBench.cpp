// One point group of 32 points summed on the GPU (the summation shader, one dispatch) beside the
// same group summed on a CPU pool sized like the engine's (one job per point, the cross-power
// sum), in one run; the ratio of the two is the figure to watch. The GPU side needs a Vulkan
// device with a compute queue; on a CPU implementation of Vulkan (with VELMORA_ALLOW_CPU_VULKAN=1)
// it runs too, but then it compares two CPU sums and its ratio says nothing about GPUs.

#include "acoustics/Arrival.h"
#include "acoustics/ArrivalsSumCrossPower.h"
#include "core/concurrency/EngineThread.h"
#include "core/concurrency/JobWrapper.h"
#include "core/concurrency/ThreadPool.h"
#include "core/platform/MachineInfo.h"
#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"
#include "gpu/SumShaderWrap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <memory>

using namespace velmora;
using acoustics::Arrival;
using acoustics::ArrivalList;
using acoustics::CepstralBasis;

namespace {

constexpr std::size_t points = 32;
constexpr std::size_t bands = 28;

// Arrivals spread over a few milliseconds, as at a real field point.
std::shared_ptr<gpu::PointArrivalsGroup> makeGroup(std::size_t arrivals)
{
    auto group = std::make_shared<gpu::PointArrivalsGroup>(points);
    for (std::size_t p = 0; p < points; ++p)
    {
        auto list = std::make_shared<ArrivalList>();
        for (std::size_t i = 0; i < arrivals; ++i)
        {
            const double d = static_cast<double>(i + p);
            CepstralBasis response(CepstralBasis::decibel, CepstralBasis::delay, 0.0,
                                   0.010 + 0.00037 * std::fmod(d * 7.0, 13.0));
            for (std::size_t k = 0; k < bands; ++k)
                response.getGains()[k] = -6.0 + 3.0 * std::sin(0.3 * d + 0.2 * k);
            list->push_back(std::make_shared<Arrival>(math::Vector3T<double> { d, 0, 0 },
                                                      math::Vector3T<double> { 0, 10, 0 }, response, i, "", nullptr));
        }
        (*group)[p].appendArrivals(list);
    }
    return group;
}

// The process back end with the summation resources of its best device, or null.
gpu::DynVulkan* device(std::size_t& gpuIndex, bool& cpuDevice)
{
    static std::shared_ptr<gpu::DynVulkan> backEnd;
    static bool tried = false;
    static std::size_t index = 0;
    static bool onCpu = false;
    if (!tried)
    {
        tried = true;
        backEnd = gpu::DynVulkan::getSingletonPtr();
        const bool ok = backEnd->createComputeInstances(true)
                        && gpu::SumShaderWrap::setUpResources(*backEnd, *backEnd->computeInstances.begin());
        std::cerr << "Compute backend: " << backEnd->status << std::endl;
        if (!ok)
            backEnd.reset();
        else
        {
            index = backEnd->computeInstances.begin()->gpuIx;
            onCpu = backEnd->impl->getGPU(index).properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
            if (onCpu)
                std::cerr << "The device is a CPU implementation of Vulkan: GPU/CPU ratios are not GPU figures."
                          << std::endl;
        }
    }
    gpuIndex = index;
    cpuDevice = onCpu;
    return backEnd.get();
}

void BM_GroupSum_Gpu(benchmark::State& state)
{
    const auto arrivals = static_cast<std::size_t>(state.range(0));
    std::size_t g = 0;
    bool cpuDevice = false;
    gpu::DynVulkan* backEnd = device(g, cpuDevice);
    if (backEnd == nullptr)
    {
        state.SkipWithError("no Vulkan compute device");
        return;
    }
    if (cpuDevice && arrivals > gpu::cpuDeviceMaxArrivals)
    {
        state.SkipWithError("beyond the CPU device's loop cap");
        return;
    }
    const auto group = makeGroup(arrivals);
    for (auto _ : state)
    {
        if (!backEnd->impl->lockForCompute(g))
        {
            state.SkipWithError("GPU busy");
            return;
        }
        const auto result = gpu::SumShaderWrap::sumGroup(*backEnd, g, points, group);
        if (!result)
        {
            state.SkipWithError("the GPU did not deliver the group");
            return;
        }
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["points/s"] = benchmark::Counter(double(state.iterations() * points), benchmark::Counter::kIsRate);
}

void BM_GroupSum_CpuPool(benchmark::State& state)
{
    const auto arrivals = static_cast<std::size_t>(state.range(0));
    const auto group = makeGroup(arrivals);
    concurrency::ThreadPool pool(concurrency::EngineThread::cpuPoolSize(platform::MachineInfo::physicalProcessorCount(),
                                                                        platform::MachineInfo::logicalProcessorCount()));
    std::vector<CepstralBasis> results(points, CepstralBasis(CepstralBasis::power, CepstralBasis::delay));
    for (auto _ : state)
    {
        for (std::size_t p = 0; p < points; ++p)
            pool.addJob(concurrency::JobWrapper::wrap(
                [&group, &results, p] { results[p] = acoustics::ArrivalsSumCrossPower().sumArrivals((*group)[p].getArrivals()); },
                "sumChunkWorkerFn"));
        pool.waitForAll(-1);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(state.iterations() * points), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_GroupSum_Gpu)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupSum_CpuPool)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The console report, followed by the CPU pool's time over the GPU's for each arrival count
// (above 1: the GPU is faster).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::size_t g = 0;
        bool cpuDevice = false;
        device(g, cpuDevice);
        for (const char* n : { "64", "256", "1024" })
        {
            const auto gpu = times.find(std::string("BM_GroupSum_Gpu/") + n + "/real_time");
            const auto cpu = times.find(std::string("BM_GroupSum_CpuPool/") + n + "/real_time");
            if (gpu == times.end() || cpu == times.end() || gpu->second <= 0.0)
                continue;
            std::cout << "CPU pool / GPU time, 32 points x " << n << " arrivals: " << cpu->second / gpu->second
                      << (cpuDevice ? " (CPU Vulkan device: not a GPU figure)" : "") << "\n";
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
