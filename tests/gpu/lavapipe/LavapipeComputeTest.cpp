#include "LavapipeSupport.h"
#include "tests/gpu/CaptureStdErr.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>

namespace velmora::test {
namespace {

// Registering with googletest runs the environment's setup before any test and its teardown after
// all of them, and googletest takes ownership of the object. The result is kept only so that the
// call runs during static initialisation.
const auto* const sharedDevice = testing::AddGlobalTestEnvironment(new SharedLavapipe);

#include "TrivialShaderWords.inc"

using gpu::DynVulkan;
// Usage given to every buffer that build makes; several tests also pass it directly to
// createAndAddBuffer.
constexpr auto storage = vk::BufferUsageFlagBits::eStorageBuffer;
// Number of floats in the trivial kernel's input and in its output. Each buffer is trivialCount *
// 4 = 1024 bytes, and the Recorded stage dispatches (trivialCount, 1, 1) workgroups.
constexpr std::uint32_t trivialCount = 256;

// Creation steps in the order the device needs them. build compares with >=, so the enumerators
// must keep this order; Nothing creates nothing.
enum Stage
{
    Nothing,
    Buffers,
    Layout,
    Set,
    Pipeline,
    Recorded
};

// The trivial kernel's resources, up to and including `upTo`.
bool build(LavapipeDevice& d, Stage upTo)
{
    auto& impl = d.impl;
    const std::size_t g = d.gpu;
    // ok && short-circuits, so no step is attempted after the first one fails, and the result is
    // false. For example, build(d, Set) makes buffers 0 and 1, then the layout, then the set.
    bool ok = true;
    if (upTo >= Buffers)
        ok = ok && impl.createAndAddBuffer(g, trivialCount * 4, 0, storage) && impl.createAndAddBuffer(g, trivialCount * 4, 1, storage);
    if (upTo >= Layout)
        ok = ok && impl.createDescriptorSetLayout(g);
    if (upTo >= Set)
        ok = ok && impl.createDescriptorSet(g);
    if (upTo >= Pipeline)
        ok = ok && impl.createComputePipeline(g, TrivialShader, sizeof(TrivialShader), "main");
    // Records with workgroup counts (trivialCount, 1, 1) for the queue family the device was
    // opened with.
    if (upTo >= Recorded)
        ok = ok && impl.createCommandBufferAndPool(g, static_cast<std::uint32_t>(d.family), trivialCount, 1, 1);
    return ok;
}

// Failing stand-ins for a Vulkan function of any signature that returns a VkResult.
template <typename Fn>
struct Stub;
// Specialising on the function-pointer type gives one set of stubs, and one real slot, per Vulkan
// signature. A stub can therefore be assigned straight into a dispatch-table entry of that type.
template <typename... A>
struct Stub<VkResult(VKAPI_PTR*)(A...)>
{
    // Original function that failAfterWork forwards to. failingAfterWork sets it, and every slot
    // with this signature shares it.
    static inline VkResult(VKAPI_PTR* real)(A...) = nullptr;
    static VkResult VKAPI_PTR fail(A...) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; }
    // Does the work, then reports a failure.
    static VkResult VKAPI_PTR failAfterWork(A... args)
    {
        // The real call's own result is dropped. Its side effects, such as a fence being waited on
        // or reset, still happen while the caller sees a failure.
        real(args...);
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    // Reports the device as lost, for the test that checks the lost flag.
    static VkResult VKAPI_PTR lost(A...) { return VK_ERROR_DEVICE_LOST; }
};

// Replaces the entry with a stub that fails without calling Vulkan; the previous pointer is not
// kept.
template <typename Fn>
void failing(Fn& slot)
{
    slot = &Stub<Fn>::fail;
}

// Saves the current entry as Stub::real before the swap, so the stub can still do the real work.
template <typename Fn>
void failingAfterWork(Fn& slot)
{
    Stub<Fn>::real = slot;
    slot = &Stub<Fn>::failAfterWork;
}

TEST(ComputeResources, BuffersRefuseZeroOversizeAndUnknownGPU_AndAreKeptPerBinding)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready) << d.impl.getLastError();
    auto& impl = d.impl;
    // bufferInfos is keyed by binding number, as the at(4) lookup below shows.
    auto& infos = impl.gpus[d.gpu].gpuInstance.bufferInfos;
    // Refused inputs, in order: zero size, a GPU index one past this device's, a size that cannot
    // fit, and one byte over maxStorageBufferRange. None of them may add an entry.
    EXPECT_FALSE(impl.createAndAddBuffer(d.gpu, 0, 0, storage));
    EXPECT_FALSE(impl.createAndAddBuffer(d.gpu + 1, 64, 0, storage));
    EXPECT_FALSE(impl.createAndAddBuffer(d.gpu, std::numeric_limits<std::uint64_t>::max(), 0, storage));
    EXPECT_FALSE(impl.createAndAddBuffer(d.gpu, VkDeviceSize(d.limits().maxStorageBufferRange) + 1, 0, storage));
    EXPECT_TRUE(infos.empty());

