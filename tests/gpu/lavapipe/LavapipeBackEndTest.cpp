/*
 * Runs DynVulkan against the system loader and the lavapipe CPU implementation. Most tests rely on
 * VELMORA_ALLOW_CPU_VULKAN letting the llvmpipe device through, while one test clears it for its
 * own scope. The tests check the single device record, the compute score of the chosen queue
 * family, the stability of repeated queries and loads, device creation that repeats without
 * replacing the handle, and the process-wide back end's status, capabilities and scheduler size.
 */
#include "LavapipeSupport.h"
#include "gpu/GPUCaps.h"
#include "gpu/GPUScheduler.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace velmora::test {
namespace {

using gpu::DynVulkan;

TEST(Lavapipe, WithTheSwitch_OneRecordWhoseFamilyScoresItsLimits)
{
    DynVulkan::Impl impl;
    ASSERT_TRUE(impl.loadVulkanLibrary("GPUCaps", 0, 0)) << impl.getLastError();
    ASSERT_TRUE(impl.collectGPUsInfo()) << impl.getLastError();
    ASSERT_EQ(impl.gpus.size(), 1u);
    const auto& gpu = impl.gpus[0];
    EXPECT_EQ(gpu.properties.deviceType, VK_PHYSICAL_DEVICE_TYPE_CPU);
    EXPECT_EQ(impl.getGPUName(0).rfind("llvmpipe", 0), 0u) << impl.getGPUName(0);

    // Both start at 9 so the assertion shows queryForMostCapableCompute overwrote them.
    std::size_t g = 9;
    std::size_t family = 9;
    ASSERT_TRUE(impl.queryForMostCapableCompute(g, family));
    const auto& limits = gpu.properties.limits;
    const bool dedicated = (gpu.queueFamilies[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0;
    // The score is 1000 for a family without graphics, plus sqrt(shared memory), plus
    // sqrt(invocations) / (timestampPeriod + 1). With 32768, 1024 and 1 on a family that has
    // graphics: 0 + 181 + 32 / 2 = 197.
    const auto expected = (dedicated ? 1000u : 0u)
                          + static_cast<std::uint32_t>(std::sqrt(double(limits.maxComputeSharedMemorySize)))
                          + static_cast<std::uint32_t>(std::sqrt(float(limits.maxComputeWorkGroupInvocations))
                                                       / (limits.timestampPeriod + 1.0f));
    EXPECT_EQ(impl.rateGPUForCompute(gpu, family), expected);
    EXPECT_EQ(expected, 197u) << "Debian 12's lavapipe: 32 KiB shared memory, 1024 invocations, 1 ns ticks";
}

TEST(Lavapipe, WithoutTheSwitch_NoRecord)
{
    // Saves the switch, clears it for the inner scope, then writes the saved text back; a variable
    // that was unset comes back as an empty string.
    const std::string saved = getenv("VELMORA_ALLOW_CPU_VULKAN") ? getenv("VELMORA_ALLOW_CPU_VULKAN") : "";
    unsetenv("VELMORA_ALLOW_CPU_VULKAN");
    {
        DynVulkan::Impl impl;
        ASSERT_TRUE(impl.loadVulkanLibrary("GPUCaps", 0, 0));
        EXPECT_FALSE(impl.collectGPUsInfo());
        EXPECT_TRUE(impl.gpus.empty());
    }
    setenv("VELMORA_ALLOW_CPU_VULKAN", saved.c_str(), 1);
}

TEST(Lavapipe, QueriesAnswerTheSameTwice)
{
    DynVulkan::Impl impl;
    ASSERT_TRUE(impl.loadVulkanLibrary("GPUCaps", 0, 0));
    const bool portability = impl.supportsExtension("VK_KHR_portability_enumeration", "");
    EXPECT_EQ(impl.supportsExtension("VK_KHR_portability_enumeration", ""), portability);
    EXPECT_FALSE(impl.supportsExtension("VK_VELMORA_no_such_extension", ""));
    EXPECT_EQ(impl.supportsLayer("VK_LAYER_VELMORA_none"), false);
    // Once the loader is loaded, a second load returns true and keeps the first appName.
    EXPECT_TRUE(impl.loadVulkanLibrary("other", 1, 2)) << "a loaded loader stays";
    EXPECT_EQ(impl.appName, "GPUCaps");
}

TEST(Lavapipe, DeviceCreationIsIdempotent)
{
    LavapipeDevice device;
    ASSERT_TRUE(device.ready) << device.impl.getLastError();
    const VkDevice first = device.impl.gpus[device.gpu].gpuInstance.device;
    // Repeat calls on a ready device keep the existing VkDevice handle.
    EXPECT_TRUE(device.impl.createDeviceInstance(device.gpu));
    EXPECT_TRUE(device.impl.createLogicalDevice(device.gpu, device.family));
    EXPECT_EQ(device.impl.gpus[device.gpu].gpuInstance.device, first);
    EXPECT_NE(device.impl.gpus[device.gpu].gpuInstance.queue, VK_NULL_HANDLE);
}

TEST(Lavapipe, ProcessBackEnd_StatusNamesTheDeviceAndItsVersion)
{
    // Resetting _vk before and after makes getSingletonPtr build a fresh back end, and keeps this
    // one from reaching later tests.
    DynVulkan::_vk.reset();
    auto backEnd = DynVulkan::getSingletonPtr();
    ASSERT_TRUE(backEnd->createComputeInstances(true)) << backEnd->status;
    EXPECT_TRUE(std::regex_match(backEnd->status, std::regex(R"(GPU \(llvmpipe \(.*\), Vulkan 1\.[0-9]+\.[0-9]+\))")))
        << backEnd->status;
    EXPECT_TRUE(backEnd->createComputeInstances(false));
    EXPECT_EQ(backEnd->computeInstances.size(), 1u);

    const gpu::GPUCaps caps;
    EXPECT_EQ(caps.gpuCount, 1u);
    EXPECT_EQ(caps.flags & gpu::GPUCaps::failedBit, 0);
    EXPECT_NE(caps.flags & gpu::GPUCaps::computeBit, 0);
    EXPECT_EQ(gpu::GPUScheduler::getGPUComputeCount(), 1u);
    {
        gpu::GPUScheduler scheduler;
        EXPECT_EQ(scheduler.getThreads().getNumThreads(), 2) << "one thread per compute GPU plus one";
        EXPECT_EQ(scheduler.getThreads().gpuComputeCount, 1u);
    }
    backEnd.reset();
    DynVulkan::_vk.reset();
}

} // namespace
} // namespace velmora::test
