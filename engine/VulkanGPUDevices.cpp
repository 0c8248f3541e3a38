/*
 * Adapts the process-wide Vulkan back end to the GPUDevices interface. Only prepare creates the
 * back end, through getSingletonPtr. Every other method reads the static slot _vk and has a fixed
 * answer when it is empty: not ready, no shader, device lost, no lock, no result. Each method
 * copies the shared_ptr, which keeps the back end alive for the length of the call.
 */
#include "engine/VulkanGPUDevices.h"

#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"
#include "gpu/GPUCaps.h"
#include "gpu/GPUPreparation.h"
#include "gpu/SumShaderWrap.h"

namespace velmora::measurement {

void VulkanGPUDevices::prepare()
{
    // Creating the back end here is what gives the other methods a non-empty _vk. Preparation runs
    // on the back end that was just created.
    if (const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::getSingletonPtr())
        gpu::GPUPreparation::prepare(*backEnd);
}

std::size_t VulkanGPUDevices::probeCount()
{
    // Counts GPUs with a new GPUCaps probe, whether or not the back end exists.
    return gpu::GPUCaps().gpuCount;
}

bool VulkanGPUDevices::ready() const
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    // Ready only once the calculation pipeline has stored GPUPreparation::ready in the shared
    // atomic state.
    return backEnd && backEnd->state.load() == gpu::GPUPreparation::ready;
}

bool VulkanGPUDevices::shaderReady(std::size_t gpu) const
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    return backEnd && backEnd->shaderReady(gpu);
}

bool VulkanGPUDevices::deviceLost(std::size_t gpu) const
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    return !backEnd || backEnd->getDeviceLost(gpu);
}

bool VulkanGPUDevices::lockForCompute(std::size_t gpu)
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    return backEnd && backEnd->impl && backEnd->impl->lockForCompute(gpu);
}

std::optional<std::vector<acoustics::CepstralBasis>> VulkanGPUDevices::sumGroup(std::size_t gpu, std::size_t n,
                                                                                const GroupArrivals& arrivals)
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    if (!backEnd)
        return std::nullopt;
    return gpu::SumShaderWrap::sumGroup(*backEnd, gpu, n, arrivals);
}

} // namespace velmora::measurement
