/*
 * Runs one summation job on one GPU. sumGroup holds the GPU through a GPUSession, writes the
 * envelope table and the group's properties, packs the arrivals with stuffGPUData4, seeds the
 * output with a sentinel, runs the shader and reads the band powers back. setUpResources builds
 * the buffers and pipeline that the job later maps by binding number.
 */
#include "gpu/SumShaderWrap.h"

#include "acoustics/Bandwidth.h"
#include "acoustics/CepstralBasisTables.h"
#include "gpu/DynVulkanImpl.h"
#include "gpu/XPSShader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora::gpu {

namespace {

using acoustics::Arrival;
using acoustics::ArrivalList;
using acoustics::CepstralBasis;

constexpr float unwritten = -1.0f;
// A value counts as unwritten when it lies within 25 float epsilons of -1, scaled by max(1, |v|).
// So -1.0 is rejected, while -0.9999 (about 1e-4 away, against a tolerance of about 3e-6) is kept.
constexpr double unwrittenTolerance = 25.0 * 1.1920929e-7;

// True only when bands is non-zero and all four per-band arrays hold exactly that many values.
// With bands 28, an arrival carrying 27 phases fails.
bool carriesBands(const Arrival& a, std::size_t bands)
{
    return bands > 0 && a.getResponse().getGains().size() == bands && a.getResponse().getTimes().size() == bands
           && a.getDelayPeriods().size() == bands && a.getInitialPhases().size() == bands;
}

// Unmaps the bindings it was told about and releases the GPU when it goes out of scope.
class GPUSession
{
public:
    GPUSession(DynVulkan::Impl& impl, std::size_t gpu) : impl(impl), gpu(gpu) {}
    // Unmaps in reverse order of mapping, and only bindings still recorded, so a binding already
    // released through unmap is not unmapped twice.
    ~GPUSession()
    {
        for (auto it = mapped.rbegin(); it != mapped.rend(); ++it)
            impl.unmapMemory(gpu, *it);
        impl.unlockForCompute(gpu);
    }

    template <typename T>
    T* map(std::uint32_t binding)
    {
        void* pointer = nullptr;
        // A failed map, or one that yields null, records nothing, so the destructor never unmaps a
        // binding that was not mapped.
        if (!impl.mapMemory(gpu, binding, &pointer) || pointer == nullptr)
            return nullptr;
        mapped.push_back(binding);
        return static_cast<T*>(pointer);
    }

