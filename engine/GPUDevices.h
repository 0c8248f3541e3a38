#pragma once

#include "acoustics/CepstralBasis.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::acoustics {
class PointArrivals;
}

namespace velmora::measurement {

// The per-GPU operations the calculation uses: preparing the devices' summation resources at
// the start of a calculation, the GPU count for splitting field sets, and what the GPU
// summation stage needs while it looks for a device and runs a group on it. The engine's
// implementation is the process-wide Vulkan back end (VulkanGPUDevices); tests put stand-ins
// here.
class GPUDevices
{
public:
    using GroupArrivals = std::shared_ptr<std::vector<acoustics::PointArrivals>>;

    virtual ~GPUDevices() = default;

    // Builds the summation resources of every device that has none yet and is not lost; what
    // fails is tried again by the next call.
    virtual void prepare() = 0;
    // GPUs that a capability probe finds now (0 without a usable Vulkan implementation).
    virtual std::size_t probeCount() = 0;
    // Some GPU has been made ready to sum: groups may be offered to the GPUs at all.
    virtual bool ready() const = 0;
    virtual bool shaderReady(std::size_t gpu) const = 0;
    virtual bool deviceLost(std::size_t gpu) const = 0;
    // Takes the GPU for one run without blocking; false when another job holds it.
    virtual bool lockForCompute(std::size_t gpu) = 0;
    // One run for the first n points of the group on a GPU this job took: their band powers in
    // point order, or nothing when the GPU did not deliver them. Releases the GPU in every case.
    virtual std::optional<std::vector<acoustics::CepstralBasis>> sumGroup(std::size_t gpu, std::size_t n,
                                                                         const GroupArrivals& arrivals) = 0;
};

} // namespace velmora::measurement
