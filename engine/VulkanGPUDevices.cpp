#include "engine/VulkanGPUDevices.h"

#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"
#include "gpu/GPUCaps.h"
#include "gpu/SumShaderWrap.h"

#include <mutex>

namespace velmora::measurement {

namespace {

// The back end's ready state: groups go to the GPUs only while it holds this value.
constexpr int backEndReady = 2;

std::mutex& preparationMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool needsPreparation(const gpu::DynVulkan& backEnd, std::size_t gpu)
{
    return !backEnd.getDeviceLost(gpu) && !backEnd.shaderReady(gpu);
}

} // namespace

void VulkanGPUDevices::prepare()
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::getSingletonPtr();
    if (!backEnd || !backEnd->impl)
        return;
    std::lock_guard<std::mutex> guard(preparationMutex());
    for (const gpu::DynVulkan::computeIx& device : backEnd->computeInstances)
    {
        // Checked again under the lock: another calculation may have finished this GPU.
        if (needsPreparation(*backEnd, device.gpuIx))
            gpu::SumShaderWrap::setUpResources(*backEnd, device);
        // Ready only once a GPU can run the shader: a device whose pipeline failed must not
        // draw groups to the GPU route.
        if (backEnd->shaderReady(device.gpuIx) && !backEnd->getDeviceLost(device.gpuIx))
            backEnd->state.store(backEndReady);
    }
}

std::size_t VulkanGPUDevices::probeCount()
{
    return gpu::GPUCaps().gpuCount;
}

bool VulkanGPUDevices::ready() const
{
    const std::shared_ptr<gpu::DynVulkan> backEnd = gpu::DynVulkan::_vk;
    return backEnd && backEnd->state.load() == backEndReady;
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
