/*
 * Discovers Vulkan physical devices, keeps one GPU record per distinct deviceID in gpus, and
 * builds and tears down each record's own instance and logical device. collectGPUsInfo fills the
 * list once through a short-lived instance. createDeviceInstance then gives a record its own
 * instance and matching physical device, and createLogicalDevice opens a device with one queue
 * from a chosen family. The rating methods score compute-capable families so callers can pick a
 * record and family first. Teardown releases device-level objects before destroyInstance resets
 * the record's handles, and clear does both for every record before unloading the library.
 */
#include "core/ScopedLockPair.h"
#include "gpu/DriverCallScope.h"
#include "gpu/DynVulkanImpl.h"

#include <cmath>
#include <cstring>

namespace velmora::gpu {

namespace {

// Enabled by createLogicalDevice whenever the device lists it; Vulkan requires a device that
// exposes this extension to have it enabled.
constexpr const char* portabilitySubset = "VK_KHR_portability_subset";

std::uint32_t versionMajor(std::uint32_t v) { return (v >> 22) & 0x7Fu; }
std::uint32_t versionMinor(std::uint32_t v) { return (v >> 12) & 0x3FFu; }

// Asks for the count, sizes the list, fills it, and starts over while the call answers
// VK_INCOMPLETE; keeps as many entries as the last call reported.
template <typename T, typename Call>
VkResult enumerateAll(std::vector<T>& out, Call call)
{
    // The count is reset and the list rebuilt on each pass, because VK_INCOMPLETE means the array
    // was too small for the current set. If the count query fails, out keeps its earlier contents.
    VkResult result;
    do
    {
        std::uint32_t count = 0;
        result = call(&count, nullptr);
        if (result != VK_SUCCESS && result != VK_INCOMPLETE)
            break;
        out.assign(count, T {});
        result = call(&count, out.data());
        // Trims to the count the fill call wrote back, which may be lower than the first answer.
        out.resize(count);
    } while (result == VK_INCOMPLETE);
    return result;
}

} // namespace

// ---- the record ----

DynVulkan::Impl::VulkanInstance::VulkanInstance()
{
    // Tagged at construction, so a default-built record already holds correctly typed create-info
    // structs.
    messengerCreateInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    validationFeatures.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
}

// The mapped pointer is compared by address, not by the bytes it points to.
bool DynVulkan::Impl::BufferInfo::operator==(const BufferInfo& other) const
{
    return memory == other.memory && size == other.size && buffer == other.buffer && usage == other.usage
           && descriptor.buffer == other.descriptor.buffer && descriptor.offset == other.descriptor.offset
           && descriptor.range == other.descriptor.range && mapped == other.mapped;
}

DynVulkan::Impl::GPU::GPU()
{
    // Tagged so features is a valid VkPhysicalDeviceFeatures2 before fillGPUProperties overwrites
    // it.
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
}

DynVulkan::Impl::GPU::GPU(const GPU& other)
{
    ScopedLockPair both(other.lock, lock);
    copyFrom(other);
}

DynVulkan::Impl::GPU::GPU(GPU&& other)
{
    ScopedLockPair both(other.lock, lock);
    moveFrom(other);
}

DynVulkan::Impl::GPU& DynVulkan::Impl::GPU::operator=(const GPU& other)
{
    // The self-check keeps ScopedLockPair from naming one lock twice and skips a pointless
    // self-copy.
    if (this != &other)
    {
        ScopedLockPair both(other.lock, lock);
        copyFrom(other);
    }
    return *this;
}

DynVulkan::Impl::GPU& DynVulkan::Impl::GPU::operator=(GPU&& other)
{
    if (this != &other)
    {
        ScopedLockPair both(other.lock, lock);
        moveFrom(other);
    }
    return *this;
}

void DynVulkan::Impl::GPU::copyFrom(const GPU& other)
{
    // The lock is not copied, so each record keeps its own.
    vulkanInstance = other.vulkanInstance;
    gpuInstance = other.gpuInstance;
    memoryProperties = other.memoryProperties;
    properties = other.properties;
    features = other.features;
    queueFamilies = other.queueFamilies;
}

void DynVulkan::Impl::GPU::moveFrom(GPU& other)
{
    vulkanInstance = std::move(other.vulkanInstance);
    gpuInstance = std::move(other.gpuInstance);
    // A moved-from std::vector is valid but unspecified, so the source lists are emptied
    // explicitly to leave the source holding no names or buffer records.
    other.vulkanInstance.layers.clear();
    other.vulkanInstance.instanceExtensions.clear();
    other.vulkanInstance.deviceExtensions.clear();
    other.vulkanInstance.validationFeatureEnables.clear();
    other.gpuInstance.bufferInfos.clear();
    // These property structs are plain data and are copied; features.pNext is copied as a bare
    // pointer.
    memoryProperties = other.memoryProperties;
    properties = other.properties;
    features = other.features;
    queueFamilies = std::move(other.queueFamilies);
    other.queueFamilies.clear();
}

// Handles are compared by value and dispatch tables byte for byte; for deviceLost only whether it
// is set counts. Layer and extension lists do not take part.
bool DynVulkan::Impl::GPU::operator==(const GPU& other) const
{
    const VulkanInstance& a = vulkanInstance;
    const VulkanInstance& b = other.vulkanInstance;
    if (a.instance != b.instance || a.physicalDevice != b.physicalDevice || a.debugMessenger != b.debugMessenger
        || a.debugReportCallback != b.debugReportCallback
        || std::memcmp(&a.dispatcher, &b.dispatcher, sizeof(a.dispatcher)) != 0)
        return false;

    const GPUInstance& c = gpuInstance;
    const GPUInstance& d = other.gpuInstance;
    if (c.device != d.device || c.queue != d.queue || c.fence != d.fence || c.descriptorPool != d.descriptorPool
        || c.descriptorSet != d.descriptorSet || c.descriptorSetLayout != d.descriptorSetLayout
        || c.pipeline != d.pipeline || c.pipelineCache != d.pipelineCache || c.pipelineLayout != d.pipelineLayout
        || c.shaderModule != d.shaderModule || c.commandPool != d.commandPool || c.commandBuffer != d.commandBuffer
        || c.initVulkanMem != d.initVulkanMem || bool(c.deviceLost) != bool(d.deviceLost)
        || c.bufferInfos != d.bufferInfos
        || std::memcmp(&c.deviceDispatcher, &d.deviceDispatcher, sizeof(c.deviceDispatcher)) != 0)
        return false;

    const auto& m = memoryProperties;
    const auto& n = other.memoryProperties;
    if (m.memoryTypeCount != n.memoryTypeCount || m.memoryHeapCount != n.memoryHeapCount)
        return false;
    // Only the counted entries are compared, capped at the array size, so bytes past the count
    // never make records differ.
    for (std::uint32_t i = 0; i < m.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i)
        if (m.memoryTypes[i].heapIndex != n.memoryTypes[i].heapIndex
            || m.memoryTypes[i].propertyFlags != n.memoryTypes[i].propertyFlags)
            return false;
    for (std::uint32_t i = 0; i < m.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i)
        if (m.memoryHeaps[i].size != n.memoryHeaps[i].size || m.memoryHeaps[i].flags != n.memoryHeaps[i].flags)
            return false;

    const auto& p = properties;
    const auto& q = other.properties;
    if (p.apiVersion != q.apiVersion || p.driverVersion != q.driverVersion || p.vendorID != q.vendorID
        || p.deviceID != q.deviceID || p.deviceType != q.deviceType
        || std::strncmp(p.deviceName, q.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE) != 0
        || std::memcmp(p.pipelineCacheUUID, q.pipelineCacheUUID, VK_UUID_SIZE) != 0
        || std::memcmp(&p.limits, &q.limits, sizeof(p.limits)) != 0
        || std::memcmp(&p.sparseProperties, &q.sparseProperties, sizeof(p.sparseProperties)) != 0)
        return false;

    // Only the core feature block is compared; structs chained through pNext are not followed.
    if (features.sType != other.features.sType
        || std::memcmp(&features.features, &other.features.features, sizeof(features.features)) != 0)
        return false;

    if (queueFamilies.size() != other.queueFamilies.size())
        return false;
    for (std::size_t i = 0; i < queueFamilies.size(); ++i)
        if (std::memcmp(&queueFamilies[i], &other.queueFamilies[i], sizeof(VkQueueFamilyProperties)) != 0)
            return false;
    return true;
}

// ---- discovery ----

std::size_t DynVulkan::Impl::gpuCount() const
{
    std::lock_guard<const Lock> guard(gpusLock);
    return gpus.size();
}

bool DynVulkan::Impl::collectGPUsInfo()
{
    std::lock_guard<const Lock> guard(gpusLock);
    // Discovery runs once: a filled list is reported as found, and after a pass that kept nothing,
    // later calls fail without querying the loader again.
    if (!loaderReady())
        return false;
    if (!gpus.empty())
        return true;
    if (foundNoGPU)
        return false;

    // -1 asks for an instance tied to no record; destroy() releases it on every path after it
    // exists.
    VkInstance instance = createVulkanInstance(-1);
    if (instance == VK_NULL_HANDLE)
        return false;
    vk::DispatchLoaderDynamic dispatcher;
    dispatcher.init(instance, instanceProcAddr);
    auto destroy = [&dispatcher, instance] {
        if (dispatcher.vkDestroyInstance != nullptr)
            dispatcher.vkDestroyInstance(instance, nullptr);
    };
    if (dispatcher.vkEnumeratePhysicalDevices == nullptr)
    {
        destroy();
        return false;
    }

    std::vector<VkPhysicalDevice> devices;
    // Each loader call goes through intoLoader, and enumerateAll repeats while the answer is
    // VK_INCOMPLETE.
    const VkResult result = enumerateAll(devices, [&](std::uint32_t* count, VkPhysicalDevice* out) {
        return intoLoader([&] { return dispatcher.vkEnumeratePhysicalDevices(instance, count, out); });
    });
    if (!resultSuccess(vk::Result(result), "collectGPUsInfo: Failed to enumerate physical devices", -1))
    {
        destroy();
        return false;
    }

    // A device is kept only if it passes fillGPUProperties and its deviceID is new, so two handles
    // reporting one deviceID yield a single record.
    for (VkPhysicalDevice handle : devices)
    {
        GPU record;
        vk::PhysicalDevice device(handle);
        if (!fillGPUProperties(device, record, dispatcher))
            continue;
        if (!collectedDeviceIds.insert(record.properties.deviceID).second)
            continue;
        // The record has properties, features, memory and queue families but no instance or device
        // handles yet; createDeviceInstance works on these records later.
        gpus.push_back(record);
    }
    destroy();
    foundNoGPU = gpus.empty();
    return !gpus.empty();
}

bool DynVulkan::Impl::fillGPUProperties(vk::PhysicalDevice& device, GPU& gpu, vk::DispatchLoaderDynamic& dispatcher)
{
    if (dispatcher.vkGetPhysicalDeviceProperties == nullptr)
        return false;
    const VkPhysicalDevice handle = static_cast<VkPhysicalDevice>(device);
    VkPhysicalDeviceProperties properties {};
    dispatcher.vkGetPhysicalDeviceProperties(handle, &properties);

    // A version whose major or minor field is zero fails, so 1.2 passes and 1.0 does not. Type
    // OTHER is always rejected, CPU unless allowCpuDevices is set.
    const bool versionOk = versionMajor(properties.apiVersion) != 0 && versionMinor(properties.apiVersion) != 0;
    const bool typeOk = properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_OTHER
                        && (properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU || allowCpuDevices);
    if (!versionOk || !typeOk)
        return false;

    // Nothing reaches gpu before both checks pass, so a rejected device leaves the record
    // untouched.
    gpu.properties = properties;

    VkPhysicalDeviceFeatures2 features {};
    // With pNext null only core features are queried; without vkGetPhysicalDeviceFeatures2 the
    // record gets a zeroed feature block.
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    if (dispatcher.vkGetPhysicalDeviceFeatures2 != nullptr)
        dispatcher.vkGetPhysicalDeviceFeatures2(handle, &features);
    gpu.features = features;

    // Without this entry point, memoryProperties keeps whatever the record held before.
    if (dispatcher.vkGetPhysicalDeviceMemoryProperties != nullptr)
        dispatcher.vkGetPhysicalDeviceMemoryProperties(handle, &gpu.memoryProperties);

    std::vector<VkQueueFamilyProperties> families;
    if (dispatcher.vkGetPhysicalDeviceQueueFamilyProperties != nullptr)
    {
        std::uint32_t count = 0;
        // Count first, then fill, then trim to what was written. If the entry point is missing the
        // record has no families, so every rating and compute query on it finds nothing.
        dispatcher.vkGetPhysicalDeviceQueueFamilyProperties(handle, &count, nullptr);
        families.resize(count);
        dispatcher.vkGetPhysicalDeviceQueueFamilyProperties(handle, &count, families.data());
        families.resize(count);
    }
    gpu.queueFamilies = std::move(families);
    return true;
}

DynVulkan::Impl::GPU& DynVulkan::Impl::getGPU(std::size_t index)
{
    if (index < gpus.size())
        return gpus[index];
    // Readers of an unknown index see zeros and null handles; nothing writes to it.
    static GPU none;
    return none;
}

const DynVulkan::Impl::GPU& DynVulkan::Impl::getGPU(std::size_t index) const
{
    // Shares the non-const lookup; the result is handed back as const.
    return const_cast<Impl*>(this)->getGPU(index);
}

std::string DynVulkan::Impl::getGPUName(std::size_t index) const
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (index >= gpus.size())
        return {};
    const char* name = gpus[index].properties.deviceName;
    // strnlen caps the length at the array size, so a name filling the whole array still yields a
    // bounded string.
    return std::string(name, strnlen(name, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE));
}