    ASSERT_TRUE(impl.createAndAddBuffer(d.gpu, 64, 0, storage));
    const VkBuffer first = infos.at(0).buffer;
    // The same size at an already bound binding succeeds and reuses the existing buffer instead of
    // making a second one.
    EXPECT_TRUE(impl.createAndAddBuffer(d.gpu, 64, 0, storage));
    EXPECT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos.at(0).buffer, first);
    EXPECT_FALSE(impl.createAndAddBuffer(d.gpu, 128, 0, storage)) << "another size for a bound binding is refused";
    EXPECT_EQ(infos.at(0).buffer, first);
    // Bindings need not be contiguous: binding 4 becomes a second entry, and its descriptor range
    // is the requested 32 bytes.
    ASSERT_TRUE(impl.createAndAddBuffer(d.gpu, 32, 4, storage));
    EXPECT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos.at(4).descriptor.range, 32u);
}

TEST(ComputeResources, DescriptorsNeedBuffersAndLayout)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    // With no buffers, neither the layout nor the set can be made.
    EXPECT_FALSE(d.impl.createDescriptorSetLayout(d.gpu));
    EXPECT_FALSE(d.impl.createDescriptorSet(d.gpu));
    ASSERT_TRUE(build(d, Buffers));
    EXPECT_FALSE(d.impl.createDescriptorSet(d.gpu)) << "no layout yet";
    EXPECT_FALSE(d.impl.bufferAndDescriptorSet(d.gpu));
    // build(d, Set) asks for the two buffers again at the same size, which the previous test shows
    // is accepted, and then adds the layout and the set.
    ASSERT_TRUE(build(d, Set));
    EXPECT_TRUE(d.impl.bufferAndDescriptorSet(d.gpu));
    // bufferAndDescriptorSet also checks the layout, so destroying the layout alone makes the
    // check fail.
    d.impl.destroyDescriptorSetLayout(d.gpu);
    EXPECT_FALSE(d.impl.bufferAndDescriptorSet(d.gpu));
}

