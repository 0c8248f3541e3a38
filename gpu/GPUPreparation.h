#pragma once

namespace velmora::gpu {

class DynVulkan;

// Builds the summation resources of the back end's devices at the start of a calculation.
class GPUPreparation
{
public:
    // The back end's ready state: calculations offer groups to the GPUs only while it holds it.
    static constexpr int ready = 2;

    // Every device of the back end that is neither lost nor ready gets its buffers, descriptor
    // set, pipeline and recorded dispatch; what fails is tried again by the next call. The back
    // end becomes ready once some GPU can run the shader - not before, so that a device whose
    // pipeline failed draws no group to the GPU route. Calls are serialised (process-wide):
    // building a device's objects releases a partial earlier set-up first, and two calculations
    // starting together would otherwise destroy what the other just made.
    static void prepare(DynVulkan& backEnd);
};

} // namespace velmora::gpu