    void unmap(std::uint32_t binding)
    {
        impl.unmapMemory(gpu, binding);
        mapped.erase(std::remove(mapped.begin(), mapped.end(), binding), mapped.end());
    }

private:
    DynVulkan::Impl& impl;
    const std::size_t gpu;
    std::vector<std::uint32_t> mapped;
};

bool exceedsLoopCap(const DynVulkan::Impl& impl, std::size_t g, std::uint64_t N,
                    const std::shared_ptr<PointArrivalsGroup>& arrivals)
{
    // Only CPU-type devices are capped, and a null group or an invalid GPU index passes. Only the
    // first min(N, size) points are checked; 360 arrivals need 64,980 pair iterations, while 361
    // is refused.
    if (!arrivals || !impl.checkGPUIx(g) || impl.getGPU(g).properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
        return false;
    for (std::size_t i = 0; i < N && i < arrivals->size(); ++i)
        if ((*arrivals)[i].getArrivalCount() > cpuDeviceMaxArrivals)
            return true;
    return false;
}

} // namespace

bool SumShaderWrap::stuffGPUData4(std::uint64_t N, const std::shared_ptr<PointArrivalsGroup>& arrivals,
                                  SumDataInBuffer* in, SumDataPropsBuffer* props)
{
    // binCount is read from props, so the caller must set it before this call.
    if (N < 1 || N > sumMaxPoints || !arrivals || arrivals->size() < N || in == nullptr || props == nullptr)
        return false;
    const std::size_t bands = props->binCount;
    if (bands > sumMaxBands)
        return false;

    // Every point is checked before anything is written, each list read once under its lock.
    std::vector<std::shared_ptr<ArrivalList>> lists(N);
    std::vector<std::size_t> counts(N);
    // The first pass only validates, so a refused group leaves both buffers untouched. A point
    // with no list counts as zero arrivals.
    for (std::size_t i = 0; i < N; ++i)
    {
        const acoustics::PointArrivals& point = (*arrivals)[i];
        std::lock_guard<const Lock> guard(point.getLock());
        lists[i] = point.getArrivals();
        counts[i] = lists[i] ? lists[i]->size() : 0;
        if (counts[i] > sumMaxArrivals)
            return false;
        for (std::size_t j = 0; j < counts[i]; ++j)
        {
            const std::shared_ptr<Arrival>& a = (*lists[i])[j];
            if (!a || !carriesBands(*a, bands))
                return false;
        }
    }

    // The second pass writes from the lists and counts captured above, without taking the locks
    // again.
    for (std::size_t i = 0; i < N; ++i)
    {
        props->arrivalCount[i] = static_cast<std::uint32_t>(counts[i]);
        for (std::size_t j = 0; j < counts[i]; ++j)
        {
            const Arrival& a = *(*lists[i])[j];
            const double* magnitude = a.getResponse().getGains().data();
            const double* delay = a.getResponse().getTimes().data();
            const double* periods = a.getDelayPeriods().data();
            const double* phase = a.getInitialPhases().data();
            SumBandEntry* entry = in->entries[i][j];
            // Only the first `bands` of each arrival's 32 slots are written, with each double
            // narrowed to float.
            for (std::size_t k = 0; k < bands; ++k)
                entry[k] = SumBandEntry { static_cast<float>(magnitude[k]), static_cast<float>(delay[k]),
                                          static_cast<float>(periods[k]), static_cast<float>(phase[k]) };
        }
    }
    return true;
}

bool SumShaderWrap::setUpResources(DynVulkan& backEnd, const DynVulkan::computeIx& device)
{
    if (!backEnd.impl)
        return false;
    DynVulkan::Impl& impl = *backEnd.impl;
    const std::size_t g = device.gpuIx;
    // Each binding gets a storage buffer of exactly its struct's size, so host structs and GPU
    // buffers match byte for byte.
    for (std::uint32_t binding : { SumShaderBindings::dataIn, SumShaderBindings::dataOut, SumShaderBindings::table,
                                   SumShaderBindings::props })
        if (!impl.createAndAddBuffer(g, SumShaderBindings::sizeOf(binding), binding,
                                     vk::BufferUsageFlagBits::eStorageBuffer))
            return false;

    // The descriptor set is built only when the GPU reports it missing, and the pipeline and
    // command buffer below are handled likewise.
    if (!impl.bufferAndDescriptorSet(g))
        if (!impl.createDescriptorSetLayout(g) || !impl.createDescriptorSet(g))
            return false;

    if (!impl.computePipelineReady(g))
        if (!impl.createComputePipeline(g, XPSShaderWords, XPSShaderBytes, "main")
            || !impl.createCommandBufferAndPool(g, static_cast<std::uint32_t>(device.queueIx), 32, 32, 1))
            return false;
    return backEnd.shaderReady(g);
}

std::optional<std::vector<CepstralBasis>> SumShaderWrap::sumGroup(DynVulkan& backEnd, std::size_t g, std::uint64_t N,
                                                                  const std::shared_ptr<PointArrivalsGroup>& arrivals)
{
    if (!backEnd.impl)
        return std::nullopt;
    DynVulkan::Impl& impl = *backEnd.impl;
    // The session exists before the first early return, so the GPU is released even when the group
    // is refused.
    GPUSession session(impl, g);
    if (exceedsLoopCap(impl, g, N, arrivals))
        return std::nullopt;

    auto* props = session.map<SumDataPropsBuffer>(SumShaderBindings::props);
    if (props == nullptr)
        return std::nullopt;

    // A failed table map does not end the job; the envelope is then simply not rewritten.
    // Otherwise min(601, envelope size) values are copied and the table is unmapped at once.
    if (auto* table = session.map<SumDataTableBuffer>(SumShaderBindings::table))
    {
        const MemoryBlock<double>& envelope = acoustics::detail::bandTables().autoCorrelationEnvThird;
        const std::size_t n = std::min(sumTableEntries, envelope.size());
        for (std::size_t i = 0; i < n; ++i)
            table->envelope[i] = static_cast<float>(envelope[i]);
        backEnd.setInitVulkanMem(g, true);
        session.unmap(SumShaderBindings::table);
    }

    // The band count and width come from the group's first arrival.
    std::size_t bands = 0;
    // The width stays AllBands for a null or empty group. It becomes Broadband when the first
    // point has no usable first arrival, and ThirdOctave once that arrival supplies the band
    // count.
    acoustics::Bandwidth width = acoustics::Bandwidth::AllBands;
    if (arrivals && !arrivals->empty())
    {
        width = acoustics::Bandwidth::Broadband;
        const std::shared_ptr<ArrivalList> first = arrivals->front().getArrivals();
        if (first && !first->empty() && first->front())
        {
            bands = first->front()->getResponse().getBandCount();
            width = acoustics::Bandwidth::ThirdOctave;
        }
    }
    if (bands > sumMaxBands)
        return std::nullopt;
    const std::uint64_t columns = std::min<std::uint64_t>(N, sumMaxPoints);
    props->binCount = static_cast<std::uint32_t>(bands);
    props->pointCount = static_cast<std::uint32_t>(N);
    // Since N is at most 32, columns equals N and this is 1. For example, N 5 gives 5 columns of 1
    // point each; N 0 gives 0 and is refused by stuffGPUData4.
    props->pointsPerInvocation =
        columns == 0 ? 0 : static_cast<std::uint32_t>(std::ceil(static_cast<float>(N) / static_cast<float>(columns)));
    props->bandwidth = static_cast<std::int32_t>(width);

    if (!impl.resizeWorkgroups(g, static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(bands), 1))
        return std::nullopt;

    auto* in = session.map<SumDataInBuffer>(SumShaderBindings::dataIn);
    if (in == nullptr || !stuffGPUData4(N, arrivals, in, props))
        return std::nullopt;
    session.unmap(SumShaderBindings::dataIn);

    auto* out = session.map<SumDataOutBuffer>(SumShaderBindings::dataOut);
    if (out == nullptr)
        return std::nullopt;
    // All 32 by 32 outputs get the sentinel, so any value the shader leaves alone is caught on
    // read-back.
    std::fill(&out->rows[0][0], &out->rows[0][0] + sumMaxPoints * sumMaxBands, unwritten);
    session.unmap(SumShaderBindings::dataOut);

    if (!backEnd.runComputeShader(g))
        return std::nullopt;

    out = session.map<SumDataOutBuffer>(SumShaderBindings::dataOut);
    if (out == nullptr)
        return std::nullopt;
    std::vector<CepstralBasis> result;
    result.reserve(N);
    for (std::size_t i = 0; i < N; ++i)
    {
        CepstralBasis basis(CepstralBasis::power, CepstralBasis::delay);
        MemoryBlock<double>& gains = basis.getGains();
        for (std::size_t k = 0; k < gains.size() && k < sumMaxBands; ++k)
        {
            const double v = out->rows[i][k];
            // A single unwritten value discards the whole result, so a partial result is never
            // returned.
            if (std::abs(v - unwritten) <= unwrittenTolerance * std::max(1.0, std::abs(v)))
                return std::nullopt;
            gains[k] = v;
        }
        result.push_back(std::move(basis));
    }
    return result;
}

} // namespace velmora::gpu
