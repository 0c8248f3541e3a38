/*
 * Loads the Vulkan loader library at run time and answers instance-level questions through it.
 * loadVulkanLibrary resolves vkGetInstanceProcAddr, and createVulkanInstance, supportsExtension
 * and supportsLayer fetch their further entry points from that one pointer. The loader state
 * (library handle, libraryLoaded, instanceProcAddr, application name and version, foundNoGPU) is
 * changed under the recursive gpusLock, so these methods can call one another while holding it.
 * Failures leave their text through setLastError, which resultSuccess also uses, and the two debug
 * callbacks format validation-layer messages onto standard error.
 */
#include "gpu/DynVulkanImpl.h"
#include "gpu/DriverCallScope.h"
#include "core/logger/StandardErrorWriter.h"
#include "gpu/platform/VulkanPlatform.h"

#include <juce_core/juce_core.h>
#include <vulkan/vulkan_to_string.hpp>

#include <sstream>

namespace velmora::gpu {

using platform::VulkanPlatform;

const char* const newValidationLayerName = "VK_LAYER_KHRONOS_validation";

namespace {

constexpr std::uint32_t engineVersion = (8u << 22) | (5u << 12);
constexpr std::uint32_t apiVersion11 = (1u << 22) | (1u << 12);
constexpr const char* portabilityEnumeration = "VK_KHR_portability_enumeration";

// Local wall-clock time as hours:minutes:seconds. followed by the milliseconds, not zero-filled.
std::string timeStamp()
{
    const juce::Time now = juce::Time::getCurrentTime();
    return now.formatted("%H:%M:%S.").toStdString() + std::to_string(now.getMilliseconds());
}

} // namespace

// allowCpuDevices is const, so the platform setting is read here once and later changes to it are
// not seen.
DynVulkan::Impl::Impl()
    : loaderPath(VulkanPlatform::loaderLibraryName()), allowCpuDevices(VulkanPlatform::cpuDevicesAllowed())
{
}

DynVulkan::Impl::~Impl()
{
    // clear() runs before the library handle is closed, so records and their Vulkan objects are
    // torn down while the loader can still be reached.
    clear();
    closeLibrary();
}

void DynVulkan::Impl::setLastError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(lastErrorMutex);
    lastError = text;
}

std::string DynVulkan::Impl::getLastError() const
{
    std::lock_guard<std::mutex> guard(lastErrorMutex);
    return lastError;
}

void DynVulkan::Impl::closeLibrary()
{
    VulkanPlatform::closeLibrary(vulkanLibrary);
    vulkanLibrary = nullptr;
}

bool DynVulkan::Impl::loaderReady() const
{
    return libraryLoaded && instanceProcAddr != nullptr;
}

bool DynVulkan::Impl::loadVulkanLibrary(const std::string& name, std::uint32_t major, std::uint32_t minor)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (libraryLoaded)
        return true;

    // The system loader finds its drivers by its own rules; the process sets no VK_* variable.
    const std::string path = loaderPath;
    // The name and version are stored before the open is tried, so a failed call still replaces
    // them until a later call succeeds.
    appName = name;
    appVersionMajor = major;
    appVersionMinor = minor;

    closeLibrary();
    std::string reason;
    vulkanLibrary = intoLoader([&] { return VulkanPlatform::openLibrary(path, &reason); });
    if (vulkanLibrary == nullptr)
    {
        setLastError("Vulkan loader not loaded: " + path + " (" + reason + ")");
        libraryLoaded = false;
        return false;
    }

    auto entry = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
        VulkanPlatform::findSymbol(vulkanLibrary, "vkGetInstanceProcAddr"));
    if (entry == nullptr)
    {
        setLastError("Vulkan loader doesn't export vkGetInstanceProcAddr");
        closeLibrary();
        // Clearing the pointer as well keeps loaderReady false, so supportsExtension and
        // supportsLayer refuse to query.
        instanceProcAddr = nullptr;
        libraryLoaded = false;
        return false;
    }
    instanceProcAddr = entry;
    libraryLoaded = true;
    return true;
}