bool DynVulkan::Impl::checkGPUIx(std::size_t index) const
{
    std::lock_guard<const Lock> guard(gpusLock);
    return index < gpus.size();
}

bool DynVulkan::Impl::checkInstGPUIx(std::size_t index) const
{
    // Delegates to checkRecord with a predicate that holds only when the record owns an instance,
    // which destroyInstance resets to null.
    return checkRecord(index, [](const GPU& record) { return record.vulkanInstance.instance != VK_NULL_HANDLE; });
}

// ---- rating and choice ----

std::uint32_t DynVulkan::Impl::rateGPUForCompute(const GPU& gpu, std::size_t family) const
{
    // A family index past the record's list scores 0.
    if (family >= gpu.queueFamilies.size())
        return 0;
    // Example: a compute-only family on a discrete GPU with 32768 bytes of shared memory, 1024
    // invocations and timestampPeriod 1.0 scores 1000 + 1000 + 181 + 32/2 = 2197.
    std::uint32_t score = 0;
    if ((gpu.queueFamilies[family].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0)
        score += 1000;
    if (gpu.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
        score += 1000;
    else if (gpu.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU)
        score += 500;

    const VkPhysicalDeviceLimits& limits = gpu.properties.limits;
    score += static_cast<std::uint32_t>(std::sqrt(static_cast<double>(limits.maxComputeSharedMemorySize)));

    const float root = std::sqrt(static_cast<float>(limits.maxComputeWorkGroupInvocations));
    // Adding one keeps the divisor at least 1 for any non-negative period, so a zero period
    // divides by one.
    const float divisor = limits.timestampPeriod + 1.0f;
    if (root != 0.0f && divisor != 0.0f)
        score += static_cast<std::uint32_t>(root / divisor);
    return score;
}

// The compute families of one record, in index order: a family becomes the best when it scores
// strictly more than the best so far.
void DynVulkan::Impl::bestComputeFamily(std::size_t gpu, std::uint32_t& best, std::size_t& bestGpu,
                                        std::size_t& bestFamily, bool& found) const
{
    // best is the caller's running maximum across calls. A family scoring 0 can never win since
    // callers start best at 0, and on a tie the earlier family stays.
    for (std::size_t f = 0; f < gpus[gpu].queueFamilies.size(); ++f)
    {
        if ((gpus[gpu].queueFamilies[f].queueFlags & VK_QUEUE_COMPUTE_BIT) == 0)
            continue;
        const std::uint32_t score = rateGPUForCompute(gpus[gpu], f);
        if (score > best)
        {
            best = score;
            bestGpu = gpu;
            bestFamily = f;
            found = true;
        }
    }
}

bool DynVulkan::Impl::queryForMostCapableCompute(std::size_t& gpu, std::size_t& family)
{
    std::lock_guard<const Lock> guard(gpusLock);
    // One running best spans all records, so ties go to the lowest GPU index. gpu and family are
    // written only when some family wins, and stay as passed when found is false.
    std::uint32_t best = 0;
    bool found = false;
    for (std::size_t g = 0; g < gpus.size(); ++g)
        bestComputeFamily(g, best, gpu, family, found);
    return found;
}

bool DynVulkan::Impl::queryForComputeQ(std::size_t gpu, std::size_t& family)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (gpu >= gpus.size() || gpus[gpu].queueFamilies.empty())
        return false;
    std::uint32_t best = 0;
    bool found = false;
    // A local copy receives bestGpu so the caller's gpu is never rewritten; only family is an
    // output.
    std::size_t chosenGpu = gpu;
    bestComputeFamily(gpu, best, chosenGpu, family, found);
    return found;
}

DynVulkan::Impl::ComputeGraphics DynVulkan::Impl::queryForComputeGraphics()
{
    std::lock_guard<const Lock> guard(gpusLock);
    ComputeGraphics result;
    // Each flag is set if any family on any record has the bit; the two may come from different
    // families or records.
    for (const GPU& gpu : gpus)
        for (const VkQueueFamilyProperties& family : gpu.queueFamilies)
        {
            result.compute = result.compute || (family.queueFlags & VK_QUEUE_COMPUTE_BIT) != 0;
            result.graphics = result.graphics || (family.queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
        }
    return result;
}

// ---- instances and logical devices ----

bool DynVulkan::Impl::createDeviceInstance(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (!loaderReady() || gpu >= gpus.size())
        return false;
    // A record already owning an instance is reported ready without rebuilding it.
    if (gpus[gpu].vulkanInstance.instance != VK_NULL_HANDLE)
        return true;

    // The return value is unused; success is judged by the record's own instance handle and the
    // two entry points checked just below.
    createVulkanInstance(static_cast<std::int64_t>(gpu));
    GPU& record = gpus[gpu];
    VulkanInstance& own = record.vulkanInstance;
    if (own.instance == VK_NULL_HANDLE || own.dispatcher.vkEnumeratePhysicalDevices == nullptr
        || own.dispatcher.vkGetPhysicalDeviceProperties == nullptr)
        return false;

    std::vector<VkPhysicalDevice> devices;
    const VkResult result = enumerateAll(devices, [&](std::uint32_t* count, VkPhysicalDevice* out) {
        return intoLoader([&] { return own.dispatcher.vkEnumeratePhysicalDevices(own.instance, count, out); });
    });
    if (!resultSuccess(vk::Result(result), "createInstance: Failed to enumerate physical devices",
                       static_cast<std::int64_t>(gpu)))
        return false;

    // The device with the record's deviceID becomes its physicalDevice and is refilled through
    // this instance's dispatcher; if it fails the filters the next match is tried, and false means
    // none passed.
    for (VkPhysicalDevice handle : devices)
    {
        VkPhysicalDeviceProperties properties {};
        own.dispatcher.vkGetPhysicalDeviceProperties(handle, &properties);
        if (properties.deviceID != record.properties.deviceID)
            continue;
        own.physicalDevice = handle;
        vk::PhysicalDevice device(handle);
        if (fillGPUProperties(device, record, own.dispatcher))
            return true;
    }
    return false;
}

bool DynVulkan::Impl::createLogicalDevice(std::size_t gpu, std::size_t family)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (gpu >= gpus.size())
        return false;
    GPU& record = gpus[gpu];
    VulkanInstance& own = record.vulkanInstance;
    GPUInstance& dev = record.gpuInstance;
    // Entry points come from the record's instance dispatcher, so createDeviceInstance must have
    // succeeded first.
    if (own.dispatcher.vkCreateDevice == nullptr || own.dispatcher.vkGetDeviceQueue == nullptr)
        return false;
    // An existing device counts as success only while not marked lost. A lost record stays refused
    // even after its device is destroyed, until its GPUInstance is replaced as destroyInstance
    // does.
    if (dev.device != VK_NULL_HANDLE)
        return !dev.deviceLost;
    if (dev.deviceLost || own.physicalDevice == VK_NULL_HANDLE || family >= record.queueFamilies.size())
        return false;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = static_cast<std::uint32_t>(family);
    // One queue, index 0 of the chosen family, at priority 1.0; a family reporting no queues asks
    // for zero.
    queueInfo.queueCount = record.queueFamilies[family].queueCount > 0 ? 1 : 0;
    queueInfo.pQueuePriorities = &priority;

    // A failed extension enumeration leaves the record's device extension list as it was.
    if (own.dispatcher.vkEnumerateDeviceExtensionProperties != nullptr)
    {
        std::vector<VkExtensionProperties> extensions;
        const VkResult result = enumerateAll(extensions, [&](std::uint32_t* count, VkExtensionProperties* out) {
            return intoLoader([&] {
                return own.dispatcher.vkEnumerateDeviceExtensionProperties(own.physicalDevice, nullptr, count, out);
            });
        });
        if (resultSuccess(vk::Result(result), "supportsDevExtension: enumerateDeviceExtensionProperties failed", -1))
            for (const auto& extension : extensions)
                if (std::strcmp(extension.extensionName, portabilitySubset) == 0)
                {
                    own.deviceExtensions.push_back(portabilitySubset);
                    break;
                }
    }

    // The zeroed struct enables no core features, whatever the record's feature set reports.
    VkPhysicalDeviceFeatures none {};
    VkDeviceCreateInfo info {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledLayerCount = static_cast<std::uint32_t>(own.layers.size());
    info.ppEnabledLayerNames = own.layers.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(own.deviceExtensions.size());
    info.ppEnabledExtensionNames = own.deviceExtensions.data();
    info.pEnabledFeatures = &none;

    VkDevice device = VK_NULL_HANDLE;
    const VkResult result
        = intoLoader([&] { return own.dispatcher.vkCreateDevice(own.physicalDevice, &info, nullptr, &device); });
    if (!resultSuccess(vk::Result(result), "createLogicalDevice: Unable to create device", static_cast<std::int64_t>(gpu)))
        return false;

    dev.device = device;
    // Loaded against both the instance and the new device, so later calls on this device use
    // device-level entry points.
    dev.deviceDispatcher.init(own.instance, instanceProcAddr, device);
    // Success also requires a non-null queue handle.
    own.dispatcher.vkGetDeviceQueue(device, static_cast<std::uint32_t>(family), 0, &dev.queue);
    return dev.queue != VK_NULL_HANDLE;
}

void DynVulkan::Impl::onLostDevice(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    // Only sets the flag; nothing is destroyed here, and createLogicalDevice reads it to refuse
    // the record.
    if (gpu < gpus.size())
        gpus[gpu].gpuInstance.deviceLost = true;
}

// ---- teardown ----

void DynVulkan::Impl::destroyLogicalDevice(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (gpu >= gpus.size())
        return;
    GPU& record = gpus[gpu];
    GPUInstance& dev = record.gpuInstance;
    // All four must be present; otherwise the record is left untouched.
    if (dev.device == VK_NULL_HANDLE || record.vulkanInstance.physicalDevice == VK_NULL_HANDLE
        || record.vulkanInstance.instance == VK_NULL_HANDLE || dev.deviceDispatcher.vkDestroyDevice == nullptr)
        return;
    // The fence is a child of the device, so it goes first and its handle is cleared.
    if (dev.fence != VK_NULL_HANDLE && dev.deviceDispatcher.vkDestroyFence != nullptr)
    {
        dev.deviceDispatcher.vkDestroyFence(dev.device, dev.fence, nullptr);
        dev.fence = VK_NULL_HANDLE;
    }
    dev.deviceDispatcher.vkDestroyDevice(dev.device, nullptr);
    dev.device = VK_NULL_HANDLE;
}

void DynVulkan::Impl::destroyGPU(std::size_t gpu)
{
    // Objects made from the logical device are released before the device itself, which goes last.
    destroyBuffers(gpu);
    destroyShaderModule(gpu);
    destroyDescriptorPool(gpu);
    destroyDescriptorSetLayout(gpu);
    destroyPipelineLayout(gpu);
    destroyPipeline(gpu);
    destroyCommandPool(gpu);
    destroyLogicalDevice(gpu);
}

void DynVulkan::Impl::destroyInstance(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    // Only records that own an instance are torn down.
    if (!checkInstGPUIx(gpu))
        return;
    VulkanInstance& own = gpus[gpu].vulkanInstance;
    // Debug callbacks belong to the instance and go before it; their handles are cleared even when
    // no destroy entry point exists.
    if (own.debugMessenger != VK_NULL_HANDLE && own.dispatcher.vkDestroyDebugUtilsMessengerEXT != nullptr)
        own.dispatcher.vkDestroyDebugUtilsMessengerEXT(own.instance, own.debugMessenger, nullptr);
    own.debugMessenger = VK_NULL_HANDLE;
    if (own.debugReportCallback != VK_NULL_HANDLE && own.dispatcher.vkDestroyDebugReportCallbackEXT != nullptr)
        own.dispatcher.vkDestroyDebugReportCallbackEXT(own.instance, own.debugReportCallback, nullptr);
    own.debugReportCallback = VK_NULL_HANDLE;
    if (own.dispatcher.vkDestroyInstance != nullptr)
        own.dispatcher.vkDestroyInstance(own.instance, nullptr);

    // Default-built replacements drop every handle and list, device state included, so
    // device-level teardown must run before this, as clear does.
    own = VulkanInstance();
    gpus[gpu].gpuInstance = GPUInstance();
}

void DynVulkan::Impl::clear()
{
    std::lock_guard<const Lock> guard(gpusLock);
    // For each record, device-level teardown runs before the instance is destroyed; the list is
    // then emptied and the Vulkan library unloaded.
    for (std::size_t i = 0; i < gpus.size(); ++i)
    {
        destroyGPU(i);
        destroyInstance(i);
    }
    gpus.clear();
    unloadVulkanLibrary();
}

} // namespace velmora::gpu
