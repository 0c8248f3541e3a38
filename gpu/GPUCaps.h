#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::gpu {

// What the machine's GPUs offer, probed through the process-wide back end when constructed
// (the first probe opens the Vulkan loader for the whole process).
class GPUCaps
{
public:
    static constexpr std::uint8_t failedBit = 1;   // no back end, no loader or no GPU found
    static constexpr std::uint8_t computeBit = 2;  // some queue family offers compute
    static constexpr std::uint8_t graphicsBit = 4; // some queue family offers graphics

    GPUCaps();
    virtual ~GPUCaps();

    // GPU records when some family offers compute, else 0.
    std::size_t gpuCount = 0;
    // Names of GPUs 0 ... gpuCount - 1.
    std::vector<std::string> gpuNames;
    std::uint8_t flags = 0;

    // The names of the compute GPUs, for the log's machine-information block.
    static void provideLogGPUNames();
};

} // namespace velmora::gpu
