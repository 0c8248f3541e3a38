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
    }

    const VkPhysicalDeviceLimits& limits() const { return impl.gpus[gpu].properties.limits; }

    std::unique_ptr<gpu::DynVulkan> backEnd;
    gpu::DynVulkan::Impl& impl;
    std::size_t gpu = 0;
    std::size_t family = 0;
    bool ready = false;
};

} // namespace velmora::test
