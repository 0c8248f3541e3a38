#include "BackEndSupport.h"

#include "gpu/GPUCaps.h"
#include "gpu/GPUPreparation.h"


namespace velmora::test {
namespace {

// Only a CPU implementation of Vulkan, and the switch that would admit it off: what a machine
// without a GPU shows every calculation's probe.
class ProbeWithoutGPU : public testing::Test
{
protected:
    void SetUp() override
    {
        FakeDevice cpu;
        cpu.name = "cpu";
        cpu.type = VK_PHYSICAL_DEVICE_TYPE_CPU;
        backEnd = installFakeBackEnd({ cpu });
    }
    void TearDown() override { installBackEndWithoutLoader(); }

    const ScopedCpuSwitch off{ nullptr };
    std::shared_ptr<gpu::DynVulkan> backEnd;
};

TEST_F(ProbeWithoutGPU, AnEmptyDeviceListIsRememberedAcrossProbes)
{
    EXPECT_EQ(gpu::GPUCaps().gpuCount, 0u);
    const int instances = FakeVulkan::instancesCreated;
    EXPECT_GT(instances, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gpu::GPUCaps().gpuCount, 0u);
    EXPECT_EQ(FakeVulkan::instancesCreated, instances) << "no instance per probe once none was found";
    EXPECT_EQ(FakeVulkan::instancesLive, 0);

    // A new loader enumerates again.
    backEnd->impl->useEntryPointForTesting(FakeVulkan::entryPoint());
    EXPECT_EQ(gpu::GPUCaps().gpuCount, 0u);
    EXPECT_EQ(FakeVulkan::instancesCreated, instances + 1);
}

TEST_F(ProbeWithoutGPU, NothingIsPreparedAndTheBackEndStaysNotReady)
{
    EXPECT_FALSE(backEnd->createComputeInstances(false));
    gpu::GPUPreparation::prepare(*backEnd);
    EXPECT_TRUE(backEnd->computeInstances.empty());
    EXPECT_EQ(backEnd->state.load(), 0);
    EXPECT_EQ(FakeVulkan::devicesCreated, 0);
}

} // namespace
} // namespace velmora::test
