// A Vulkan driver with no devices that keeps one allocation of its loading for as long as it is
// loaded and never frees it, as some real drivers do in a one-time initialisation. The loader
// loads it while it enumerates and unloads it with the instance, so the allocation outlives the
// module and a leak report of it can name no library.
#include <vulkan/vk_icd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void* keptForTheModulesLife = nullptr;

struct OneTimeInitialisation
{
    OneTimeInitialisation() { keptForTheModulesLife = std::malloc(128); }
} initialisation;

// Dispatchable handles start with a word the loader owns. One static instance serves every
// creation: the driver allocates nothing but its one-time block.
VK_LOADER_DATA theInstance;

VKAPI_ATTR VkResult VKAPI_CALL createInstance(const VkInstanceCreateInfo*, const VkAllocationCallbacks*,
                                              VkInstance* instance)
{
    set_loader_magic_value(&theInstance);
    *instance = reinterpret_cast<VkInstance>(&theInstance);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroyInstance(VkInstance, const VkAllocationCallbacks*) {}

VKAPI_ATTR VkResult VKAPI_CALL enumerateInstanceExtensionProperties(const char*, std::uint32_t* count,
                                                                    VkExtensionProperties*)
{
    *count = 0;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL enumeratePhysicalDevices(VkInstance, std::uint32_t* count, VkPhysicalDevice*)
{
    *count = 0;
    return VK_SUCCESS;
}

// The loader refuses a driver that lacks any of the physical-device and device entry points; with
// no physical device none of them can be reached.
[[noreturn]] void neverCalled()
{
    std::abort();
}

} // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vk_icdNegotiateLoaderICDInterfaceVersion(std::uint32_t* version)
{
    if (*version > 5)
        *version = 5;
    return VK_SUCCESS;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vk_icdGetInstanceProcAddr(VkInstance, const char* name)
{
    struct Entry
    {
        const char* name;
        PFN_vkVoidFunction function;
    };
    static const Entry entries[] = {
        { "vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(&createInstance) },
        { "vkDestroyInstance", reinterpret_cast<PFN_vkVoidFunction>(&destroyInstance) },
        { "vkEnumerateInstanceExtensionProperties",
          reinterpret_cast<PFN_vkVoidFunction>(&enumerateInstanceExtensionProperties) },
        { "vkEnumeratePhysicalDevices", reinterpret_cast<PFN_vkVoidFunction>(&enumeratePhysicalDevices) },
    };
    static const char* const unreachable[] = {
        "vkGetPhysicalDeviceFeatures", "vkGetPhysicalDeviceFormatProperties",
        "vkGetPhysicalDeviceImageFormatProperties", "vkGetPhysicalDeviceProperties",
        "vkGetPhysicalDeviceQueueFamilyProperties", "vkGetPhysicalDeviceMemoryProperties",
        "vkGetPhysicalDeviceSparseImageFormatProperties", "vkGetDeviceProcAddr", "vkCreateDevice",
        "vkEnumerateDeviceExtensionProperties",
    };
    for (const auto& entry : entries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    for (const char* unreached : unreachable)
        if (std::strcmp(unreached, name) == 0)
            return reinterpret_cast<PFN_vkVoidFunction>(&neverCalled);
    return nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vk_icdGetPhysicalDeviceProcAddr(VkInstance, const char*)
{
    return nullptr;
}

} // extern "C"