TEST(ComputeResources, CommandBufferIsRecordedOnce_AndReRecordedForOtherCounts)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    auto& impl = d.impl;
    auto& dev = impl.gpus[d.gpu].gpuInstance;
    // Before anything is recorded, the three counts multiply to 1.
    EXPECT_EQ(dev.workgroupCounts[0] * dev.workgroupCounts[1] * dev.workgroupCounts[2], 1u);
    ASSERT_TRUE(build(d, Set));
    const auto q = static_cast<std::uint32_t>(d.family);
    EXPECT_FALSE(impl.createCommandBufferAndPool(d.gpu, q, 32, 2, 2)) << "no pipeline yet";
    ASSERT_TRUE(build(d, Pipeline));
    ASSERT_TRUE(impl.createCommandBufferAndPool(d.gpu, q, 32, 2, 2));
    const VkCommandBuffer recorded = dev.commandBuffer;
    // A second create call with other counts still returns true, but it keeps the recorded buffer
    // and the old counts. Changing the counts goes through resizeWorkgroups.
    EXPECT_TRUE(impl.createCommandBufferAndPool(d.gpu, q, 8, 8, 1));
    EXPECT_EQ(dev.commandBuffer, recorded);
    EXPECT_EQ(dev.workgroupCounts[0], 32u) << "the second call records nothing";
    EXPECT_EQ(dev.workgroupCounts[1], 2u);
    EXPECT_EQ(dev.workgroupCounts[2], 2u);

    // Each axis takes 64 in turn, so a resize must write all three counts, not only x.
    for (const auto& counts : { std::array<std::uint32_t, 3> { 64, 1, 1 }, { 1, 64, 1 }, { 1, 1, 64 } })
    {
        ASSERT_TRUE(impl.resizeWorkgroups(d.gpu, counts[0], counts[1], counts[2]));
        EXPECT_EQ(dev.workgroupCounts[0], counts[0]);
        EXPECT_EQ(dev.workgroupCounts[1], counts[1]);
        EXPECT_EQ(dev.workgroupCounts[2], counts[2]);
    }

    // The product of the counts is checked against this limit: (32, 32, 1) gives 1024, and (limit
    // + 1, 1, 1) is one over.
    const std::uint32_t limit = d.limits().maxComputeWorkGroupInvocations;
    ASSERT_GE(limit, 1024u) << "(32, 32, 1) needs at least 1024";
    EXPECT_TRUE(impl.resizeWorkgroups(d.gpu, 32, 32, 1));
    EXPECT_FALSE(impl.resizeWorkgroups(d.gpu, limit + 1, 1, 1));
    // A refused resize leaves the counts from the last accepted one.
    EXPECT_EQ(dev.workgroupCounts[0], 32u);
    // After the command buffer is destroyed the pipeline is no longer ready. A fresh recording
    // with (limit, 2, 1), which is twice the limit, is refused.
    impl.destroyCommandBufferAndPool(d.gpu);
    EXPECT_FALSE(impl.computePipelineReady(d.gpu));
    EXPECT_FALSE(impl.createCommandBufferAndPool(d.gpu, q, limit, 2, 1)) << "above the invocation limit";
}

TEST(ComputeResources, RunsNeedACommandBuffer_AndEveryRunCompletes)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    // An out-of-range GPU index is refused before anything else is looked at.
    EXPECT_FALSE(d.impl.runCommandBuffer(d.gpu + 1));
    ASSERT_TRUE(build(d, Pipeline));
    EXPECT_FALSE(d.impl.runCommandBuffer(d.gpu)) << "nothing recorded yet";
    // The back end's run also fails while nothing is recorded.
    EXPECT_FALSE(d.backEnd->runComputeShader(d.gpu));
    ASSERT_TRUE(build(d, Recorded));
    EXPECT_TRUE(d.backEnd->shaderReady(d.gpu));
    // Three runs in a row must each succeed, so each run has to leave the recorded command buffer
    // usable by the next one.
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(d.backEnd->runComputeShader(d.gpu)) << d.impl.getLastError();
}

TEST(ComputeResources, TrivialDispatch_EqualsACpuLoopBitForBit)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, Recorded));

    // A fixed seed makes every run check the same 256 values.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    std::vector<float> input(trivialCount);
    for (float& v : input)
        v = value(random);

    // Binding 0 is the kernel's input and binding 1 its output. The input is written through a
    // mapping that is released before the run.
    void* in = nullptr;
    ASSERT_TRUE(d.impl.mapMemory(d.gpu, 0, &in));
    std::memcpy(in, input.data(), input.size() * 4);
    d.impl.unmapMemory(d.gpu, 0);
    ASSERT_TRUE(d.backEnd->runComputeShader(d.gpu));

    void* out = nullptr;
    ASSERT_TRUE(d.impl.mapMemory(d.gpu, 1, &out));
    const auto* results = static_cast<const float*>(out);
    for (std::uint32_t i = 0; i < trivialCount; ++i)
    {
        // The expected value is computed in float, the same precision as the buffers; for example,
        // an input of 2.0 gives 3.75.
        const float expected = input[i] * input[i] - 0.25f;
        // memcmp compares bit patterns, so a result that is equal under == but has another bit
        // pattern, such as -0 against +0, also fails.
        EXPECT_EQ(std::memcmp(&results[i], &expected, 4), 0) << i << ": " << results[i] << " vs " << expected;
    }
    d.impl.unmapMemory(d.gpu, 1);
}

