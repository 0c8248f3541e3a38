/*
 * Checks how the Vulkan back end finds devices, rates them for compute, copies and moves its
 * per-GPU record and words its status, all against a fabricated implementation whose device list
 * and counters are static. Discovery and device tests reset the fake with their own devices and
 * build an Impl on its entry point, so the counts they read start from that reset. Rating tests
 * skip discovery and fill Impl::gpus by hand through record(). Status tests install a process-wide
 * back end and finish by installing the loaderless one again, so later tests reach no device.
 */
#include "BackEndSupport.h"
#include "gpu/GPUCaps.h"


namespace velmora::test {
namespace {

using gpu::DynVulkan;
using GPU = DynVulkan::Impl::GPU;

// One fabricated device; unless given families it has a single compute-only queue family, and its
// API version stays at the fake's default.
FakeDevice device(const char* name, VkPhysicalDeviceType type, std::uint32_t id,
                  std::vector<VkQueueFlags> families = { VK_QUEUE_COMPUTE_BIT })
{
    FakeDevice d;
    d.name = name;
    d.type = type;
    d.deviceID = id;
    d.families = std::move(families);
    return d;
}

// An Impl on the fabricated implementation.
std::unique_ptr<DynVulkan::Impl> fakeImpl(std::vector<FakeDevice> devices)
{
    // Resetting replaces the fake's devices before the Impl exists; the instance and device counts
    // a test reads are taken as starting from this reset.
    FakeVulkan::reset(std::move(devices));
    auto impl = std::make_unique<DynVulkan::Impl>();
    impl->useEntryPointForTesting(FakeVulkan::entryPoint());
    return impl;
}

// A GPU record made without discovery: every family gets one queue, and limits left at 0 add
// nothing, so the score comes from type and queue family alone.
GPU record(VkPhysicalDeviceType type, std::vector<VkQueueFlags> families, std::uint32_t shared = 0,
           std::uint32_t invocations = 0, float period = 0.0f)
{
    GPU gpu;
    gpu.properties.deviceType = type;
    gpu.properties.limits.maxComputeSharedMemorySize = shared;
    gpu.properties.limits.maxComputeWorkGroupInvocations = invocations;
    gpu.properties.limits.timestampPeriod = period;
    for (VkQueueFlags flags : families)
    {
        VkQueueFamilyProperties family {};
        family.queueFlags = flags;
        family.queueCount = 1;
        gpu.queueFamilies.push_back(family);
    }
    return gpu;
}

constexpr VkQueueFlags computeOnly = VK_QUEUE_COMPUTE_BIT;
constexpr VkQueueFlags mixed = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_GRAPHICS_BIT;

TEST(GPUDiscovery, RefusesOtherCpuAndX0Devices_AndKeepsOneRecordPerIdentifier)
{
    // With the switch cleared, CPU-type devices are refused.
    const ScopedCpuSwitch off(nullptr);
    FakeDevice old = device("old", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 5);
    old.apiVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
    FakeDevice two = device("two-zero", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 6);
    two.apiVersion = VK_MAKE_API_VERSION(0, 2, 0, 1);
    // Of these seven only two survive: the second device with identifier 1 is dropped, the CPU and
    // other types are refused, and so are API versions 1.0 and 2.0.1, leaving "first" and
    // "virtual" in enumeration order.
    auto impl = fakeImpl({ device("first", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1),
                           device("same id", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1),
                           device("cpu", VK_PHYSICAL_DEVICE_TYPE_CPU, 2), device("other", VK_PHYSICAL_DEVICE_TYPE_OTHER, 3),
                           old, two, device("virtual", VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, 7) });
    ASSERT_TRUE(impl->collectGPUsInfo());
    ASSERT_EQ(impl->gpus.size(), 2u);
    EXPECT_EQ(impl->getGPUName(0), "first");
    EXPECT_EQ(impl->getGPUName(1), "virtual");
    // An index past the records gives an empty name.
    EXPECT_EQ(impl->getGPUName(2), "");
    EXPECT_EQ(FakeVulkan::instancesLive, 0) << "the discovery instance is destroyed";
    EXPECT_EQ(impl->gpus[0].vulkanInstance.instance, VK_NULL_HANDLE) << "handles are found again per GPU";

    // Discovery runs once.
    FakeVulkan::devices.push_back(device("late", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 9));
    // The device added after discovery is not seen: the second call succeeds without making an
    // instance and the records stay at 2.
    const int instances = FakeVulkan::instancesCreated;
    EXPECT_TRUE(impl->collectGPUsInfo());
    EXPECT_EQ(impl->gpus.size(), 2u);
    EXPECT_EQ(FakeVulkan::instancesCreated, instances);
}

TEST(GPUDiscovery, CpuDevicesWithTheSwitch_ScoreNothingForTheirType)
{
    std::unique_ptr<DynVulkan::Impl> on;
    std::unique_ptr<DynVulkan::Impl> off;
    {
        // The switch is read when the Impl is made, so each Impl keeps the value it saw after this
        // scope restores the old one.
        const ScopedCpuSwitch set("1");
        on = fakeImpl({ device("cpu", VK_PHYSICAL_DEVICE_TYPE_CPU, 2, { mixed }),
                        device("integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 3, { mixed }) });
    }
    {
        const ScopedCpuSwitch set("yes");
        off = fakeImpl({ device("cpu", VK_PHYSICAL_DEVICE_TYPE_CPU, 2, { mixed }) });
    }

    EXPECT_FALSE(off->collectGPUsInfo()) << "anything but 1 leaves the switch off";
    // The second fakeImpl reset the fake to a single CPU device, so the two devices are put back
    // before the first Impl's discovery.
    FakeVulkan::devices = { device("cpu", VK_PHYSICAL_DEVICE_TYPE_CPU, 2, { mixed }),
                            device("integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 3, { mixed }) };
    ASSERT_TRUE(on->collectGPUsInfo());
    ASSERT_EQ(on->gpus.size(), 2u);
    // Same limits: 181 + 16 for both, plus 500 for the integrated GPU's type.
    EXPECT_EQ(on->rateGPUForCompute(on->gpus[0], 0), 197u);
    // The CPU type adds 0 and the integrated type 500, so 697 - 197 = 500 is the type's share
    // alone.
    EXPECT_EQ(on->rateGPUForCompute(on->gpus[1], 0), 697u);
    std::size_t gpu = 9;
    std::size_t family = 9;
    ASSERT_TRUE(on->queryForMostCapableCompute(gpu, family));
    EXPECT_EQ(gpu, 1u) << "a real GPU outranks a CPU device";
}

TEST(GPURating, FixedScoresOfTypeQueueAndLimits)
{
    DynVulkan::Impl impl;
    const GPU discrete = record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, { computeOnly, mixed });
    const GPU integrated = record(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, { computeOnly, mixed });
    const GPU virtualGpu = record(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, { computeOnly, mixed });
    // With no limits, a discrete GPU's compute-only family 0 scores 2000 and its mixed family 1000
    // less; integrated and virtual each drop a further 500, so a virtual GPU's mixed family scores
    // 0.
    EXPECT_EQ(impl.rateGPUForCompute(discrete, 0), 2000u);
    EXPECT_EQ(impl.rateGPUForCompute(discrete, 0) - impl.rateGPUForCompute(discrete, 1), 1000u);
    EXPECT_EQ(impl.rateGPUForCompute(discrete, 1) - impl.rateGPUForCompute(integrated, 1), 500u);
    EXPECT_EQ(impl.rateGPUForCompute(integrated, 1) - impl.rateGPUForCompute(virtualGpu, 1), 500u);
    EXPECT_EQ(impl.rateGPUForCompute(discrete, 2), 0u) << "a family outside the list";

    // sqrt(49152) = 221.7 -> 221; sqrt(1024) / (1 + 1) = 16; sqrt(256) / (0.5 + 1) = 10.67 -> 10.
    EXPECT_EQ(impl.rateGPUForCompute(record(VK_PHYSICAL_DEVICE_TYPE_CPU, { mixed }, 49152, 1024, 1.0f), 0), 237u);
    EXPECT_EQ(impl.rateGPUForCompute(record(VK_PHYSICAL_DEVICE_TYPE_CPU, { mixed }, 0, 256, 0.5f), 0), 10u);
    // A period of -1 makes the divisor 0, and with no shared memory the whole score is 0.
    EXPECT_EQ(impl.rateGPUForCompute(record(VK_PHYSICAL_DEVICE_TYPE_CPU, { mixed }, 0, 256, -1.0f), 0), 0u)
        << "a zero divisor adds nothing";
}

TEST(GPURating, ChoiceSkipsFamiliesWithoutComputeAndBreaksTiesLow)
{
    DynVulkan::Impl impl;
    // GPU 0 has no compute family and drops out; GPU 1 (discrete, mixed, 1000) beats GPU 2
    // (integrated, mixed, 500).
    impl.gpus.push_back(record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, { VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_TRANSFER_BIT }));
    impl.gpus.push_back(record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, { mixed }));
    impl.gpus.push_back(record(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, { mixed }));
    std::size_t gpu = 9;
    std::size_t family = 9;
    ASSERT_TRUE(impl.queryForMostCapableCompute(gpu, family));
    EXPECT_EQ(gpu, 1u);
    EXPECT_EQ(family, 0u);

    family = 7;
    EXPECT_FALSE(impl.queryForComputeQ(0, family)) << "no compute family";
    EXPECT_EQ(family, 7u) << "output untouched";
    // Index 3 lies past the three records.
    EXPECT_FALSE(impl.queryForComputeQ(3, family));
    ASSERT_TRUE(impl.queryForComputeQ(2, family));
    EXPECT_EQ(family, 0u);

    // A fourth GPU with the same 1000 loses, so only a strictly higher score replaces the choice.
    impl.gpus.push_back(record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, { mixed }));
    ASSERT_TRUE(impl.queryForMostCapableCompute(gpu, family));
    EXPECT_EQ(gpu, 1u) << "an equal score later does not win";

    DynVulkan::Impl zero;
    zero.gpus.push_back(record(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, { mixed }));
    // A virtual GPU's mixed family scores 0, and the choice needs more than 0.
    EXPECT_FALSE(zero.queryForMostCapableCompute(gpu, family)) << "a score of 0 never wins";
}

TEST(GPURecord, CopyKeepsFactsAndGetsItsOwnLock_MoveEmptiesTheSource)
{
    GPU a = record(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, { mixed });
    a.vulkanInstance.deviceExtensions.push_back("x");
    a.gpuInstance.deviceLost = true;
    a.gpuInstance.bufferInfos[3].size = 144;
    // a's lock is held during the copy; the copy's lock must still be free.
    a.lock.lock();
    GPU b(a);
    EXPECT_TRUE(b == a);
    EXPECT_TRUE(b.lock.try_lock()) << "the copy's lock is its own";
    b.lock.unlock();
    a.lock.unlock();
    EXPECT_TRUE(b.gpuInstance.deviceLost);

    // Moving empties the source's vectors while the new record equals the earlier copy.
    GPU c(std::move(a));
    EXPECT_TRUE(c == b);
    EXPECT_TRUE(a.queueFamilies.empty());
    EXPECT_TRUE(a.gpuInstance.bufferInfos.empty());
    EXPECT_TRUE(a.vulkanInstance.deviceExtensions.empty());

    // deviceID takes part in equality; copy assignment and then self-assignment leave the records
    // equal.
    c.properties.deviceID = 42;
    EXPECT_FALSE(c == b);
    b = c;
    EXPECT_TRUE(c == b);
    b = b;
    EXPECT_TRUE(c == b);

    // A default record has its Vulkan structure types preset and workgroup counts whose product is
    // 1.
    const GPU fresh;
    EXPECT_EQ(fresh.features.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    EXPECT_EQ(fresh.vulkanInstance.messengerCreateInfo.sType, VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    EXPECT_EQ(fresh.vulkanInstance.validationFeatures.sType, VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT);
    EXPECT_EQ(fresh.gpuInstance.workgroupCounts[0] * fresh.gpuInstance.workgroupCounts[1]
                  * fresh.gpuInstance.workgroupCounts[2],
              1u);
}

TEST(GPUDevices, InstanceAndDeviceCreationAreIdempotent_TeardownResets)
{
    auto impl = fakeImpl({ device("a", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) });
    ASSERT_TRUE(impl->collectGPUsInfo());
    // Discovery found one GPU, so index 1 fails.
    EXPECT_FALSE(impl->createDeviceInstance(1));
    ASSERT_TRUE(impl->createDeviceInstance(0));
    const VkInstance first = impl->gpus[0].vulkanInstance.instance;
    ASSERT_NE(first, VK_NULL_HANDLE);
    ASSERT_NE(impl->gpus[0].vulkanInstance.physicalDevice, VK_NULL_HANDLE);
    // A second call keeps the first instance, and only one instance is live.
    EXPECT_TRUE(impl->createDeviceInstance(0));
    EXPECT_EQ(impl->gpus[0].vulkanInstance.instance, first);
    EXPECT_EQ(FakeVulkan::instancesLive, 1);

    EXPECT_FALSE(impl->createLogicalDevice(1, 0));
    ASSERT_TRUE(impl->createLogicalDevice(0, 0));
    // The repeated call returns true without making a second device.
    EXPECT_TRUE(impl->createLogicalDevice(0, 0));
    EXPECT_EQ(FakeVulkan::devicesCreated, 1);
    EXPECT_NE(impl->gpus[0].gpuInstance.queue, VK_NULL_HANDLE);
    EXPECT_TRUE(impl->validGPU(0));

    // Repeated or out-of-range teardown does nothing.
    impl->destroyGPU(0);
    impl->destroyGPU(0);
    impl->destroyGPU(3);
    impl->destroyInstance(3);
    // The first destroyGPU(0) already released the only device.
    EXPECT_EQ(FakeVulkan::devicesLive, 0);
    impl->destroyInstance(0);
    impl->destroyInstance(0);
    EXPECT_EQ(FakeVulkan::instancesLive, 0);
    EXPECT_EQ(impl->gpus[0].vulkanInstance.instance, VK_NULL_HANDLE);

    ASSERT_TRUE(impl->createDeviceInstance(0));
    // Counted since the reset: discovery's instance, the first one and this new one make 3.
    EXPECT_EQ(FakeVulkan::instancesCreated, 3) << "discovery, the first and a new instance";

    // clear drops the records and the loaded library and leaves no instance alive; a second clear
    // on that empty state has nothing to do.
    impl->clear();
    EXPECT_TRUE(impl->gpus.empty());
    EXPECT_FALSE(impl->libraryLoaded);
    EXPECT_EQ(FakeVulkan::instancesLive, 0);
    impl->clear();
}

TEST(GPUDevices, WithoutPortabilityEnumeration_InstancesHaveNoFlagsAndNoExtensions)
{
    auto impl = fakeImpl({ device("a", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) });
    // The name set here reaches the instance's application info.
    impl->appName = "GPUCaps";
    ASSERT_TRUE(impl->collectGPUsInfo());
    // An extension added to the record's own list is still not enabled on the instance.
    impl->gpus[0].vulkanInstance.instanceExtensions.push_back("VK_KHR_surface");
    ASSERT_TRUE(impl->createDeviceInstance(0));
    EXPECT_EQ(FakeVulkan::lastInstanceFlags, 0u);
    EXPECT_EQ(FakeVulkan::lastInstanceExtensions, 0u) << "the GPU's own list is not enabled either";
    EXPECT_EQ(FakeVulkan::lastApplicationName, "GPUCaps");
}

TEST(GPUDevices, LostGPU_GetsNoNewDevice)
{
    auto impl = fakeImpl({ device("a", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1),
                           device("b", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 2) });
    ASSERT_TRUE(impl->collectGPUsInfo());
    ASSERT_TRUE(impl->createDeviceInstance(0));
    ASSERT_TRUE(impl->createLogicalDevice(0, 0));
    // Marked lost after its device exists, the GPU keeps that device, yet the next call refuses
    // it.
    impl->onLostDevice(0);
    EXPECT_FALSE(impl->createLogicalDevice(0, 0)) << "a lost GPU keeps its device but is not handed out";

    ASSERT_TRUE(impl->createDeviceInstance(1));
    // Marked lost before any device exists, GPU 1 gets none, so devicesCreated stays at 1.
    impl->onLostDevice(1);
    EXPECT_FALSE(impl->createLogicalDevice(1, 0));
    EXPECT_EQ(FakeVulkan::devicesCreated, 1);

    // Destroying its device and instance resets the record, after which it may get a device again.
    impl->destroyGPU(1);
    impl->destroyInstance(1);
    ASSERT_TRUE(impl->createDeviceInstance(1));
    EXPECT_TRUE(impl->createLogicalDevice(1, 0)) << "a reset record may get a device again";
}

TEST(GPUDevices, FailedDeviceCreation_RecordsItsText)
{
    auto impl = fakeImpl({ device("a", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) });
    // Only the fake's device creation fails; discovery and instance creation still succeed.
    FakeVulkan::createDeviceResult = VK_ERROR_INITIALIZATION_FAILED;
    ASSERT_TRUE(impl->collectGPUsInfo());
    ASSERT_TRUE(impl->createDeviceInstance(0));
    EXPECT_FALSE(impl->createLogicalDevice(0, 0));
    // The text joins the result's name, the function and the message with ": ", and the device
    // handle stays null.
    EXPECT_EQ(impl->getLastError(), "ErrorInitializationFailed: createLogicalDevice: Unable to create device");
    EXPECT_EQ(impl->gpus[0].gpuInstance.device, VK_NULL_HANDLE);
}

// ---- the back end's status ----

TEST(BackEndStatus, MostCapableFirst_ThenEveryGPU_InIndexOrder)
{
    // Bravo is index 1, discrete with a compute-only family, so it outranks Alpha, integrated with
    // a mixed family.
    FakeDevice b = device("Bravo", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 2, { computeOnly });
    b.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 250);
    FakeDevice a = device("Alpha", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 1, { mixed });
    auto backEnd = installFakeBackEnd({ a, b });

    // true makes an instance for the most capable GPU only; the status names it with its version
    // as major.minor.patch.
    ASSERT_TRUE(backEnd->createComputeInstances(true));
    EXPECT_EQ(backEnd->status, "GPU (Bravo, Vulkan 1.3.250)");
    ASSERT_EQ(backEnd->computeInstances.size(), 1u);
    EXPECT_EQ(backEnd->computeInstances.begin()->gpuIx, 1u);

    // false covers every GPU, listed in index order and joined by "; ", and Bravo's device from
    // the first call is reused.
    ASSERT_TRUE(backEnd->createComputeInstances(false));
    EXPECT_EQ(backEnd->status, "GPU (Alpha, Vulkan 1.2.3; Bravo, Vulkan 1.3.250)");
    EXPECT_EQ(backEnd->computeInstances.size(), 2u);
    EXPECT_EQ(FakeVulkan::devicesCreated, 2) << "the first device is kept, not made again";

    // GPUCaps reads the installed back end: its flags join Alpha's compute and graphics with
    // Bravo's compute, and the names follow index order.
    const gpu::GPUCaps caps;
    EXPECT_EQ(caps.flags, gpu::GPUCaps::computeBit | gpu::GPUCaps::graphicsBit);
    EXPECT_EQ(caps.gpuNames, (std::vector<std::string> { "Alpha", "Bravo" }));

    // Both holders must go before the devices and instances are torn down; the loaderless back end
    // is then put back.
    DynVulkan::_vk.reset();
    backEnd.reset();
    EXPECT_EQ(FakeVulkan::devicesLive, 0) << "the last holder's release tears every device down";
    EXPECT_EQ(FakeVulkan::instancesLive, 0);
    installBackEndWithoutLoader();
}

TEST(BackEndStatus, ComputeSetKeepsOneEntryPerGPU)
{
    std::set<DynVulkan::computeIx> set;
    // Entries compare by GPU index alone, so the second entry for GPU 0 is not inserted and the
    // first keeps queue 2.
    set.insert({ 0, 2 });
    set.insert({ 0, 5 });
    set.insert({ 1, 0 });
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.begin()->queueIx, 2u);
}

TEST(BackEndStatus, VersionFieldsUseSevenTenAndTwelveBits)
{
    FakeDevice d = device("Wide", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1);
    // Major sits at bit 22 in 7 bits, minor at bit 12 in 10 and patch in the low 12, each at its
    // largest value: 127, 1023 and 4095.
    d.apiVersion = (0x7Fu << 22) | (0x3FFu << 12) | 0xFFFu;
    const auto backEnd = installFakeBackEnd({ d });
    ASSERT_TRUE(backEnd->createComputeInstances(true));
    EXPECT_EQ(backEnd->status, "GPU (Wide, Vulkan 127.1023.4095)");
    installBackEndWithoutLoader();
}

TEST(BackEndStatus, FailedDeviceCreation_QuotesTheLastError)
{
    const auto backEnd = installFakeBackEnd({ device("a", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1) });
    FakeVulkan::createDeviceResult = VK_ERROR_INITIALIZATION_FAILED;
    EXPECT_FALSE(backEnd->createComputeInstances(true));
    // On failure the status is "CPU fallback: " followed by the Impl's last error.
    EXPECT_EQ(backEnd->status, "CPU fallback: ErrorInitializationFailed: createLogicalDevice: Unable to create device");
    installBackEndWithoutLoader();
}

TEST(BackEndStatus, GraphicsOnlyGPUs_CountNoComputeGPU)
{
    // A graphics-only family counts as no compute GPU, so no name is listed and compute instances
    // fail with GPUCaps' own message.
    const auto backEnd =
        installFakeBackEnd({ device("g", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 1, { VK_QUEUE_GRAPHICS_BIT }) });
    const gpu::GPUCaps caps;
    EXPECT_EQ(caps.flags, gpu::GPUCaps::graphicsBit);
    EXPECT_EQ(caps.gpuCount, 0u);
    EXPECT_TRUE(caps.gpuNames.empty());
    EXPECT_FALSE(backEnd->createComputeInstances(true));
    EXPECT_EQ(backEnd->status, "CPU fallback: GPUCaps reports no Vulkan compute support");
    installBackEndWithoutLoader();
}

TEST(BackEndStatus, NoDevicesFound_ProbeFails)
{
    // With no devices the probe reports failedBit alone.
    installFakeBackEnd({});
    const gpu::GPUCaps caps;
    EXPECT_EQ(caps.flags, gpu::GPUCaps::failedBit);
    installBackEndWithoutLoader();
}

} // namespace
} // namespace velmora::test
