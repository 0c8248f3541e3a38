/*
 * Builds and runs one compute dispatch per GPU record, on top of the devices DynVulkan::Impl has
 * already created. Set-up goes buffers, descriptor set layout, descriptor set, pipeline, then
 * command buffer. Each step refuses unless the objects of the earlier steps exist. Each buffer is
 * host-visible, has its own memory and is keyed by binding. The command buffer records
 * bind-and-dispatch once, and runCommandBuffer resubmits it. Most methods take gpusLock and check
 * the record with validGPU; runCommandBuffer relies on the per-record lock from lockForCompute
 * instead. Each teardown method releases one kind of object and nulls its handle, so calling it
 * again does nothing.
 */
#include "gpu/DynVulkanImpl.h"

#include <fstream>

namespace velmora::gpu {

namespace {

// 100'000'000'000 ns is 100 seconds, the longest runCommandBuffer waits for one dispatch to
// finish.
constexpr std::uint64_t fenceTimeoutNs = 100'000'000'000ull;

// Picks a binding's descriptor type from the usage bits its buffer was created with. The tests run
// in a fixed order, so a usage with several bits gets the first match: UNIFORM_BUFFER together
// with STORAGE_BUFFER gives a uniform-buffer descriptor. The layout, the pool sizes and the
// descriptor writes all call this, so the three agree for each binding.
VkDescriptorType descriptorTypeOf(std::uint32_t usage)
{
    if (usage & VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT)
        return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    if (usage & VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT)
        return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    if (usage & VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
        return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    // Storage buffers, and any usage the table does not name.
    return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// Widened to 64 bits before multiplying, so 65536 × 65536 × 2 gives 8589934592 rather than
// wrapping in 32 bits and slipping under the limit check.
std::uint64_t invocations(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return static_cast<std::uint64_t>(x) * y * z;
}

} // namespace

// A record has a device only when its instance, physical device and logical device handles are all
// set. This is the predicate behind validGPU and part of the other readiness checks.
bool DynVulkan::Impl::hasDevice(const GPU& record)
{
    return record.vulkanInstance.instance != VK_NULL_HANDLE && record.vulkanInstance.physicalDevice != VK_NULL_HANDLE
           && record.gpuInstance.device != VK_NULL_HANDLE;
}

bool DynVulkan::Impl::validGPU(std::size_t gpu) const
{
    return checkRecord(gpu, hasDevice);
}

// Checks only that the layout and set exist; once createDescriptorSet has run, the set already
// refers to the buffers.
bool DynVulkan::Impl::bufferAndDescriptorSet(std::size_t gpu) const
{
    return checkRecord(gpu, [](const GPU& record) {
        return record.vulkanInstance.instance != VK_NULL_HANDLE
               && record.gpuInstance.descriptorSetLayout != VK_NULL_HANDLE
               && record.gpuInstance.descriptorSet != VK_NULL_HANDLE;
    });
}

// A command pool is required too, so a GPU reads as ready only after createCommandBufferAndPool
// has made at least its pool.
bool DynVulkan::Impl::computePipelineReady(std::size_t gpu) const
{
    return checkRecord(gpu, [](const GPU& record) {
        const GPUInstance& dev = record.gpuInstance;
        return hasDevice(record) && dev.shaderModule != VK_NULL_HANDLE && dev.commandPool != VK_NULL_HANDLE
               && dev.pipelineLayout != VK_NULL_HANDLE && dev.pipeline != VK_NULL_HANDLE;
    });
}

bool DynVulkan::Impl::findMemoryTypeIndex(std::size_t gpu, std::uint32_t typeBits, VkMemoryPropertyFlags flags,
                                          std::uint32_t& index) const
{
    // Takes the first memory type whose bit is set in typeBits and whose property flags contain
    // all of flags. Example: typeBits 0b0110, with types 1 and 2 both host-visible and coherent,
    // gives index 1. The loop also stops at VK_MAX_MEMORY_TYPES, so a bad count cannot read past
    // memoryTypes. index is written only on success.
    return checkRecord(gpu, [&](const GPU& record) {
        const VkPhysicalDeviceMemoryProperties& memory = record.memoryProperties;
        for (std::uint32_t i = 0; i < memory.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i)
            if ((typeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & flags) == flags)
            {
                index = i;
                return true;
            }
        return false;
    });
}

bool DynVulkan::Impl::getInitVulkanMem(std::size_t gpu) const
{
    return checkRecord(gpu, [](const GPU& record) { return hasDevice(record) && record.gpuInstance.initVulkanMem; });
}

void DynVulkan::Impl::setInitVulkanMem(std::size_t gpu, bool value)
{
    // A GPU without a device leaves the flag unchanged, and the caller gets no sign of it.
    std::lock_guard<const Lock> guard(gpusLock);
    if (validGPU(gpu))
        gpus[gpu].gpuInstance.initVulkanMem = value;
}

// ---- buffers ----

bool DynVulkan::Impl::createAndAddBuffer(std::size_t gpu, VkDeviceSize size, std::uint32_t binding,
                                         vk::BufferUsageFlagBits usage, bool)
{
    // Makes one buffer with its own memory allocation for a binding; the last parameter is not
    // read. It fails for size 0, for a GPU without a device, for a size over maxStorageBufferRange
    // (checked whatever the usage) and when an entry point is not loaded.
    std::lock_guard<const Lock> guard(gpusLock);
    if (size == 0 || !validGPU(gpu))
        return false;
    GPU& record = gpus[gpu];
    GPUInstance& dev = record.gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (size > record.properties.limits.maxStorageBufferRange || d.vkCreateBuffer == nullptr
        || d.vkGetBufferMemoryRequirements == nullptr || d.vkBindBufferMemory == nullptr
        || d.vkAllocateMemory == nullptr)
        return false;

    const auto existing = dev.bufferInfos.find(binding);
    // A repeat request with the same size returns true without creating anything, so set-up can be
    // run again.
    if (existing != dev.bufferInfos.end())
    {
        const BufferInfo& info = existing->second;
        if (info.buffer != VK_NULL_HANDLE && info.memory != VK_NULL_HANDLE && info.size == size)
            return true;
        // Another size: the binding's buffer has fixed users (descriptor set, mapped pointers),
        // so it is kept and the request refused rather than replaced underneath them.
        return false;
    }

    VkBufferCreateInfo bufferInfo {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = static_cast<VkBufferUsageFlags>(usage);
    // Exclusive sharing: the buffer is used from a single queue family.
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (!resultSuccess(vk::Result(d.vkCreateBuffer(dev.device, &bufferInfo, nullptr, &buffer)), "createBuffer: failed",
                       static_cast<std::int64_t>(gpu)))
        return false;

    // On each later failure the new buffer is destroyed before returning. bufferInfos is not
    // touched until every step has succeeded.
    auto dropBuffer = [&] {
        if (d.vkDestroyBuffer != nullptr)
            d.vkDestroyBuffer(dev.device, buffer, nullptr);
    };

    VkMemoryRequirements requirements {};
    d.vkGetBufferMemoryRequirements(dev.device, buffer, &requirements);
    std::uint32_t typeIndex = 0;
    // Host-visible, coherent memory lets callers map the buffer and read or write it without
    // explicit flushes or invalidations.
    if (!findMemoryTypeIndex(gpu, requirements.memoryTypeBits,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, typeIndex))
    {
        dropBuffer();
        return false;
    }

    VkMemoryAllocateInfo allocInfo {};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The allocation follows the driver's requirements, which can exceed size through alignment;
    // the descriptor and the mapping still use size.
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = typeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (!resultSuccess(vk::Result(d.vkAllocateMemory(dev.device, &allocInfo, nullptr, &memory)),
                       "createBuffer: failed to allocateMemory", static_cast<std::int64_t>(gpu)))
    {
        dropBuffer();
        return false;
    }

    if (!resultSuccess(vk::Result(d.vkBindBufferMemory(dev.device, buffer, memory, 0)),
                       "createBuffer: unable to bindBufferMemory", static_cast<std::int64_t>(gpu)))
    {
        // Unwinds in reverse order: the memory is freed first, then the buffer is destroyed.
        if (d.vkFreeMemory != nullptr)
            d.vkFreeMemory(dev.device, memory, nullptr);
        dropBuffer();
        return false;
    }

    // mapped starts false, so mapMemory accepts the new entry.
    BufferInfo& info = dev.bufferInfos[binding];
    info.memory = memory;
    info.size = size;
    info.buffer = buffer;
    info.usage = static_cast<std::uint32_t>(usage);
    info.descriptor = VkDescriptorBufferInfo { buffer, 0, size };
    info.mapped = false;
    return true;
}

// ---- descriptors ----

bool DynVulkan::Impl::createDescriptorSetLayout(std::size_t gpu)
{
    // Gives one binding per buffer entry, each a single descriptor seen by the compute stage.
    // Buffers must therefore be added before this call; a buffer added later is not in the layout
    // until the layout is rebuilt.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return false;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    if (dev.deviceDispatcher.vkCreateDescriptorSetLayout == nullptr || dev.bufferInfos.empty())
        return false;
    // A layout left over from an earlier, partial set-up goes first (with the set built on it).
    destroyDescriptorPool(gpu);
    // gpusLock is already held here and is taken again inside both calls, so the same thread takes
    // Lock more than once.
    destroyDescriptorSetLayout(gpu);

    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const auto& [binding, info] : dev.bufferInfos)
    {
        VkDescriptorSetLayoutBinding entry {};
        entry.binding = binding;
        entry.descriptorType = descriptorTypeOf(info.usage);
        entry.descriptorCount = 1;
        entry.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        bindings.push_back(entry);
    }
    VkDescriptorSetLayoutCreateInfo info {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    const VkResult result = dev.deviceDispatcher.vkCreateDescriptorSetLayout(dev.device, &info, nullptr, &layout);
    // On failure the old layout is already gone, so the GPU is left without one and the later
    // steps refuse.
    if (!resultSuccess(vk::Result(result), "createDescriptorSetLayout: failed", static_cast<std::int64_t>(gpu)))
        return false;
    dev.descriptorSetLayout = layout;
    return true;
}

bool DynVulkan::Impl::createDescriptorSet(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return false;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (d.vkCreateDescriptorPool == nullptr || d.vkAllocateDescriptorSets == nullptr
        || d.vkUpdateDescriptorSets == nullptr || dev.descriptorSetLayout == VK_NULL_HANDLE || dev.bufferInfos.empty())
        return false;
    // Replaces any earlier pool; destroying that pool also clears descriptorSet (see
    // destroyDescriptorPool).
    destroyDescriptorPool(gpu);

    // One pool size of one descriptor per binding, the same counts the layout declares. maxSets is
    // set to the number of bindings, and one set is allocated.
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& entry : dev.bufferInfos)
        sizes.push_back(VkDescriptorPoolSize { descriptorTypeOf(entry.second.usage), 1 });
    VkDescriptorPoolCreateInfo poolInfo {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = static_cast<std::uint32_t>(dev.bufferInfos.size());
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (!resultSuccess(vk::Result(d.vkCreateDescriptorPool(dev.device, &poolInfo, nullptr, &pool)),
                       "createDescriptorSet: createDescriptorPool failed", static_cast<std::int64_t>(gpu)))
        return false;
    dev.descriptorPool = pool;

    VkDescriptorSetAllocateInfo allocInfo {};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = pool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &dev.descriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    const bool allocated = resultSuccess(vk::Result(d.vkAllocateDescriptorSets(dev.device, &allocInfo, &set)),
                                         "createDescriptorSet: allocateDescriptorSets failed",
                                         static_cast<std::int64_t>(gpu));
    // When allocation fails, the new pool stays in descriptorPool and is released by the next
    // rebuild or by teardown.
    if (!allocated)
        return false;
    dev.descriptorSet = set;

    std::vector<VkWriteDescriptorSet> writes;
    for (const auto& [binding, info] : dev.bufferInfos)
    {
        VkWriteDescriptorSet write {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = descriptorTypeOf(info.usage);
        // pBufferInfo points into the bufferInfos entry, which does not change before
        // vkUpdateDescriptorSets reads it. Each binding is bound to its whole buffer: offset 0,
        // range size.
        write.pBufferInfo = &info.descriptor;
        writes.push_back(write);
    }
    d.vkUpdateDescriptorSets(dev.device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return true;
}

// ---- pipeline ----

bool DynVulkan::Impl::createComputePipeline(std::size_t gpu, const std::uint32_t* code, std::size_t codeSize,
                                            const std::string& entryName)
{
    // code holds SPIR-V words and codeSize counts bytes, as a Vulkan shader module takes them. The
    // descriptor set layout must exist, because it becomes the only set of the pipeline layout.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu) || code == nullptr)
        return false;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (d.vkCreateShaderModule == nullptr || d.vkCreatePipelineLayout == nullptr
        || d.vkCreateComputePipelines == nullptr || d.vkCreatePipelineCache == nullptr
        || dev.descriptorSetLayout == VK_NULL_HANDLE)
        return false;
    // Objects of an earlier, partial set-up are released before new ones are made.
    destroyPipeline(gpu);
    destroyPipelineLayout(gpu);
    destroyShaderModule(gpu);
    const auto index = static_cast<std::int64_t>(gpu);

    // dropCache both destroys the cache and nulls it. It runs first because destroyPipeline leaves
    // the cache behind when there is no pipeline, and again on every later failure.
    auto dropCache = [&] {
        if (dev.pipelineCache != VK_NULL_HANDLE && d.vkDestroyPipelineCache != nullptr)
            d.vkDestroyPipelineCache(dev.device, dev.pipelineCache, nullptr);
        dev.pipelineCache = VK_NULL_HANDLE;
    };
    dropCache();

    VkPipelineCacheCreateInfo cacheInfo {};
    cacheInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    // The cache is new and empty each time. It is handed to vkCreateComputePipelines, but it is
    // never saved or loaded.
    if (!resultSuccess(vk::Result(d.vkCreatePipelineCache(dev.device, &cacheInfo, nullptr, &dev.pipelineCache)),
                       "createComputePipline: createPiplineCache failed", index))
    {
        dev.pipelineCache = VK_NULL_HANDLE;
        return false;
    }

    VkShaderModuleCreateInfo moduleInfo {};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    moduleInfo.codeSize = codeSize;
    moduleInfo.pCode = code;
    // Each failure releases what this call has made so far, in reverse order, leaving
    // shaderModule, pipelineLayout and pipelineCache null.
    if (!resultSuccess(vk::Result(d.vkCreateShaderModule(dev.device, &moduleInfo, nullptr, &dev.shaderModule)),
                       "createComputePipeline: createShaderModule failed", index))
    {
        dev.shaderModule = VK_NULL_HANDLE;
        dropCache();
        return false;
    }

    VkPipelineLayoutCreateInfo layoutInfo {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &dev.descriptorSetLayout;
    if (!resultSuccess(vk::Result(d.vkCreatePipelineLayout(dev.device, &layoutInfo, nullptr, &dev.pipelineLayout)),
                       "createPipelineLayout failed", index))
    {
        dev.pipelineLayout = VK_NULL_HANDLE;
        destroyShaderModule(gpu);
        dropCache();
        return false;
    }

    VkComputePipelineCreateInfo pipelineInfo {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = dev.shaderModule;
    // pName points into entryName, which outlives the create call below.
    pipelineInfo.stage.pName = entryName.c_str();
    pipelineInfo.layout = dev.pipelineLayout;
    pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
    pipelineInfo.basePipelineIndex = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (!resultSuccess(vk::Result(d.vkCreateComputePipelines(dev.device, dev.pipelineCache, 1, &pipelineInfo, nullptr,
                                                             &pipeline)),
                       "createComputePipeline: createComputePiplines failed", index))
    {
        destroyPipelineLayout(gpu);
        destroyShaderModule(gpu);
        dropCache();
        return false;
    }
    // The shader module, layout and cache stay alive alongside the pipeline; the destroy methods
    // release them.
    dev.pipeline = pipeline;
    return true;
}

// Loads SPIR-V from path and builds the pipeline. A file that cannot be read leaves the GPU
// without a pipeline, and the build's result is not returned, so callers find out through
// computePipelineReady.
void DynVulkan::Impl::createComputePipeline(std::size_t gpu, const std::string& path, const std::string& entryName)
{
    std::uint32_t size = 0;
    const auto words = readFile(size, path.c_str());
    if (words)
        createComputePipeline(gpu, words.get(), size, entryName);
}

// Reads a whole file into zero-filled 32-bit words, rounding the byte count up to a multiple of 4,
// and sets size to the padded byte count. Example: a 10-byte file gives 3 words and size 12, with
// the last two bytes zero. An empty file gives one zero word and size 0. A null path, an
// unopenable file or a failed tellg return null and leave size unchanged.
std::unique_ptr<std::uint32_t[]> DynVulkan::Impl::readFile(std::uint32_t& size, const char* path)
{
    if (path == nullptr)
        return nullptr;
    // Opening at the end (ate) lets tellg report the file length directly.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return nullptr;
    const std::streamoff length = file.tellg();
    if (length < 0)
        return nullptr;
    const std::size_t words = (static_cast<std::size_t>(length) + 3) / 4;
    std::unique_ptr<std::uint32_t[]> buffer(new std::uint32_t[words == 0 ? 1 : words]());
    file.seekg(0);
    file.read(reinterpret_cast<char*>(buffer.get()), length);
    size = static_cast<std::uint32_t>(words * 4);
    return buffer;
}

// ---- command buffer ----

namespace {

// Binds the pipeline and descriptor set 0, then records one dispatch of x × y × z work groups.
// Callers have already checked that all three functions are loaded, so the result is always true.
bool recordDispatch(const vk::DispatchLoaderDynamic& d, VkCommandBuffer cmd, VkPipeline pipeline,
                    VkPipelineLayout layout, VkDescriptorSet set, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    d.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    d.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    d.vkCmdDispatch(cmd, x, y, z);
    return true;
}

} // namespace

bool DynVulkan::Impl::createCommandBufferAndPool(std::size_t gpu, std::uint32_t queueFamily, std::uint32_t x,
                                                 std::uint32_t y, std::uint32_t z)
{
    // Records the dispatch once, so runCommandBuffer only has to submit it. The product x × y × z
    // is held to the device's maxComputeWorkGroupInvocations. When both the pool and the buffer
    // already exist, it returns true without re-recording, whatever x, y and z are;
    // resizeWorkgroups changes the counts.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return false;
    GPU& record = gpus[gpu];
    GPUInstance& dev = record.gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (invocations(x, y, z) > record.properties.limits.maxComputeWorkGroupInvocations)
        return false;
    if (d.vkCreateCommandPool == nullptr || d.vkAllocateCommandBuffers == nullptr || d.vkBeginCommandBuffer == nullptr
        || !checkFuncs("createCommandBufferAndPool", d.vkCmdBindPipeline, d.vkCmdBindDescriptorSets, d.vkCmdDispatch,
                       d.vkEndCommandBuffer))
        return false;
    if (dev.pipeline == VK_NULL_HANDLE || dev.descriptorSet == VK_NULL_HANDLE || dev.pipelineLayout == VK_NULL_HANDLE)
        return false;
    if (dev.commandPool != VK_NULL_HANDLE && dev.commandBuffer != VK_NULL_HANDLE)
        return true;
    const auto index = static_cast<std::int64_t>(gpu);

    // A pool from an earlier call is reused. queueFamily is read only when the pool is created,
    // and must be the family of the queue that runCommandBuffer submits to.
    if (dev.commandPool == VK_NULL_HANDLE)
    {
        VkCommandPoolCreateInfo poolInfo {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // RESET_COMMAND_BUFFER lets resizeWorkgroups begin this same buffer again, which resets it
        // implicitly.
        poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        poolInfo.queueFamilyIndex = queueFamily;
        if (!resultSuccess(vk::Result(d.vkCreateCommandPool(dev.device, &poolInfo, nullptr, &dev.commandPool)),
                           "createCommandBufferAndPool: createCommandPool failed", index))
        {
            dev.commandPool = VK_NULL_HANDLE;
            return false;
        }
    }

    VkCommandBufferAllocateInfo allocInfo {};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = dev.commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    if (!resultSuccess(vk::Result(d.vkAllocateCommandBuffers(dev.device, &allocInfo, &dev.commandBuffer)),
                       "createCommandBufferAndPool: allocateCommandBuffers failed", index))
    {
        dev.commandBuffer = VK_NULL_HANDLE;
        return false;
    }

    VkCommandBufferBeginInfo begin {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    if (!resultSuccess(vk::Result(d.vkBeginCommandBuffer(dev.commandBuffer, &begin)),
                       "createCommandBufferAndPool: begin failed", index))
    {
        // The buffer is freed so that the next call allocates a fresh one; the pool is kept.
        if (d.vkFreeCommandBuffers != nullptr)
            d.vkFreeCommandBuffers(dev.device, dev.commandPool, 1, &dev.commandBuffer);
        dev.commandBuffer = VK_NULL_HANDLE;
        return false;
    }
    recordDispatch(d, dev.commandBuffer, dev.pipeline, dev.pipelineLayout, dev.descriptorSet, x, y, z);
    if (!resultSuccess(vk::Result(d.vkEndCommandBuffer(dev.commandBuffer)),
                       "createCommandBufferAndPool: commandBuffer end failed", index))
        return false;
    // The counts are stored only after recording ends successfully. resizeWorkgroups compares
    // against them to skip re-recording.
    dev.workgroupCounts[0] = x;
    dev.workgroupCounts[1] = y;
    dev.workgroupCounts[2] = z;
    return true;
}

bool DynVulkan::Impl::resizeWorkgroups(std::size_t gpu, std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // Re-records the existing command buffer with new group counts, under the same invocation
    // limit. Unchanged counts return true at once. Example: (4,1,1) recorded and (8,1,1) requested
    // re-records and stores (8,1,1). It cannot create the buffer, so createCommandBufferAndPool
    // must have run first.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return false;
    GPU& record = gpus[gpu];
    GPUInstance& dev = record.gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (dev.workgroupCounts[0] == x && dev.workgroupCounts[1] == y && dev.workgroupCounts[2] == z)
        return true;
    if (invocations(x, y, z) > record.properties.limits.maxComputeWorkGroupInvocations
        || d.vkCreateCommandPool == nullptr || d.vkBeginCommandBuffer == nullptr
        || !checkFuncs("resizeWorkgroups", d.vkCmdBindPipeline, d.vkCmdBindDescriptorSets, d.vkCmdDispatch,
                       d.vkEndCommandBuffer)
        || dev.pipeline == VK_NULL_HANDLE || dev.descriptorSet == VK_NULL_HANDLE || dev.pipelineLayout == VK_NULL_HANDLE
        || dev.shaderModule == VK_NULL_HANDLE || dev.commandBuffer == VK_NULL_HANDLE)
        return false;
    const auto index = static_cast<std::int64_t>(gpu);

    VkCommandBufferBeginInfo begin {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    if (!resultSuccess(vk::Result(d.vkBeginCommandBuffer(dev.commandBuffer, &begin)),
                       "createCommandBufferAndPool: begin failed", index))
        return false;
    recordDispatch(d, dev.commandBuffer, dev.pipeline, dev.pipelineLayout, dev.descriptorSet, x, y, z);
    if (!resultSuccess(vk::Result(d.vkEndCommandBuffer(dev.commandBuffer)),
                       "createCommandBufferAndPool: commandBuffer end failed", index))
        return false;
    dev.workgroupCounts[0] = x;
    dev.workgroupCounts[1] = y;
    dev.workgroupCounts[2] = z;
    return true;
}

bool DynVulkan::Impl::runCommandBuffer(std::size_t gpu)
{
    // Without gpusLock while the fence is waited for: the caller holds the record's own lock
    // (lockForCompute), and the handles used here do not change while it does.
    if (!validGPU(gpu))
        return false;
    // Submits the recorded dispatch to the device queue and blocks until the fence signals or the
    // timeout passes.
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (d.vkCreateFence == nullptr || d.vkQueueSubmit == nullptr || d.vkWaitForFences == nullptr
        || d.vkResetFences == nullptr || d.vkGetFenceStatus == nullptr || dev.commandBuffer == VK_NULL_HANDLE)
        return false;
    const auto index = static_cast<std::int64_t>(gpu);

    // The fence is made on first use and then kept. Only the assignment takes gpusLock, so the
    // driver call runs without it. When creation fails, the handle stays null and the next check
    // returns false.
    if (dev.fence == VK_NULL_HANDLE)
    {
        VkFenceCreateInfo fenceInfo {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VkFence fence = VK_NULL_HANDLE;
        resultSuccess(vk::Result(d.vkCreateFence(dev.device, &fenceInfo, nullptr, &fence)),
                      "runCommandBuffer: createFence failed", index);
        std::lock_guard<const Lock> guard(gpusLock);
        dev.fence = fence;
    }
    if (dev.fence == VK_NULL_HANDLE)
        return false;

    VkSubmitInfo submit {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &dev.commandBuffer;
    if (!resultSuccess(vk::Result(d.vkQueueSubmit(dev.queue, 1, &submit, dev.fence)), "runCommandBuffer: queue submit failed",
                       index))
        return false;

    const bool waited = resultSuccess(vk::Result(d.vkWaitForFences(dev.device, 1, &dev.fence, VK_TRUE, fenceTimeoutNs)),
                                      "runCommandBuffer: waitForFences failed", index);
    // The fence is reset even after a failed wait, so it starts unsignaled for the next submit.
    resultSuccess(vk::Result(d.vkResetFences(dev.device, 1, &dev.fence)), "runCommandBuffer: resetFences failed", index);
    // After a successful reset, the fence reads VK_NOT_READY. The result is therefore true only
    // when the wait succeeded and the fence is ready for reuse.
    return waited && d.vkGetFenceStatus(dev.device, dev.fence) == VK_NOT_READY;
}

// ---- mapping ----

bool DynVulkan::Impl::mapMemory(std::size_t gpu, std::uint32_t binding, void** out)
{
    // Maps the binding's whole buffer and stores the pointer in *out. The buffer stays mapped
    // until unmapMemory. A binding that is already mapped is refused, since Vulkan allows one
    // mapping of a memory object at a time. Because the memory is coherent, writes through the
    // pointer reach the device without flushes.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu) || out == nullptr)
        return false;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto found = dev.bufferInfos.find(binding);
    if (found == dev.bufferInfos.end() || found->second.memory == VK_NULL_HANDLE || found->second.mapped
        || dev.deviceDispatcher.vkMapMemory == nullptr)
        return false;
    BufferInfo& info = found->second;
    if (!resultSuccess(vk::Result(dev.deviceDispatcher.vkMapMemory(dev.device, info.memory, 0, info.size, 0, out)),
                       "mapMemory: failed", static_cast<std::int64_t>(gpu)))
        return false;
    info.mapped = true;
    return true;
}

void DynVulkan::Impl::unmapMemory(std::size_t gpu, std::uint32_t binding)
{
    // Does nothing for an unknown or unmapped binding, so a second call has no effect.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto found = dev.bufferInfos.find(binding);
    if (found == dev.bufferInfos.end() || found->second.memory == VK_NULL_HANDLE
        || dev.deviceDispatcher.vkUnmapMemory == nullptr || !found->second.mapped)
        return;
    dev.deviceDispatcher.vkUnmapMemory(dev.device, found->second.memory);
    found->second.mapped = false;
}

// ---- teardown ----

void DynVulkan::Impl::destroyBuffers(std::size_t gpu)
{
    // Destroys every buffer, frees its memory and then empties bufferInfos, so createAndAddBuffer
    // can add the bindings again, with new sizes. If either destroy function is missing, nothing
    // is released.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (d.vkDestroyBuffer == nullptr || d.vkFreeMemory == nullptr)
        return;
    for (auto& entry : dev.bufferInfos)
    {
        BufferInfo& info = entry.second;
        if (info.buffer != VK_NULL_HANDLE)
            d.vkDestroyBuffer(dev.device, info.buffer, nullptr);
        info.buffer = VK_NULL_HANDLE;
        if (info.memory != VK_NULL_HANDLE)
            d.vkFreeMemory(dev.device, info.memory, nullptr);
        info.memory = VK_NULL_HANDLE;
        info.size = 0;
    }
    dev.bufferInfos.clear();
}

void DynVulkan::Impl::destroyPipeline(std::size_t gpu, std::size_t)
{
    // The second parameter is not read. The pipeline and its cache are released together; with no
    // pipeline, the method returns before touching the cache.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (dev.pipeline == VK_NULL_HANDLE || d.vkDestroyPipeline == nullptr || d.vkDestroyPipelineCache == nullptr)
        return;
    d.vkDestroyPipeline(dev.device, dev.pipeline, nullptr);
    dev.pipeline = VK_NULL_HANDLE;
    if (dev.pipelineCache != VK_NULL_HANDLE)
        d.vkDestroyPipelineCache(dev.device, dev.pipelineCache, nullptr);
    dev.pipelineCache = VK_NULL_HANDLE;
}

void DynVulkan::Impl::destroyCommandBufferAndPool(std::size_t gpu)
{
    // Frees the command buffer, then destroys the pool. If vkDestroyCommandPool is missing, the
    // pool handle is kept and a later createCommandBufferAndPool reuses it.
    std::lock_guard<const Lock> guard(gpusLock);
    if (!validGPU(gpu))
        return;
    GPUInstance& dev = gpus[gpu].gpuInstance;
    const auto& d = dev.deviceDispatcher;
    if (dev.commandPool == VK_NULL_HANDLE || d.vkFreeCommandBuffers == nullptr)
        return;
    if (dev.commandBuffer != VK_NULL_HANDLE)
        d.vkFreeCommandBuffers(dev.device, dev.commandPool, 1, &dev.commandBuffer);
    dev.commandBuffer = VK_NULL_HANDLE;
    if (d.vkDestroyCommandPool != nullptr)
    {
        d.vkDestroyCommandPool(dev.device, dev.commandPool, nullptr);
        dev.commandPool = VK_NULL_HANDLE;
    }
}

namespace {

// The five single-object teardowns: inside the records, with an instance, the object present
// and its destroy function loaded.
template <typename Handle, typename DestroyFn>
void destroyOne(DynVulkan::Impl& impl, std::size_t gpu, Handle DynVulkan::Impl::GPUInstance::*member,
                DestroyFn vk::DispatchLoaderDynamic::*destroy, VkCommandBuffer* alsoFreed = nullptr,
                VkDescriptorSet* setFreed = nullptr)
{
    std::lock_guard<const Lock> guard(impl.gpusLock);
    // Records are checked with checkInstGPUIx here, not with validGPU.
    if (!impl.checkInstGPUIx(gpu))
        return;
    DynVulkan::Impl::GPUInstance& dev = impl.gpus[gpu].gpuInstance;
    Handle& handle = dev.*member;
    // The destroy function is read through a pointer to a member of the device's dispatcher, so
    // one template serves every destroy call of the form (device, handle, allocator).
    const DestroyFn fn = dev.deviceDispatcher.*destroy;
    if (handle == VK_NULL_HANDLE || fn == nullptr)
        return;
    fn(dev.device, handle, nullptr);
    handle = VK_NULL_HANDLE;
    // Destroying a pool frees what was allocated from it, so the command buffer or descriptor set
    // handle passed in is nulled with it, without a separate free call.
    if (alsoFreed != nullptr)
        *alsoFreed = VK_NULL_HANDLE;
    if (setFreed != nullptr)
        *setFreed = VK_NULL_HANDLE;
}

} // namespace

void DynVulkan::Impl::destroyShaderModule(std::size_t gpu)
{
    destroyOne(*this, gpu, &GPUInstance::shaderModule, &vk::DispatchLoaderDynamic::vkDestroyShaderModule);
}

void DynVulkan::Impl::destroyDescriptorPool(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    // The pointer is taken under gpusLock after a bounds check; destroyOne then takes the same
    // lock again.
    VkDescriptorSet* set = gpu < gpus.size() ? &gpus[gpu].gpuInstance.descriptorSet : nullptr;
    destroyOne(*this, gpu, &GPUInstance::descriptorPool, &vk::DispatchLoaderDynamic::vkDestroyDescriptorPool, nullptr, set);
}

void DynVulkan::Impl::destroyDescriptorSetLayout(std::size_t gpu)
{
    destroyOne(*this, gpu, &GPUInstance::descriptorSetLayout, &vk::DispatchLoaderDynamic::vkDestroyDescriptorSetLayout);
}

void DynVulkan::Impl::destroyPipelineLayout(std::size_t gpu)
{
    destroyOne(*this, gpu, &GPUInstance::pipelineLayout, &vk::DispatchLoaderDynamic::vkDestroyPipelineLayout);
}

void DynVulkan::Impl::destroyCommandPool(std::size_t gpu)
{
    std::lock_guard<const Lock> guard(gpusLock);
    VkCommandBuffer* buffer = gpu < gpus.size() ? &gpus[gpu].gpuInstance.commandBuffer : nullptr;
    destroyOne(*this, gpu, &GPUInstance::commandPool, &vk::DispatchLoaderDynamic::vkDestroyCommandPool, buffer);
}

bool DynVulkan::Impl::lockForCompute(std::size_t gpu)
{
    // Does not block: it returns false at once when another caller holds this GPU's record lock,
    // so a busy GPU is skipped rather than waited for. On success, the caller holds the lock
    // across runCommandBuffer and releases it with unlockForCompute.
    if (gpu >= gpus.size())
        return false;
    return gpus[gpu].lock.try_lock();
}

void DynVulkan::Impl::unlockForCompute(std::size_t gpu)
{
    // An out-of-range index does nothing.
    if (gpu < gpus.size())
        gpus[gpu].lock.unlock();
}

} // namespace velmora::gpu
