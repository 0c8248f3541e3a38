#pragma once

#include "core/Lock.h"
#include "gpu/DynVulkan.h"
#include "gpu/VulkanHpp.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora::gpu {

// The validation layer a diagnostic build would enable; nothing in the running system does.
extern const char* const newValidationLayerName;

// The implementation of the back end: the loader and its entry point, one record per accepted
// GPU with its own instance, logical device and compute resources, and the last failure text.
//
// Locks: gpusLock (recursive) guards the records, the loader state and every Vulkan call made
// under it; lastErrorMutex guards lastError only. Order: gpusLock, then lastErrorMutex; nothing
// is taken while lastErrorMutex is held. A record's own lock is taken by a summation job for
// the whole of its use of that GPU (lockForCompute), never while waiting for gpusLock.
class DynVulkan::Impl
{
public:
    // A bool that several threads read and write, copied by value with its record.
    struct SharedFlag
    {
        SharedFlag(bool v = false) : value(v) {}
        SharedFlag(const SharedFlag& other) : value(other.value.load()) {}
        SharedFlag& operator=(const SharedFlag& other)
        {
            value.store(other.value.load());
            return *this;
        }
        operator bool() const { return value.load(); }
        SharedFlag& operator=(bool v)
        {
            value.store(v);
            return *this;
        }
        std::atomic<bool> value;
    };

    struct BufferInfo
    {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkDeviceSize size = 0;
        VkBuffer buffer = VK_NULL_HANDLE;
        std::uint32_t usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        VkDescriptorBufferInfo descriptor {};
        bool mapped = false;

        bool operator==(const BufferInfo& other) const;
    };

    struct VulkanInstance
    {
        VulkanInstance();

        vk::DispatchLoaderDynamic dispatcher;
        VkInstance instance = VK_NULL_HANDLE;
        std::vector<const char*> layers;
        std::vector<const char*> instanceExtensions;
        std::vector<const char*> deviceExtensions;
        VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
        VkDebugReportCallbackEXT debugReportCallback = VK_NULL_HANDLE;
        VkDebugUtilsMessengerCreateInfoEXT messengerCreateInfo {};
        VkValidationFeaturesEXT validationFeatures {};
        std::vector<VkValidationFeatureEnableEXT> validationFeatureEnables;
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    };

    struct GPUInstance
    {
        VkDevice device = VK_NULL_HANDLE;
        vk::DispatchLoaderDynamic deviceDispatcher;
        std::map<std::uint32_t, BufferInfo> bufferInfos;
        VkQueue queue = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
        VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
        VkDescriptorSetLayout descriptorSetLayout = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
        VkPipelineCache pipelineCache = VK_NULL_HANDLE;
        VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
        VkShaderModule shaderModule = VK_NULL_HANDLE;
        VkCommandPool commandPool = VK_NULL_HANDLE;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        bool initVulkanMem = false;
        // Set by any thread whose Vulkan call reported a lost device; read by job threads
        // without gpusLock.
        SharedFlag deviceLost;
        std::uint32_t workgroupCounts[3] = { 1, 1, 1 };
    };

    // One accepted physical device. Copy and assignment hold both records' locks and copy all
    // but the lock; a move also leaves the source's lists and buffer map empty. Destroying a
    // record releases no Vulkan object (destroyGPU and destroyInstance do).
    struct GPU
    {
        GPU();
        GPU(const GPU& other);
        GPU(GPU&& other);
        GPU& operator=(const GPU& other);
        GPU& operator=(GPU&& other);
        ~GPU() = default;

        // Handles, dispatch tables, buffer maps, device flags, memory properties, properties,
        // features and queue families; not the name lists, debug settings, dispatch counts or
        // lock.
        bool operator==(const GPU& other) const;

        VulkanInstance vulkanInstance;
        GPUInstance gpuInstance;
        VkPhysicalDeviceMemoryProperties memoryProperties {};
        VkPhysicalDeviceProperties properties {};
        VkPhysicalDeviceFeatures2 features {};
        std::vector<VkQueueFamilyProperties> queueFamilies;
        Lock lock;

    private:
        void copyFrom(const GPU& other);
        void moveFrom(GPU& other);
    };

    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // ---- loader, instances and diagnostics ----

    // Opens the loader and resolves vkGetInstanceProcAddr; true when it is (or already was)
    // usable. The first successful call fixes the application name and version of every later
    // instance. Load, unload and the instance queries are serialised by gpusLock, because
    // capability probes on calculation threads retry a failed load while others use the Impl.
    bool loadVulkanLibrary(const std::string& appName, std::uint32_t major, std::uint32_t minor);
    void unloadVulkanLibrary();
    static std::string getExecutableDir();
    // gpuIndex -1: the caller-owned discovery instance; otherwise the record's own instance.
    VkInstance createVulkanInstance(std::int64_t gpuIndex);
    bool supportsExtension(const std::string& extension, const std::string& layer);
    bool supportsLayer(const std::string& layer);
    bool supportsDebugExtension();
    // True for success; otherwise lastError := result name + ": " + text, and a lost device is
    // written to standard error and flags that GPU (a negative index flags none).
    bool resultSuccess(vk::Result result, const std::string& text, std::int64_t gpuIndex);
    std::string getLastError() const;

