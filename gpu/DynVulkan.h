#pragma once

#include <memory>
#include <string>

namespace velmora::gpu {

// The process-wide compute back end. Until a Vulkan loader is opened it computes on the CPU,
// and its status text says so.
class DynVulkan
{
public:
    // The back end in the static slot _vk, created by the first call. Takes no lock: the first
    // call is made on the main thread during start-up, before any other thread uses it.
    static std::shared_ptr<DynVulkan> getSingletonPtr();

    // Chooses the GPUs to compute on (only the most capable one when mostCapableOnly is set) and
    // writes the status text. True when at least one GPU device is in use, false on CPU fallback.
    bool createComputeInstances(bool mostCapableOnly);

    // "GPU (...)" while GPU devices are in use, else "CPU fallback: " and the reason.
    std::string status = "CPU fallback: Vulkan not initialized";

    static std::shared_ptr<DynVulkan> _vk;
};

} // namespace velmora::gpu
