#pragma once

#include "FakeVulkan.h"
#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace velmora::test {

constexpr const char* missingLoader = "/nonexistent/velmora/libvulkan.so.1";

// A fresh process-wide back end whose loader is a file that does not exist.
inline std::shared_ptr<gpu::DynVulkan> installBackEndWithoutLoader()
{
    gpu::DynVulkan::_vk = std::make_shared<gpu::DynVulkan>();
    gpu::DynVulkan::_vk->impl->loaderPath = missingLoader;
    return gpu::DynVulkan::_vk;
}

// A fresh process-wide back end on the fabricated implementation with these devices.
inline std::shared_ptr<gpu::DynVulkan> installFakeBackEnd(std::vector<FakeDevice> devices)
{
    FakeVulkan::reset(std::move(devices));
    gpu::DynVulkan::_vk = std::make_shared<gpu::DynVulkan>();
    gpu::DynVulkan::_vk->impl->useEntryPointForTesting(FakeVulkan::entryPoint());
    return gpu::DynVulkan::_vk;
}

// The CPU-device switch as a test needs it: set to value, or cleared with nullptr, for its
// scope; the test's own value comes back afterwards. A back end reads the switch when it is made.
class ScopedCpuSwitch
{
public:
    explicit ScopedCpuSwitch(const char* value)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedCpuSwitch() { previous ? ::setenv(name, previous->c_str(), 1) : ::unsetenv(name); }
    ScopedCpuSwitch(const ScopedCpuSwitch&) = delete;
    ScopedCpuSwitch& operator=(const ScopedCpuSwitch&) = delete;

private:
    static constexpr const char* name = "VELMORA_ALLOW_CPU_VULKAN";
    std::optional<std::string> previous;
};

// Every test of this binary starts without a usable loader: nothing here reaches the system's
// Vulkan implementation.
class NoLoaderEnvironment : public testing::Environment
{
public:
    void SetUp() override { installBackEndWithoutLoader(); }
    void TearDown() override { gpu::DynVulkan::_vk.reset(); }
};

} // namespace velmora::test
