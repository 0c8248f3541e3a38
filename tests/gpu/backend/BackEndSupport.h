#pragma once

#include "FakeVulkan.h"
#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"

#include <gtest/gtest.h>

#include <memory>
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

// Every test of this binary starts without a usable loader: nothing here reaches the system's
// Vulkan implementation.
class NoLoaderEnvironment : public testing::Environment
{
public:
    void SetUp() override { installBackEndWithoutLoader(); }
    void TearDown() override { gpu::DynVulkan::_vk.reset(); }
};

} // namespace velmora::test