    static VkBool32 VKAPI_PTR debugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                            VkDebugUtilsMessageTypeFlagsEXT types,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);
    static VkBool32 VKAPI_PTR debugCallbackClassic(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType,
                                                   std::uint64_t object, std::size_t location, std::int32_t messageCode,
                                                   const char* layerPrefix, const char* message, void* userData);

    // ---- discovery, rating and logical devices ----

    bool collectGPUsInfo();
    bool fillGPUProperties(vk::PhysicalDevice& device, GPU& gpu, vk::DispatchLoaderDynamic& dispatcher);
    // A process-wide all-zero record for an index outside the records.
    GPU& getGPU(std::size_t index);
    const GPU& getGPU(std::size_t index) const;
    std::string getGPUName(std::size_t index) const;
    bool checkGPUIx(std::size_t index) const;
    bool checkInstGPUIx(std::size_t index) const;
    std::uint32_t rateGPUForCompute(const GPU& gpu, std::size_t family) const;
    bool queryForMostCapableCompute(std::size_t& gpu, std::size_t& family);
    bool queryForComputeQ(std::size_t gpu, std::size_t& family);
    struct ComputeGraphics
    {
        bool compute = false;
        bool graphics = false;
    };
    ComputeGraphics queryForComputeGraphics();
    bool createDeviceInstance(std::size_t gpu);
    bool createLogicalDevice(std::size_t gpu, std::size_t family);
    void onLostDevice(std::size_t gpu);
    void destroyLogicalDevice(std::size_t gpu);
    void destroyGPU(std::size_t gpu);
    void destroyInstance(std::size_t gpu);
    void clear();
    std::size_t gpuCount() const;

    // ---- compute resources and dispatch ----

    bool createAndAddBuffer(std::size_t gpu, VkDeviceSize size, std::uint32_t binding,
                            vk::BufferUsageFlagBits usage, bool unused = false);
    bool createDescriptorSetLayout(std::size_t gpu);
    bool createDescriptorSet(std::size_t gpu);
    bool createComputePipeline(std::size_t gpu, const std::uint32_t* code, std::size_t codeSize,
                               const std::string& entryName);
    void createComputePipeline(std::size_t gpu, const std::string& path, const std::string& entryName);
    static std::unique_ptr<std::uint32_t[]> readFile(std::uint32_t& size, const char* path);
    bool createCommandBufferAndPool(std::size_t gpu, std::uint32_t queueFamily, std::uint32_t x,
                                    std::uint32_t y, std::uint32_t z);
    bool resizeWorkgroups(std::size_t gpu, std::uint32_t x, std::uint32_t y, std::uint32_t z);
    template <typename... Fns>
    static bool checkFuncs(const std::string& /*name*/, Fns... fns)
    {
        return ((fns != nullptr) && ...);
    }
    bool runCommandBuffer(std::size_t gpu);
    bool mapMemory(std::size_t gpu, std::uint32_t binding, void** out);
    void unmapMemory(std::size_t gpu, std::uint32_t binding);
    void destroyBuffers(std::size_t gpu);
    void destroyPipeline(std::size_t gpu, std::size_t unused = 0);
    void destroyCommandBufferAndPool(std::size_t gpu);
    void destroyShaderModule(std::size_t gpu);
    void destroyDescriptorPool(std::size_t gpu);
    void destroyDescriptorSetLayout(std::size_t gpu);
    void destroyPipelineLayout(std::size_t gpu);
    void destroyCommandPool(std::size_t gpu);
    bool lockForCompute(std::size_t gpu);
    void unlockForCompute(std::size_t gpu);

    bool bufferAndDescriptorSet(std::size_t gpu) const;
    bool computePipelineReady(std::size_t gpu) const;
    bool findMemoryTypeIndex(std::size_t gpu, std::uint32_t typeBits, VkMemoryPropertyFlags flags,
                             std::uint32_t& index) const;
    bool getInitVulkanMem(std::size_t gpu) const;
    void setInitVulkanMem(std::size_t gpu, bool value);
    // Inside the records with instance, physical device and device.
    bool validGPU(std::size_t gpu) const;

    // ---- platform ----

    // The library loadVulkanLibrary opens; the system loader's name unless a test names another.
    std::string loaderPath;
    // Read once, when the Impl is built: whether CPU implementations of Vulkan count as GPUs.
    const bool allowCpuDevices;
    // Tests only: use this entry point as if a loader had supplied it (no library is opened).
    void useEntryPointForTesting(PFN_vkGetInstanceProcAddr entryPoint);

    // ---- state ----

    std::string lastError;
    mutable std::mutex lastErrorMutex;
    void* vulkanLibrary = nullptr;
    bool libraryLoaded = false;
    PFN_vkGetInstanceProcAddr instanceProcAddr = nullptr;
    Lock gpusLock;
    std::string appName;
    std::uint32_t appVersionMajor = 0;
    std::uint32_t appVersionMinor = 0;
    std::vector<GPU> gpus;
    std::set<std::uint32_t> collectedDeviceIds;
    // The loader in use enumerated no acceptable GPU: later discoveries answer at once instead
    // of creating and destroying an instance per capability probe (one per calculation). A new
    // loader (unload, or a test's entry point) enumerates again.
    bool foundNoGPU = false;

private:
    // Instance, physical device and logical device all present.
    static bool hasDevice(const GPU& record);
    // check(record) for the record at gpu, read under gpusLock; false for an index outside the
    // records.
    template <typename Check>
    bool checkRecord(std::size_t gpu, Check&& check) const
    {
        std::lock_guard<const Lock> guard(gpusLock);
        return gpu < gpus.size() && check(gpus[gpu]);
    }
    void setLastError(const std::string& text);
    void bestComputeFamily(std::size_t gpu, std::uint32_t& best, std::size_t& bestGpu, std::size_t& bestFamily,
                           bool& found) const;
    void closeLibrary();
    bool loaderReady() const;
};

} // namespace velmora::gpu
