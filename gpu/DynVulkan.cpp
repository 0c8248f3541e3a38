/*
 * Sets up and queries the process-wide compute back end by forwarding to DynVulkan::Impl.
 * createComputeInstances checks GPU capabilities, loads the Vulkan loader, surveys the GPUs and
 * creates devices, in that order. After any failed step it writes a "CPU fallback" reason into
 * status; on success status lists each device's name and Vulkan version. The per-GPU queries
 * return false when impl is missing.
 */
#include "gpu/DynVulkan.h"

#include "gpu/DynVulkanImpl.h"
#include "gpu/GPUCaps.h"

#include <mutex>

namespace velmora::gpu {

namespace {
constexpr const char* notInitialized = "CPU fallback: Vulkan not initialized";
}

std::shared_ptr<DynVulkan> DynVulkan::_vk;

// status starts as the not-initialized text, so getBackendStatus reports a CPU fallback until
// createComputeInstances succeeds.
DynVulkan::DynVulkan() : impl(std::make_unique<Impl>()), status(notInitialized) {}

DynVulkan::~DynVulkan()
{
    status.clear();
    computeInstances.clear();
    impl.reset();
}

std::shared_ptr<DynVulkan> DynVulkan::getSingletonPtr()
{
    if (!_vk)
        _vk = std::make_shared<DynVulkan>();
    return _vk;
}

bool DynVulkan::createComputeInstances(bool mostCapableOnly)
{
    // Reset first so that the early return for a missing impl reports "not initialized" rather
    // than the text of an earlier call.
    status = notInitialized;
    if (!impl)
        return false;

    const GPUCaps caps;
    if ((caps.flags & GPUCaps::computeBit) == 0)
    {
        status = "CPU fallback: GPUCaps reports no Vulkan compute support";
        return false;
    }
    if (!impl->loadVulkanLibrary("TAVO", 8, 5))
    {
        status = "CPU fallback: " + impl->getLastError();
        return false;
    }
    if (!impl->collectGPUsInfo())
    {
        const std::string error = impl->getLastError();
        status = "CPU fallback: no usable Vulkan GPU (" + (error.empty() ? std::string("no devices") : error) + ")";
        return false;
    }

    bool anyDevice = false;
    // A GPU counts only when both its device instance and its logical device are created. insert
    // keeps the existing entry for a GPU that is already in the set.
    auto tryGPU = [this, &anyDevice](std::size_t gpu, std::size_t family) {
        if (impl->createDeviceInstance(gpu) && impl->createLogicalDevice(gpu, family))
        {
            computeInstances.insert(computeIx { gpu, family });
            anyDevice = true;
        }
    };
    // Either only the GPU and queue family picked by queryForMostCapableCompute, or each GPU for
    // which queryForComputeQ finds a compute family.
    if (mostCapableOnly)
    {
        std::size_t gpu = 0;
        std::size_t family = 0;
        if (impl->queryForMostCapableCompute(gpu, family))
            tryGPU(gpu, family);
    }
    else
    {
        const std::size_t count = impl->gpuCount();
        for (std::size_t gpu = 0; gpu < count; ++gpu)
        {
            std::size_t family = 0;
            if (impl->queryForComputeQ(gpu, family))
                tryGPU(gpu, family);
        }
    }

    if (!anyDevice)
    {
        const std::string error = impl->getLastError();
        status = "CPU fallback: " + (error.empty() ? std::string("device creation failed") : error);
        return false;
    }

    std::string list;
    for (const computeIx& entry : computeInstances)
    {
        std::uint32_t v = 0;
        {
            // The GPU record is read under gpusLock; the name is fetched after the lock is
            // released.
            std::lock_guard<const Lock> guard(impl->gpusLock);
            v = impl->getGPU(entry.gpuIx).properties.apiVersion;
        }
        if (!list.empty())
            list += "; ";
        // apiVersion is Vulkan's packed version: major in bits 22 to 28, minor in bits 12 to 21,
        // patch in bits 0 to 11. For example, 4206592 prints as 1.3.0.
        list += impl->getGPUName(entry.gpuIx) + ", Vulkan " + std::to_string((v >> 22) & 0x7Fu) + "."
                + std::to_string((v >> 12) & 0x3FFu) + "." + std::to_string(v & 0xFFFu);
    }
    status = "GPU (" + list + ")";
    return true;
}

bool DynVulkan::shaderReady(std::size_t gpu) const
{
    return impl && impl->bufferAndDescriptorSet(gpu) && impl->computePipelineReady(gpu);
}

bool DynVulkan::runComputeShader(std::size_t gpu)
{
    return impl && impl->computePipelineReady(gpu) && impl->runCommandBuffer(gpu);
}

void DynVulkan::setInitVulkanMem(std::size_t gpu, bool value)
{
    if (impl)
        impl->setInitVulkanMem(gpu, value);
}

bool DynVulkan::getDeviceLost(std::size_t gpu) const
{
    if (!impl || !impl->checkGPUIx(gpu))
        return false;
    return impl->getGPU(gpu).gpuInstance.deviceLost;
}

} // namespace velmora::gpu
