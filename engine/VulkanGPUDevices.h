#pragma once

#include "engine/GPUDevices.h"

namespace velmora::measurement {

// The GPUs of the process-wide Vulkan back end (prepared by GPUPreparation).
class VulkanGPUDevices : public GPUDevices
{
public:
    void prepare() override;
    std::size_t probeCount() override;
    bool ready() const override;
    bool shaderReady(std::size_t gpu) const override;
    bool deviceLost(std::size_t gpu) const override;
    bool lockForCompute(std::size_t gpu) override;
    std::optional<std::vector<acoustics::CepstralBasis>> sumGroup(std::size_t gpu, std::size_t n,
                                                                 const GroupArrivals& arrivals) override;
};

} // namespace velmora::measurement