TEST(ComputeResources, MappingTwiceFails_AndKeepsTheFirstPointer)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, Buffers));
    void* first = nullptr;
    ASSERT_TRUE(d.impl.mapMemory(d.gpu, 0, &first));
    void* second = nullptr;
    // Mapping a binding that is already mapped is refused, and the writes through first below show
    // that the first mapping is still usable.
    EXPECT_FALSE(d.impl.mapMemory(d.gpu, 0, &second));
    EXPECT_FALSE(d.impl.mapMemory(d.gpu, 9, &second)) << "unknown binding";
    static_cast<float*>(first)[3] = 2.5f;
    EXPECT_EQ(static_cast<float*>(first)[3], 2.5f);
    d.impl.unmapMemory(d.gpu, 0);
    // Once unmapped, the same binding can be mapped again.
    ASSERT_TRUE(d.impl.mapMemory(d.gpu, 0, &second));
    EXPECT_EQ(static_cast<float*>(second)[3], 2.5f) << "host-coherent memory keeps what was written";
    // Mapped memory is freed with its buffer at teardown.
}

TEST(ComputeResources, ReadFile_PadsToWholeWords)
{
    // size starts non-zero; the missing-file case checks only that readFile returns null.
    std::uint32_t size = 99;
    EXPECT_EQ(DynVulkan::Impl::readFile(size, "/nonexistent/velmora.spv"), nullptr);
    const std::string path = testing::TempDir() + "velmora-five-bytes.spv";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Five bytes: one whole 32-bit word and one byte left over.
        std::fwrite("\x01\x02\x03\x04\x05", 1, 5, f);
        std::fclose(f);
    }
    const auto words = DynVulkan::Impl::readFile(size, path.c_str());
    ASSERT_NE(words, nullptr);
    // size is in bytes and rounded up to whole words, so 5 becomes 8.
    EXPECT_EQ(size, 8u);
    // Bytes are packed into words in host byte order. On a little-endian host, 01 02 03 04 reads
    // as 0x04030201, and the lone 05 is zero-padded to 0x00000005.
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[1], 0x05u);
    std::remove(path.c_str());

    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, Set));
    // This overload reads the shader from the path. When the file is missing, no pipeline is
    // created and the handle stays VK_NULL_HANDLE.
    d.impl.createComputePipeline(d.gpu, std::string("/nonexistent/velmora.spv"), "main");
    EXPECT_EQ(d.impl.gpus[d.gpu].gpuInstance.pipeline, VK_NULL_HANDLE);
}

// ---- every failing call shows its text ----

struct FailureRow
{
    // Suffix of the generated test name, so it must be unique across rows.
    const char* name;
    // Stage built with the real dispatch table before the swap, so only operation meets the stub.
    Stage before;
    // Replaces one entry of the device's dispatch table.
    std::function<void(vk::DispatchLoaderDynamic&)> swap;
    std::function<bool(LavapipeDevice&)> operation;
    // Text expected in getLastError after the ErrorOutOfDeviceMemory prefix.
    const char* text;
    // False where the operation may still report success after recording the error, as in the
    // resetFences row.
    bool operationFails;
};

// Maps binding 0 and discards the pointer; the MapMemory row uses it.
bool mapBinding0(LavapipeDevice& d)
{
    void* p = nullptr;
    return d.impl.mapMemory(d.gpu, 0, &p);
}

class ComputeFailures : public testing::TestWithParam<FailureRow>
{
};

