#pragma once

#include "acoustics/CepstralBasis.h"
#include "acoustics/PointArrivals.h"
#include "gpu/DynVulkan.h"
#include "gpu/SumShaderBindings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::gpu {

using PointArrivalsGroup = std::vector<acoustics::PointArrivals>;

// CPU implementations of Vulkan end a shader invocation after 65,535 loop iterations (llvmpipe's
// loop limiter); the pair loop of a point with m arrivals takes m (m + 1) / 2 of them. On a CPU
// device a point with more arrivals than this (a margin left for the shader's other loops) is
// left for the CPU sum.
constexpr std::size_t cpuDeviceMaxArrivals = 360;

// The host side of the summation shader: its per-GPU resources, the packing of a point group
// into the input buffer, and one summation job on one GPU.
class SumShaderWrap
{
public:
    // Packs the arrivals of points 0 ... N-1 into `in` and their counts into props->arrivalCount;
    // props->binCount must be set. Writes nothing and returns false when the group does not fit
    // or is incomplete: N of 0 or above 32, fewer points than N, a point holding more than 1,536
    // arrivals, a null arrival, or an arrival whose band data is not of binCount bands (the
    // buffer would otherwise keep an earlier job's data under a counted arrival). Such a group
    // is left for the CPU sum.
    static bool stuffGPUData4(std::uint64_t N, const std::shared_ptr<PointArrivalsGroup>& arrivals,
                              SumDataInBuffer* in, SumDataPropsBuffer* props);

    // Buffers, descriptor set, pipeline and recorded dispatch of one device of the back end;
    // parts already built are kept. True when the GPU is shaderReady afterwards.
    static bool setUpResources(DynVulkan& backEnd, const DynVulkan::computeIx& device);

    // One summation job on GPU g for the first N points of the group: the N band powers (power
    // units, 28 bands) in point order, or nothing when the GPU could not deliver them (a failed
    // map, re-recording or run, a refused group, a point beyond a CPU device's loop cap, or a
    // value the shader left unwritten). The
    // caller has taken the GPU with lockForCompute; the job releases it in every case.
    static std::optional<std::vector<acoustics::CepstralBasis>>
    sumGroup(DynVulkan& backEnd, std::size_t g, std::uint64_t N, const std::shared_ptr<PointArrivalsGroup>& arrivals);
};

} // namespace velmora::gpu
