/*
 * Tests the dynamically loaded Vulkan wrapper DynVulkan::Impl and the DynVulkan back end when the
 * loader is missing or lacks its entry point. A failed load records its path and reason, and the
 * next call tries again. After such a failure, queries and device set-up answer false. The file
 * also covers the VulkanPlatform helpers for paths, the CPU switch and the loader name, how result
 * codes become error text, and what the two debug callbacks print and return. Most tests set Impl
 * fields such as loaderPath directly and then call loadVulkanLibrary, so the field must be written
 * before the load reads it.
 */
#include "BackEndSupport.h"
#include "tests/gpu/CaptureStdErr.h"
#include "gpu/GPUCaps.h"
#include "gpu/platform/VulkanPlatform.h"

#include <vulkan/vulkan_to_string.hpp>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace velmora::test {
namespace {

using gpu::DynVulkan;
using gpu::platform::VulkanPlatform;

// Registered with googletest during static initialisation, so the environment's set-up runs before
// any test in this binary.
const auto* const environment = testing::AddGlobalTestEnvironment(new NoLoaderEnvironment);

TEST(VulkanLoader, MissingLoader_RecordsPathAndReasonAndRetriesNextTime)
{
    // Each test builds its own Impl, so loader state and last-error text never carry over from one
    // test to the next.
    DynVulkan::Impl impl;
    impl.loaderPath = missingLoader;
    EXPECT_FALSE(impl.loadVulkanLibrary("GPUCaps", 0, 0));
    const std::string error = impl.getLastError();
    const std::string head = std::string("Vulkan loader not loaded: ") + missingLoader + " (";
    // rfind with position 0 matches only at the start, so this checks that the error begins with
    // the head; the loader's reason follows and the text closes with ')'.
    EXPECT_EQ(error.rfind(head, 0), 0u) << error;
    EXPECT_GT(error.size(), head.size() + 1) << "the loader's reason is quoted";
    EXPECT_EQ(error.back(), ')');
    EXPECT_FALSE(impl.libraryLoaded);
    EXPECT_EQ(impl.appName, "GPUCaps") << "the name is kept also when loading fails";

    impl.loaderPath = "/nonexistent/other.so";
    // A new path and name make the load run again instead of keeping the first failure, and
    // appName is overwritten on every call.
    EXPECT_FALSE(impl.loadVulkanLibrary("TAVO", 8, 5));
    EXPECT_NE(impl.getLastError().find("/nonexistent/other.so"), std::string::npos) << "a failed load is retried";
    EXPECT_EQ(impl.appName, "TAVO");
}

TEST(VulkanLoader, LibraryWithoutEntryPoint_IsClosedAgain)
{
    DynVulkan::Impl impl;
    // libm opens but does not export vkGetInstanceProcAddr, so loading fails after the open and
    // both the library handle and the entry point return to null.
    impl.loaderPath = "libm.so.6";
    EXPECT_FALSE(impl.loadVulkanLibrary("GPUCaps", 0, 0));
    EXPECT_EQ(impl.getLastError(), "Vulkan loader doesn't export vkGetInstanceProcAddr");
    EXPECT_EQ(impl.vulkanLibrary, nullptr);
    EXPECT_EQ(impl.instanceProcAddr, nullptr);
}

TEST(VulkanLoader, WithoutLoader_QueriesAndDiscoveryAnswerFalse)
{
    DynVulkan::Impl impl;
    impl.loaderPath = missingLoader;
    impl.loadVulkanLibrary("GPUCaps", 0, 0);
    // Two rounds check that a failed query caches nothing that would change the second answer.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE(impl.supportsExtension("VK_KHR_portability_enumeration", ""));
        EXPECT_FALSE(impl.supportsLayer(gpu::newValidationLayerName));
        EXPECT_FALSE(impl.supportsDebugExtension());
    }
    EXPECT_EQ(impl.createVulkanInstance(-1), VK_NULL_HANDLE);
    EXPECT_FALSE(impl.collectGPUsInfo());
    EXPECT_FALSE(impl.createDeviceInstance(0));
    EXPECT_FALSE(impl.createLogicalDevice(0, 0));
    EXPECT_TRUE(impl.gpus.empty());
}