TEST_P(ComputeFailures, ShowTheirText)
{
    const FailureRow& row = GetParam();
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, row.before));
    // The swap comes after build, so the earlier stages succeed with the real functions.
    row.swap(d.impl.gpus[d.gpu].gpuInstance.deviceDispatcher);
    const bool result = row.operation(d);
    if (row.operationFails)
        EXPECT_FALSE(result);
    // The stubs' VK_ERROR_OUT_OF_DEVICE_MEMORY appears as the ErrorOutOfDeviceMemory prefix.
    EXPECT_EQ(d.impl.getLastError(), std::string("ErrorOutOfDeviceMemory: ") + row.text);
    // An out-of-memory failure must not mark the GPU lost.
    EXPECT_FALSE(d.backEnd->getDeviceLost(d.gpu));
}

const auto createBuffer = [](LavapipeDevice& d) { return d.impl.createAndAddBuffer(d.gpu, 64, 0, storage); };
const auto createLayout = [](LavapipeDevice& d) { return d.impl.createDescriptorSetLayout(d.gpu); };
const auto createSet = [](LavapipeDevice& d) { return d.impl.createDescriptorSet(d.gpu); };
const auto createPipeline = [](LavapipeDevice& d) {
    return d.impl.createComputePipeline(d.gpu, TrivialShader, sizeof(TrivialShader), "main");
};
const auto record = [](LavapipeDevice& d) {
    return d.impl.createCommandBufferAndPool(d.gpu, static_cast<std::uint32_t>(d.family), trivialCount, 1, 1);
};
// Runs on a recorded device, so it records the command buffer again. That is why the resize rows
// expect createCommandBufferAndPool texts.
const auto resize = [](LavapipeDevice& d) { return d.impl.resizeWorkgroups(d.gpu, 16, 1, 1); };
// Calls Impl's run directly, not the back end's.
const auto run = [](LavapipeDevice& d) { return d.impl.runCommandBuffer(d.gpu); };

using D = vk::DispatchLoaderDynamic;

