#pragma once

#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// A back end of its own (not the process-wide one) with a logical device on lavapipe's best
// compute family.
struct LavapipeDevice
{
    LavapipeDevice() : backEnd(std::make_unique<gpu::DynVulkan>()), impl(*backEnd->impl)
    {
        ready = impl.loadVulkanLibrary("test", 0, 0) && impl.collectGPUsInfo()
                && impl.queryForMostCapableCompute(gpu, family) && impl.createDeviceInstance(gpu)
                && impl.createLogicalDevice(gpu, family);
        if (ready)
            table = impl.gpus[gpu].gpuInstance.deviceDispatcher;
    }

    const VkPhysicalDeviceLimits& limits() const { return impl.gpus[gpu].properties.limits; }

    // Back to a device without compute resources and with its own dispatch table, as a test that
    // made resources or swapped functions left it.
    void resetCompute()
    {
        if (!ready)
            return;
        auto& dev = impl.gpus[gpu].gpuInstance;
        dev.deviceDispatcher = table;
        impl.destroyBuffers(gpu);
        impl.destroyShaderModule(gpu);
        impl.destroyDescriptorPool(gpu);
        impl.destroyDescriptorSetLayout(gpu);
        impl.destroyPipelineLayout(gpu);
        impl.destroyPipeline(gpu);
        impl.destroyCommandPool(gpu);
        if (dev.fence != VK_NULL_HANDLE)
            table.vkDestroyFence(dev.device, dev.fence, nullptr);
        dev.fence = VK_NULL_HANDLE;
        dev.initVulkanMem = false;
        dev.workgroupCounts[0] = dev.workgroupCounts[1] = dev.workgroupCounts[2] = 1;
    }

    std::unique_ptr<gpu::DynVulkan> backEnd;
    gpu::DynVulkan::Impl& impl;
    std::size_t gpu = 0;
    std::size_t family = 0;
    bool ready = false;
    vk::DispatchLoaderDynamic table;
};

// One device for the tests of this binary that leave it usable (a lost device is not reset, so
// those tests make their own): creating a device costs far more than the tests themselves.
class SharedLavapipe : public testing::Environment
{
public:
    // The shared device, reset for the calling test.
    static LavapipeDevice& acquire()
    {
        if (!device)
            device = std::make_unique<LavapipeDevice>();
        device->resetCompute();
        return *device;
    }

    void TearDown() override { device.reset(); }

private:
    static inline std::unique_ptr<LavapipeDevice> device;
};

} // namespace velmora::test
