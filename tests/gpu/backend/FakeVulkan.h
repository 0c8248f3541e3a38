#pragma once

#include "gpu/VulkanHpp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A fabricated Vulkan implementation behind a vkGetInstanceProcAddr of its own: instances,
// physical devices with the facts a test gives them, and logical devices with one queue.
// Process-wide; a test resets it first.
struct FakeDevice
{
    std::string name;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    std::uint32_t apiVersion = VK_MAKE_API_VERSION(0, 1, 2, 3);
    std::uint32_t deviceID = 1;
    std::vector<VkQueueFlags> families { VK_QUEUE_COMPUTE_BIT };
    std::uint32_t sharedMemory = 32768;
    std::uint32_t invocations = 1024;
    float timestampPeriod = 1.0f;
};

struct FakeVulkan
{
    static void reset(std::vector<FakeDevice> devices);
    static PFN_vkGetInstanceProcAddr entryPoint();

    static std::vector<FakeDevice> devices;
    static int instancesCreated;
    static int instancesLive;
    static int devicesCreated;
    static int devicesLive;
    static VkResult createDeviceResult;
    // What the last vkCreateInstance was asked for.
    static VkInstanceCreateFlags lastInstanceFlags;
    static std::uint32_t lastInstanceExtensions;
    static std::string lastApplicationName;
};

} // namespace velmora::test