void DynVulkan::Impl::unloadVulkanLibrary()
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (!libraryLoaded)
        return;
    closeLibrary();
    libraryLoaded = false;
    instanceProcAddr = nullptr;
    // A different loader may see other GPUs, so the next discovery must enumerate again instead of
    // trusting foundNoGPU.
    foundNoGPU = false;
}

void DynVulkan::Impl::useEntryPointForTesting(PFN_vkGetInstanceProcAddr entryPoint)
{
    std::lock_guard<const Lock> guard(gpusLock);
    instanceProcAddr = entryPoint;
    libraryLoaded = entryPoint != nullptr;
    foundNoGPU = false;
}

std::string DynVulkan::Impl::getExecutableDir()
{
    return VulkanPlatform::executableDir();
}

VkInstance DynVulkan::Impl::createVulkanInstance(std::int64_t gpuIndex)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (instanceProcAddr == nullptr)
        return VK_NULL_HANDLE;
    auto create = reinterpret_cast<PFN_vkCreateInstance>(instanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
    if (create == nullptr)
    {
        // A loader that cannot create instances is dropped. gpusLock is recursive, so unloading
        // under it does not deadlock, and the next load opens the library afresh.
        unloadVulkanLibrary();
        return VK_NULL_HANDLE;
    }

    VkApplicationInfo app {};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = appName.c_str();
    // Major from bit 22, minor from bit 12, patch 0: major 2, minor 3 gives 8388608 + 12288 =
    // 8400896.
    app.applicationVersion = (appVersionMajor << 22) | (appVersionMinor << 12);
    app.pEngineName = "TAVO";
    app.engineVersion = engineVersion;
    app.apiVersion = apiVersion11;

    VkInstanceCreateInfo info {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;

    // An index outside the records, including -1, builds a discovery instance whose handle belongs
    // to the caller and is stored nowhere here.
    const bool forGPU = gpuIndex >= 0 && static_cast<std::size_t>(gpuIndex) < gpus.size();
    std::vector<const char*> discoveryExtensions;
    if (supportsExtension(portabilityEnumeration, ""))
    {
        info.flags = VK_INSTANCE_CREATE_ENUMERATE_PORTABILITY_BIT_KHR;
        // For a record, the name goes into its own instanceExtensions, which outlive this call.
        // For discovery, the local list only has to last until create returns.
        std::vector<const char*>* list = &discoveryExtensions;
        if (forGPU)
            list = &gpus[static_cast<std::size_t>(gpuIndex)].vulkanInstance.instanceExtensions;
        list->push_back(portabilityEnumeration);
        info.enabledExtensionCount = static_cast<std::uint32_t>(list->size());
        info.ppEnabledExtensionNames = list->data();
    }

    VkInstance instance = VK_NULL_HANDLE;
    const VkResult result = intoLoader([&] { return create(&info, nullptr, &instance); });
    if (result != VK_SUCCESS)
        instance = VK_NULL_HANDLE;

    if (forGPU)
    {
        VulkanInstance& own = gpus[static_cast<std::size_t>(gpuIndex)].vulkanInstance;
        // The record's dispatcher is initialised only for a real handle, while its instance field
        // takes the result either way, null on failure.
        if (instance != VK_NULL_HANDLE)
            own.dispatcher.init(instance, instanceProcAddr);
        own.instance = instance;
    }
    // Passing -1 keeps a failure here from flagging any GPU as lost; it only sets lastError.
    resultSuccess(vk::Result(result), "createVulkanInstance: Unable to create Vulkan instance", -1);
    return instance;
}

bool DynVulkan::Impl::supportsExtension(const std::string& extension, const std::string& layer)
{
    std::lock_guard<const Lock> guard(gpusLock);
    // Needs an opened library as well as an entry point. gpusLock keeps the loader from being
    // unloaded between these checks and the calls below.
    if (vulkanLibrary == nullptr || !loaderReady())
        return false;
    auto enumerate = reinterpret_cast<PFN_vkEnumerateInstanceExtensionProperties>(
        instanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceExtensionProperties"));
    if (enumerate == nullptr)
        return false;
    // A null layer name asks for the extensions of the implementation and its implicitly enabled
    // layers.
    const char* layerName = layer.empty() ? nullptr : layer.c_str();
    std::uint32_t count = 0;
    // The first call gets the count and the second fills the array. Any result but VK_SUCCESS,
    // including VK_INCOMPLETE when the list grew between them, answers false.
    if (intoLoader([&] { return enumerate(layerName, &count, nullptr); }) != VK_SUCCESS)
        return false;
    std::vector<VkExtensionProperties> entries(count);
    if (intoLoader([&] { return enumerate(layerName, &count, entries.data()); }) != VK_SUCCESS || count == 0)
        return false;
    // The second call may report fewer entries than the first, so the vector is trimmed to the
    // filled part.
    entries.resize(count);
    for (const auto& entry : entries)
        if (extension == entry.extensionName)
            return true;
    return false;
}

bool DynVulkan::Impl::supportsLayer(const std::string& layer)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (vulkanLibrary == nullptr || !loaderReady())
        return false;
    auto enumerate = reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(
        instanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceLayerProperties"));
    if (enumerate == nullptr)
        return false;
    std::uint32_t count = 0;
    if (intoLoader([&] { return enumerate(&count, nullptr); }) != VK_SUCCESS || count == 0)
        return false;
    std::vector<VkLayerProperties> entries(count);
    if (intoLoader([&] { return enumerate(&count, entries.data()); }) != VK_SUCCESS)
        return false;
    entries.resize(count);
    for (const auto& entry : entries)
        if (layer == entry.layerName)
            return true;
    return false;
}

bool DynVulkan::Impl::supportsDebugExtension()
{
    return supportsExtension("VK_EXT_debug_utils", "");
}

bool DynVulkan::Impl::resultSuccess(vk::Result result, const std::string& text, std::int64_t gpuIndex)
{
    if (result == vk::Result::eSuccess)
        return true;
    const std::string message = vk::to_string(result) + ": " + text;
    setLastError(message);
    if (result == vk::Result::eErrorDeviceLost)
    {
        // Only a lost device is written to standard error; other failures are kept just in
        // lastError, replacing the previous text.
        StandardErrorWriter::writeLine(message);
        // The record count is fixed once devices exist, so the index test needs no lock; the
        // flag itself is atomic for readers on other threads.
        if (gpuIndex >= 0 && static_cast<std::size_t>(gpuIndex) < gpus.size())
            gpus[static_cast<std::size_t>(gpuIndex)].gpuInstance.deviceLost = true;
    }
    return false;
}

VkBool32 VKAPI_PTR DynVulkan::Impl::debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                  VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                  void* userData)
{
    // Seven-character words keep the columns aligned. The blank default is used when no known
    // severity bit is set, and with several bits the lowest severity tested first wins.
    const char* word = "       ";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT)
        word = "Verbose";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
        word = "   Info";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
        word = "Warning";
    else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        word = "  Error";

    std::ostringstream line;
    line << timeStamp() << " vkVal [" << word << "][          ]: "
         << (data != nullptr && data->pMessage != nullptr ? data->pMessage : "") << " userData:" << userData << "\n";
    StandardErrorWriter::write(line.str());
    // Per the Vulkan spec, VK_TRUE asks the layer to abort the call that raised the message, so
    // only errors do that.
    return (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0 ? VK_TRUE : VK_FALSE;
}

VkBool32 VKAPI_PTR DynVulkan::Impl::debugCallbackClassic(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
                                                         std::uint64_t object, std::size_t location, std::int32_t messageCode,
                                                         const char* layerPrefix, const char* message, void* userData)
{
    const char* level = "        ";
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT)
        level = " Debug";
    else if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT)
        level = " Info";
    else if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        level = " Warn";
    else if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        level = "Error";

    std::ostringstream line;
    // std::hex is set before object and only undone at the end, so location and messageCode print
    // in hexadecimal too.
    line << timeStamp() << " vkStdVal [" << level << "]: " << vk::to_string(vk::DebugReportObjectTypeEXT(objectType))
         << " obj:" << std::hex << object << " " << (layerPrefix != nullptr ? layerPrefix : "") << " - "
         << (message != nullptr ? message : "") << " loc: " << location << " msgCode: " << messageCode
         << " userData: " << userData << "\n"
         << std::dec;
    StandardErrorWriter::write(line.str());
    return (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) != 0 ? VK_TRUE : VK_FALSE;
}

} // namespace velmora::gpu
