/*
 * Probes the process-wide back end once per construction, loading the library and collecting GPU
 * records, then sets the flag bits and copies the GPU names.
 */
#include "gpu/GPUCaps.h"

#include "core/platform/MachineInfo.h"
#include "gpu/DynVulkan.h"
#include "gpu/DynVulkanImpl.h"

namespace velmora::gpu {

GPUCaps::GPUCaps()
{
    const std::shared_ptr<DynVulkan> backEnd = DynVulkan::getSingletonPtr();
    if (!backEnd || !backEnd->impl)
    {
        flags |= failedBit;
        return;
    }
    DynVulkan::Impl& impl = *backEnd->impl;
    if (!impl.loadVulkanLibrary("GPUCaps", 0, 0) || !impl.collectGPUsInfo())
    {
        flags |= failedBit;
        return;
    }

    const DynVulkan::Impl::ComputeGraphics found = impl.queryForComputeGraphics();
    if (found.compute)
    {
        flags |= computeBit;
        gpuCount = impl.gpuCount();
    }
    if (found.graphics)
        flags |= graphicsBit;
    // Names are copied only when compute was found, since gpuCount stays 0 otherwise.
    for (std::size_t i = 0; i < gpuCount; ++i)
        gpuNames.push_back(impl.getGPUName(i));
}

GPUCaps::~GPUCaps() = default;

void GPUCaps::provideLogGPUNames()
{
    // Each call of the provider builds a fresh GPUCaps, so the machine is probed again.
    platform::MachineInfo::setGPUNamesProvider([] { return GPUCaps().gpuNames; });
}

} // namespace velmora::gpu