TEST(VulkanLoader, ExecutableFolder)
{
    // folderOf cuts at the last slash, so an executable at the root gives the empty string and a
    // bare name gives ".".
    EXPECT_EQ(VulkanPlatform::folderOf("/usr/bin/AVORunner"), "/usr/bin");
    EXPECT_EQ(VulkanPlatform::folderOf("/AVORunner"), "") << "an executable at the root gives an empty folder";
    EXPECT_EQ(VulkanPlatform::folderOf("AVORunner"), ".");
    // getExecutableDir resolves the running test binary, which must be an absolute path containing
    // "gpu".
    const std::string here = DynVulkan::Impl::getExecutableDir();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.front(), '/');
    EXPECT_NE(here.find("gpu"), std::string::npos) << here;
}

TEST(VulkanLoader, CpuDeviceSwitch_OnlyExactlyOne)
{
    struct Case
    {
        const char* value;
        bool on;
    };
    // Only the exact string "1" turns the switch on; unset, empty, words, and padded or longer
    // digit strings all leave it off.
    for (const Case& c : { Case { nullptr, false }, Case { "1", true }, Case { "0", false }, Case { "", false },
                           Case { "true", false }, Case { "yes", false }, Case { " 1", false }, Case { "11", false } })
        EXPECT_EQ(VulkanPlatform::parseCpuSwitch(c.value), c.on) << (c.value ? c.value : "(unset)");
}

TEST(VulkanLoader, LoaderNameIsTheSystemLibrary)
{
    EXPECT_STREQ(VulkanPlatform::loaderLibraryName(), "libvulkan.so.1");
    EXPECT_EQ(DynVulkan::Impl().loaderPath, "libvulkan.so.1");
}

TEST(VulkanResults, SuccessRecordsNothing_OtherResultsRecordTheirName)
{
    DynVulkan::Impl impl;
    // Success returns true and writes no error text.
    EXPECT_TRUE(impl.resultSuccess(vk::Result::eSuccess, "x", -1));
    EXPECT_EQ(impl.getLastError(), "");

    struct Case
    {
        vk::Result result;
        const char* text;
    };
    // Known results print their enum name before the step; -12345 is not an enum value and prints
    // as the hex of its 32-bit pattern, ffffcfc7.
    for (const Case& c : { Case { vk::Result::eIncomplete, "Incomplete: step" }, Case { vk::Result::eTimeout, "Timeout: step" },
                           Case { vk::Result::eErrorInitializationFailed, "ErrorInitializationFailed: step" },
                           Case { vk::Result(-12345), "invalid ( ffffcfc7 ): step" } })
    {
        EXPECT_FALSE(impl.resultSuccess(c.result, "step", -1));
        EXPECT_EQ(impl.getLastError(), c.text);
    }
    // A later success leaves the previous error text in place.
    EXPECT_TRUE(impl.resultSuccess(vk::Result::eSuccess, "y", -1));
    EXPECT_EQ(impl.getLastError(), "invalid ( ffffcfc7 ): step") << "never cleared";
}

TEST(VulkanResults, DeviceLost_PrintsItsLineAndFlagsOnlyAKnownGPU)
{
    DynVulkan::Impl impl;
    impl.gpus.resize(2);
    // Indices -1, 2 and 99 fall outside the two records, so only the stderr line appears and no
    // deviceLost flag is set.
    for (std::int64_t index : { std::int64_t(-1), std::int64_t(2), std::int64_t(99) })
    {
        CaptureStdErr err;
        EXPECT_FALSE(impl.resultSuccess(vk::Result::eErrorDeviceLost, "runCommandBuffer: queue submit failed", index));
        EXPECT_EQ(err.text(), "ErrorDeviceLost: runCommandBuffer: queue submit failed\n");
    }
    EXPECT_FALSE(impl.gpus[0].gpuInstance.deviceLost);
    EXPECT_FALSE(impl.gpus[1].gpuInstance.deviceLost);

    CaptureStdErr err;
    // A lost device with a valid index flags just that GPU's record.
    impl.resultSuccess(vk::Result::eErrorDeviceLost, "t", 1);
    EXPECT_TRUE(impl.gpus[1].gpuInstance.deviceLost);
    EXPECT_FALSE(impl.gpus[0].gpuInstance.deviceLost);

    CaptureStdErr quiet;
    // Other failures print nothing and set no flag, even with a valid index.
    impl.resultSuccess(vk::Result::eErrorOutOfDeviceMemory, "t", 0);
    EXPECT_EQ(quiet.text(), "") << "only a lost device is printed";
    EXPECT_FALSE(impl.gpus[0].gpuInstance.deviceLost);
}

