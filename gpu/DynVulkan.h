#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <set>
#include <string>

namespace velmora::gpu {

// The process-wide compute back end: which GPUs have a logical device, a readiness state that
// the calculation pipeline sets, and a one-line status text saying whether summation runs on
// GPUs or on the CPU, and why. Vulkan is reached only through the loader opened at run time
// (DynVulkan::Impl).
class DynVulkan
{
public:
    class Impl;

    // A GPU in use and the queue family of its device queue. Ordered by GPU only, so the set
    // holds at most one entry per GPU.
    struct computeIx
    {
        std::size_t gpuIx = 0;
        std::size_t queueIx = 0;
        bool operator<(const computeIx& other) const { return gpuIx < other.gpuIx; }
    };

    DynVulkan();
    ~DynVulkan();
    DynVulkan(const DynVulkan&) = delete;
    DynVulkan& operator=(const DynVulkan&) = delete;

    // The back end in the static slot _vk, created by the first call. Takes no lock: the first
    // call is made on the main thread during start-up, before any other thread uses it.
    static std::shared_ptr<DynVulkan> getSingletonPtr();

    // Creates logical devices (only for the most capable GPU and queue family when
    // mostCapableOnly is set, else for every GPU with a compute family) and rewrites status.
    // True when at least one device is in use. Devices of earlier calls stay and are listed.
    bool createComputeInstances(bool mostCapableOnly);

    const std::string& getBackendStatus() const { return status; }

    // Compute resources of one GPU (buffers, set, pipeline, recorded dispatch) are complete.
    bool shaderReady(std::size_t gpu) const;
    // Submits the GPU's recorded dispatch and waits for it.
    bool runComputeShader(std::size_t gpu);
    void setInitVulkanMem(std::size_t gpu, bool value);
    bool getDeviceLost(std::size_t gpu) const;

    std::unique_ptr<Impl> impl;
    // 0 after construction; the calculation pipeline sets 2 while it builds summation
    // resources and uses GPUs only while it is 2. Read and written by several threads.
    std::atomic<int> state { 0 };
    std::set<computeIx> computeInstances;
    // "GPU (...)" while GPU devices are in use, else "CPU fallback: " and the reason.
    std::string status;

    static std::shared_ptr<DynVulkan> _vk;
};

} // namespace velmora::gpu
