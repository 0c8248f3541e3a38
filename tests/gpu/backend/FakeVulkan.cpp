/*
 * Implements a fake Vulkan driver that tests reach through getInstanceProcAddr, backed by a
 * name-to-function table. Physical-device handles are the integers 1..n, one per entry in
 * FakeVulkan::devices. Instance, device and queue handles are addresses inside static char
 * storage, which keeps them distinct and non-null without allocating. The create and destroy calls
 * count created and live objects and record what the last vkCreateInstance asked for, so tests can
 * check how the code under test drove the API. reset swaps in a new device list and zeroes the
 * counters.
 */
#include "FakeVulkan.h"

#include <cstring>

namespace velmora::test {

// Shared by every fake entry point and every test in the process; reset clears the devices, the
// four counters and createDeviceResult, but not the last-instance fields.
std::vector<FakeDevice> FakeVulkan::devices;
int FakeVulkan::instancesCreated = 0;
int FakeVulkan::instancesLive = 0;
int FakeVulkan::devicesCreated = 0;
int FakeVulkan::devicesLive = 0;
VkResult FakeVulkan::createDeviceResult = VK_SUCCESS;
VkInstanceCreateFlags FakeVulkan::lastInstanceFlags = 0;
std::uint32_t FakeVulkan::lastInstanceExtensions = 0;
std::string FakeVulkan::lastApplicationName;

namespace {

// Dispatchable handles only need to be distinct non-null pointers here.
char instanceTokens[64];
char deviceTokens[64];
char queueToken;
// Cursors into the token arrays; they wrap modulo 64 and reset does not rewind them.
int nextInstance = 0;
int nextDevice = 0;

// Inverts the handle encoding of enumeratePhysicalDevices: handle 3 maps to devices[2]. A null
// handle wraps to the largest size_t, so devices.at throws.
std::size_t indexOf(VkPhysicalDevice device)
{
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(device)) - 1;
}

// Records flags, extension count and application name before handing out a token; pApplicationInfo
// and its name are dereferenced, so the caller must supply both.
VkResult VKAPI_PTR createInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*, VkInstance* out)
{
    FakeVulkan::lastInstanceFlags = info->flags;
    FakeVulkan::lastInstanceExtensions = info->enabledExtensionCount;
    FakeVulkan::lastApplicationName = info->pApplicationInfo->pApplicationName;
    *out = reinterpret_cast<VkInstance>(&instanceTokens[nextInstance++ % 64]);
    ++FakeVulkan::instancesCreated;
    ++FakeVulkan::instancesLive;
    return VK_SUCCESS;
}

void VKAPI_PTR destroyInstance(VkInstance, const VkAllocationCallbacks*)
{
    --FakeVulkan::instancesLive;
}

// Follows the two-call pattern: a null array asks for the count. With 3 devices and room for 2,
// handles 1 and 2 are written, count becomes 2 and VK_INCOMPLETE is returned.
VkResult VKAPI_PTR enumeratePhysicalDevices(VkInstance, std::uint32_t* count, VkPhysicalDevice* out)
{
    const auto n = static_cast<std::uint32_t>(FakeVulkan::devices.size());
    if (out == nullptr)
    {
        *count = n;
        return VK_SUCCESS;
    }
    const std::uint32_t written = *count < n ? *count : n;
    for (std::uint32_t i = 0; i < written; ++i)
        out[i] = reinterpret_cast<VkPhysicalDevice>(static_cast<std::uintptr_t>(i + 1));
    *count = written;
    return written < n ? VK_INCOMPLETE : VK_SUCCESS;
}

// The struct is zero-filled first, so copying at most size - 1 characters leaves the name
// terminated even when it is truncated.
void VKAPI_PTR getProperties(VkPhysicalDevice device, VkPhysicalDeviceProperties* out)
{
    const FakeDevice& d = FakeVulkan::devices.at(indexOf(device));
    *out = VkPhysicalDeviceProperties {};
    out->apiVersion = d.apiVersion;
    out->deviceID = d.deviceID;
    out->deviceType = d.type;
    std::strncpy(out->deviceName, d.name.c_str(), VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    out->limits.maxComputeSharedMemorySize = d.sharedMemory;
    out->limits.maxComputeWorkGroupInvocations = d.invocations;
    out->limits.timestampPeriod = d.timestampPeriod;
}

// Reports no optional features.
void VKAPI_PTR getFeatures2(VkPhysicalDevice, VkPhysicalDeviceFeatures2* out)
{
    out->features = VkPhysicalDeviceFeatures {};
}

// Reports no memory types or heaps.
void VKAPI_PTR getMemoryProperties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out)
{
    *out = VkPhysicalDeviceMemoryProperties {};
}

