/*
 * Checks that GPUPreparation::prepare, with the shared device as the back end's only compute
 * instance, builds the compute resources once. It must also skip a lost device, retry a pipeline
 * that failed, and do nothing when there are no instances. The fixture sets the instance list and
 * state before each test. Afterwards it clears them and the lost flag, then calls resetCompute, so
 * the next test starts from the same point.
 */
#include "LavapipeSupport.h"

#include "gpu/GPUCaps.h"
#include "gpu/GPUPreparation.h"
#include "gpu/SumShaderBindings.h"

namespace velmora::test {
namespace {

using gpu::GPUPreparation;

// Same signature as vkCreateComputePipelines; it refuses without creating anything.
VkResult VKAPI_PTR refusePipelines(VkDevice, VkPipelineCache, std::uint32_t, const VkComputePipelineCreateInfo*,
                                   const VkAllocationCallbacks*, VkPipeline*)
{
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// The shared device listed as the back end's one compute instance, state 0; left as found.
class Preparation : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d.ready) << d.impl.getLastError();
        d.backEnd->computeInstances = { gpu::DynVulkan::computeIx{ d.gpu, d.family } };
        d.backEnd->state = 0;
    }
    void TearDown() override
    {
        d.impl.gpus[d.gpu].gpuInstance.deviceLost = false;
        d.backEnd->computeInstances.clear();
        d.backEnd->state = 0;
        // Called last, after the lost flag and the back-end state have been restored.
        d.resetCompute();
    }

    // The handles a preparation makes.
    std::vector<std::uint64_t> handles() const
    {
        const auto& dev = d.impl.gpus[d.gpu].gpuInstance;
        // Raw handle values, so the results of two preparations can be compared for equality.
        std::vector<std::uint64_t> out{ reinterpret_cast<std::uint64_t>(dev.pipeline),
                                        reinterpret_cast<std::uint64_t>(dev.descriptorSet),
                                        reinterpret_cast<std::uint64_t>(dev.descriptorSetLayout),
                                        reinterpret_cast<std::uint64_t>(dev.commandBuffer) };
        for (const auto& [binding, info] : dev.bufferInfos)
            out.push_back(reinterpret_cast<std::uint64_t>(info.buffer));
        return out;
    }

    LavapipeDevice& d = SharedLavapipe::acquire();
};

TEST_F(Preparation, MakesTheDeviceReady_ASecondPreparationCreatesNothing)
{
    GPUPreparation::prepare(*d.backEnd);
    ASSERT_TRUE(d.backEnd->shaderReady(d.gpu));
    EXPECT_EQ(d.backEnd->state.load(), GPUPreparation::ready);
    // One buffer for each of the four summation bindings: table, props, input and output.
    EXPECT_EQ(d.impl.gpus[d.gpu].gpuInstance.bufferInfos.size(), 4u);
    const auto made = handles();

    GPUPreparation::prepare(*d.backEnd);
    // Equal handles show that the second call reused everything it found.
    EXPECT_EQ(handles(), made);
    EXPECT_EQ(d.backEnd->state.load(), GPUPreparation::ready);
}

TEST_F(Preparation, ALostDeviceIsNotPrepared)
{
    d.impl.gpus[d.gpu].gpuInstance.deviceLost = true;
    GPUPreparation::prepare(*d.backEnd);
    // Two calls: a lost device stays unprepared on every attempt, and the state stays 0.
    GPUPreparation::prepare(*d.backEnd);
    EXPECT_FALSE(d.backEnd->shaderReady(d.gpu));
    EXPECT_TRUE(d.impl.gpus[d.gpu].gpuInstance.bufferInfos.empty());
    EXPECT_EQ(d.backEnd->state.load(), 0);
}

// A device that has its descriptor set but no pipeline leaves the back end not ready, so no
// group is offered to the GPU route; the next preparation tries the pipeline again.
TEST_F(Preparation, AFailedPipelineLeavesTheBackEndNotReady_AndIsRetried)
{
    auto& table = d.impl.gpus[d.gpu].gpuInstance.deviceDispatcher;
    // Kept so the real entry can be restored for the retry.
    const auto real = table.vkCreateComputePipelines;
    table.vkCreateComputePipelines = &refusePipelines;
    GPUPreparation::prepare(*d.backEnd);
    EXPECT_TRUE(d.impl.bufferAndDescriptorSet(d.gpu));
    EXPECT_FALSE(d.backEnd->shaderReady(d.gpu));
    EXPECT_EQ(d.backEnd->state.load(), 0);

    table.vkCreateComputePipelines = real;
    GPUPreparation::prepare(*d.backEnd);
    EXPECT_TRUE(d.backEnd->shaderReady(d.gpu));
    EXPECT_EQ(d.backEnd->state.load(), GPUPreparation::ready);
}

TEST_F(Preparation, NoBackEndDevicesPreparesNothing)
{
    d.backEnd->computeInstances.clear();
    GPUPreparation::prepare(*d.backEnd);
    EXPECT_TRUE(d.impl.gpus[d.gpu].gpuInstance.bufferInfos.empty());
    EXPECT_EQ(d.backEnd->state.load(), 0);
}

} // namespace
} // namespace velmora::test