TEST(VulkanDiagnostics, CallbacksReturnTrueOnlyForErrors)
{
    CaptureStdErr err;
    // The classic report callback prints the object type by name, the object, location and message
    // code in hex, and an empty string where layer or message is null.
    EXPECT_EQ(DynVulkan::Impl::debugCallbackClassic(VK_DEBUG_REPORT_ERROR_BIT_EXT,
                                                    VK_DEBUG_REPORT_OBJECT_TYPE_DEVICE_EXT, 0xabcu, 0x10, 0x1f,
                                                    "Layer", "broken", nullptr),
              VK_TRUE);
    EXPECT_EQ(DynVulkan::Impl::debugCallbackClassic(VK_DEBUG_REPORT_INFORMATION_BIT_EXT,
                                                    VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 0, nullptr, nullptr,
                                                    nullptr),
              VK_FALSE);
    VkDebugUtilsMessengerCallbackDataEXT data {};
    data.pMessage = "hello";
    // Both callbacks return VK_TRUE, which asks the layer to abort the call, only for error
    // severity; info severity returns VK_FALSE.
    EXPECT_EQ(DynVulkan::Impl::debugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, 0, &data, nullptr), VK_TRUE);
    EXPECT_EQ(DynVulkan::Impl::debugCallback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, 0, &data, nullptr), VK_FALSE);

    const std::string text = err.text();
    EXPECT_NE(text.find(" vkStdVal [Error]: Device obj:abc Layer - broken loc: 10 msgCode: 1f userData: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" vkStdVal [ Info]: Unknown obj:0  -  loc: 0 msgCode: 0 userData: "), std::string::npos) << text;
    EXPECT_NE(text.find(" vkVal [  Error][          ]: hello userData:"), std::string::npos) << text;
    EXPECT_NE(text.find(" vkVal [   Info][          ]: hello userData:"), std::string::npos) << text;
}

TEST(BackEndStatus, FreshBackEnd_ReportsCpuFallback)
{
    const DynVulkan backEnd;
    EXPECT_EQ(backEnd.getBackendStatus(), "CPU fallback: Vulkan not initialized");
    EXPECT_EQ(backEnd.state.load(), 0);
    EXPECT_TRUE(backEnd.computeInstances.empty());
}

TEST(BackEndStatus, WithoutLoader_NoComputeSupportAndProbeFails)
{
    // Both probe modes fail and leave the same status, which must say more than the bare fallback
    // prefix.
    const auto backEnd = installBackEndWithoutLoader();
    EXPECT_FALSE(backEnd->createComputeInstances(true));
    EXPECT_EQ(backEnd->status, "CPU fallback: GPUCaps reports no Vulkan compute support");
    EXPECT_FALSE(backEnd->createComputeInstances(false));
    EXPECT_EQ(backEnd->status, "CPU fallback: GPUCaps reports no Vulkan compute support");
    EXPECT_GT(backEnd->status.size(), std::string("CPU fallback: ").size());

    // A GPUCaps built now probes the same failing back end, so it reports only failedBit and no
    // GPUs.
    const gpu::GPUCaps caps;
    EXPECT_EQ(caps.flags, gpu::GPUCaps::failedBit);
    EXPECT_EQ(caps.gpuCount, 0u);
    EXPECT_TRUE(caps.gpuNames.empty());
    EXPECT_NE(backEnd->impl->getLastError().find("Vulkan loader not loaded: "), std::string::npos);
}

TEST(BackEndStatus, OutOfRangeIndices_AnswerNothing)
{
    // Index 5 is past every GPU record, so each call must answer false or do nothing.
    const auto backEnd = installBackEndWithoutLoader();
    EXPECT_FALSE(backEnd->getDeviceLost(5));
    backEnd->setInitVulkanMem(5, true);
    EXPECT_FALSE(backEnd->shaderReady(5));
    EXPECT_FALSE(backEnd->runComputeShader(5));
    EXPECT_FALSE(backEnd->impl->lockForCompute(5));
    backEnd->impl->unlockForCompute(5);
}

} // namespace
} // namespace velmora::test