// Each family reports exactly one queue, with the flags given in FakeDevice::families; writing
// stops at the smaller of the caller's count and the family count.
void VKAPI_PTR getQueueFamilies(VkPhysicalDevice device, std::uint32_t* count, VkQueueFamilyProperties* out)
{
    const FakeDevice& d = FakeVulkan::devices.at(indexOf(device));
    if (out == nullptr)
    {
        *count = static_cast<std::uint32_t>(d.families.size());
        return;
    }
    for (std::uint32_t i = 0; i < *count && i < d.families.size(); ++i)
    {
        out[i] = VkQueueFamilyProperties {};
        out[i].queueFlags = d.families[i];
        out[i].queueCount = 1;
    }
}

// Every device reports zero extensions.
VkResult VKAPI_PTR enumerateDeviceExtensions(VkPhysicalDevice, const char*, std::uint32_t* count, VkExtensionProperties*)
{
    *count = 0;
    return VK_SUCCESS;
}

// A non-success createDeviceResult is returned as is, with no handle written and no counter
// changed, so tests can make device creation fail.
VkResult VKAPI_PTR createDevice(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice* out)
{
    if (FakeVulkan::createDeviceResult != VK_SUCCESS)
        return FakeVulkan::createDeviceResult;
    *out = reinterpret_cast<VkDevice>(&deviceTokens[nextDevice++ % 64]);
    ++FakeVulkan::devicesCreated;
    ++FakeVulkan::devicesLive;
    return VK_SUCCESS;
}

void VKAPI_PTR destroyDevice(VkDevice, const VkAllocationCallbacks*)
{
    --FakeVulkan::devicesLive;
}

// Every device and every family get the same queue handle.
void VKAPI_PTR getDeviceQueue(VkDevice, std::uint32_t, std::uint32_t, VkQueue* out)
{
    *out = reinterpret_cast<VkQueue>(&queueToken);
}

// Declared ahead because lookUp's table points at it while its body calls lookUp.
PFN_vkVoidFunction VKAPI_PTR getDeviceProcAddr(VkDevice, const char* name);

// A linear strcmp search; an unknown name yields nullptr, so the code under test sees the function
// as unavailable.
PFN_vkVoidFunction lookUp(const char* name)
{
    struct Entry
    {
        const char* name;
        PFN_vkVoidFunction fn;
    };
    static const Entry table[] = {
        { "vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(createInstance) },
        { "vkDestroyInstance", reinterpret_cast<PFN_vkVoidFunction>(destroyInstance) },
        { "vkEnumeratePhysicalDevices", reinterpret_cast<PFN_vkVoidFunction>(enumeratePhysicalDevices) },
        { "vkGetPhysicalDeviceProperties", reinterpret_cast<PFN_vkVoidFunction>(getProperties) },
        { "vkGetPhysicalDeviceFeatures2", reinterpret_cast<PFN_vkVoidFunction>(getFeatures2) },
        { "vkGetPhysicalDeviceMemoryProperties", reinterpret_cast<PFN_vkVoidFunction>(getMemoryProperties) },
        { "vkGetPhysicalDeviceQueueFamilyProperties", reinterpret_cast<PFN_vkVoidFunction>(getQueueFamilies) },
        { "vkEnumerateDeviceExtensionProperties", reinterpret_cast<PFN_vkVoidFunction>(enumerateDeviceExtensions) },
        { "vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(createDevice) },
        { "vkDestroyDevice", reinterpret_cast<PFN_vkVoidFunction>(destroyDevice) },
        { "vkGetDeviceQueue", reinterpret_cast<PFN_vkVoidFunction>(getDeviceQueue) },
        { "vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(getDeviceProcAddr) },
    };
    for (const Entry& entry : table)
        if (std::strcmp(entry.name, name) == 0)
            return entry.fn;
    return nullptr;
}

// The device argument is ignored; device and instance lookups share one table.
PFN_vkVoidFunction VKAPI_PTR getDeviceProcAddr(VkDevice, const char* name)
{
    return lookUp(name);
}

PFN_vkVoidFunction VKAPI_PTR getInstanceProcAddr(VkInstance, const char* name)
{
    return lookUp(name);
}

} // namespace

// Takes the list by value and moves it in, so the caller's vector is copied or moved once.
void FakeVulkan::reset(std::vector<FakeDevice> list)
{
    devices = std::move(list);
    instancesCreated = instancesLive = devicesCreated = devicesLive = 0;
    createDeviceResult = VK_SUCCESS;
}

// The handle that tests pass to a back end in place of the system loader's vkGetInstanceProcAddr.
PFN_vkGetInstanceProcAddr FakeVulkan::entryPoint()
{
    return getInstanceProcAddr;
}

} // namespace velmora::test