// Each row makes one Vulkan call fail on the path of its operation, and the final lambda names
// each generated test after row.name. The WaitForFences and ResetFences rows let the real call run
// first, so the submitted work has finished before the failure is reported.
INSTANTIATE_TEST_SUITE_P(
    EachCall, ComputeFailures,
    testing::Values(
        FailureRow { "CreateBuffer", Nothing, [](D& t) { failing(t.vkCreateBuffer); }, createBuffer, "createBuffer: failed", true },
        FailureRow { "AllocateMemory", Nothing, [](D& t) { failing(t.vkAllocateMemory); }, createBuffer,
                     "createBuffer: failed to allocateMemory", true },
        FailureRow { "BindBufferMemory", Nothing, [](D& t) { failing(t.vkBindBufferMemory); }, createBuffer,
                     "createBuffer: unable to bindBufferMemory", true },
        FailureRow { "CreateDescriptorSetLayout", Buffers, [](D& t) { failing(t.vkCreateDescriptorSetLayout); },
                     createLayout, "createDescriptorSetLayout: failed", true },
        FailureRow { "CreateDescriptorPool", Layout, [](D& t) { failing(t.vkCreateDescriptorPool); }, createSet,
                     "createDescriptorSet: createDescriptorPool failed", true },
        FailureRow { "AllocateDescriptorSets", Layout, [](D& t) { failing(t.vkAllocateDescriptorSets); }, createSet,
                     "createDescriptorSet: allocateDescriptorSets failed", true },
        FailureRow { "CreatePipelineCache", Set, [](D& t) { failing(t.vkCreatePipelineCache); }, createPipeline,
                     "createComputePipline: createPiplineCache failed", true },
        FailureRow { "CreateShaderModule", Set, [](D& t) { failing(t.vkCreateShaderModule); }, createPipeline,
                     "createComputePipeline: createShaderModule failed", true },
        FailureRow { "CreatePipelineLayout", Set, [](D& t) { failing(t.vkCreatePipelineLayout); }, createPipeline,
                     "createPipelineLayout failed", true },
        FailureRow { "CreateComputePipelines", Set, [](D& t) { failing(t.vkCreateComputePipelines); }, createPipeline,
                     "createComputePipeline: createComputePiplines failed", true },
        FailureRow { "CreateCommandPool", Pipeline, [](D& t) { failing(t.vkCreateCommandPool); }, record,
                     "createCommandBufferAndPool: createCommandPool failed", true },
        FailureRow { "AllocateCommandBuffers", Pipeline, [](D& t) { failing(t.vkAllocateCommandBuffers); }, record,
                     "createCommandBufferAndPool: allocateCommandBuffers failed", true },
        FailureRow { "BeginCommandBuffer", Pipeline, [](D& t) { failing(t.vkBeginCommandBuffer); }, record,
                     "createCommandBufferAndPool: begin failed", true },
        FailureRow { "EndCommandBuffer", Pipeline, [](D& t) { failing(t.vkEndCommandBuffer); }, record,
                     "createCommandBufferAndPool: commandBuffer end failed", true },
        FailureRow { "BeginCommandBufferOnResize", Recorded, [](D& t) { failing(t.vkBeginCommandBuffer); }, resize,
                     "createCommandBufferAndPool: begin failed", true },
        FailureRow { "EndCommandBufferOnResize", Recorded, [](D& t) { failing(t.vkEndCommandBuffer); }, resize,
                     "createCommandBufferAndPool: commandBuffer end failed", true },
        FailureRow { "CreateFence", Recorded, [](D& t) { failing(t.vkCreateFence); }, run,
                     "runCommandBuffer: createFence failed", true },
        FailureRow { "QueueSubmit", Recorded, [](D& t) { failing(t.vkQueueSubmit); }, run,
                     "runCommandBuffer: queue submit failed", true },
        FailureRow { "WaitForFences", Recorded, [](D& t) { failingAfterWork(t.vkWaitForFences); }, run,
                     "runCommandBuffer: waitForFences failed", true },
        FailureRow { "ResetFences", Recorded, [](D& t) { failingAfterWork(t.vkResetFences); }, run,
                     "runCommandBuffer: resetFences failed", false },
        FailureRow { "MapMemory", Buffers, [](D& t) { failing(t.vkMapMemory); }, mapBinding0, "mapMemory: failed", true }),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

TEST(ComputeFailures, MissingFenceStatusFunction_RunFailsBeforeSubmitting)
{
    LavapipeDevice& d = SharedLavapipe::acquire();
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, Recorded));
    auto& table = d.impl.gpus[d.gpu].gpuInstance.deviceDispatcher;
    // Here the fence-status entry is missing and submit would fail. The seeded Timeout text can
    // survive only if the run stops before any call that records an error.
    table.vkGetFenceStatus = nullptr;
    failing(table.vkQueueSubmit);
    // Seeds getLastError with a known text, to detect whether anything was called afterwards.
    d.impl.resultSuccess(vk::Result::eTimeout, "before", -1);
    EXPECT_FALSE(d.impl.runCommandBuffer(d.gpu));
    EXPECT_EQ(d.impl.getLastError(), "Timeout: before") << "nothing was called";
}

TEST(ComputeFailures, LostDevice_PrintsItsLineAndFlagsTheGPU)
{
    LavapipeDevice d; // a lost device stays lost: not the shared one
    ASSERT_TRUE(d.ready);
    ASSERT_TRUE(build(d, Recorded));
    auto& slot = d.impl.gpus[d.gpu].gpuInstance.deviceDispatcher.vkQueueSubmit;
    // Submit reports VK_ERROR_DEVICE_LOST instead of the out-of-memory result used elsewhere.
    slot = &Stub<PFN_vkQueueSubmit>::lost;
    // Captures stderr for the rest of the test so the printed line can be compared.
    CaptureStdErr err;
    EXPECT_FALSE(d.backEnd->runComputeShader(d.gpu));
    EXPECT_EQ(err.text(), "ErrorDeviceLost: runCommandBuffer: queue submit failed\n");
    // The lost result sets this GPU's lost flag, which the back end then reports.
    EXPECT_TRUE(d.backEnd->getDeviceLost(d.gpu));
    EXPECT_FALSE(d.impl.createLogicalDevice(d.gpu, d.family)) << "a lost GPU is not handed out again";
}

} // namespace
} // namespace velmora::test
