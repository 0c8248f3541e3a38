/*
 * Serialises every preparation of the back end through one process-wide mutex and builds summation
 * resources for each compute device that is not lost.
 */
#include "gpu/GPUPreparation.h"

#include "gpu/DynVulkan.h"
#include "gpu/SumShaderWrap.h"

#include <mutex>

namespace velmora::gpu {

namespace {

std::mutex& preparationMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void GPUPreparation::prepare(DynVulkan& backEnd)
{
    if (!backEnd.impl)
        return;
    std::lock_guard<std::mutex> guard(preparationMutex());
    for (const DynVulkan::computeIx& device : backEnd.computeInstances)
    {
        if (backEnd.getDeviceLost(device.gpuIx))
            continue;
        // Checked under the lock: another calculation may have finished this GPU meanwhile.
        if (!backEnd.shaderReady(device.gpuIx))
            SumShaderWrap::setUpResources(backEnd, device);
        // Checked again after set-up. ready is stored but never cleared here, so a GPU that fails
        // leaves the state as it was.
        if (backEnd.shaderReady(device.gpuIx))
            backEnd.state.store(ready);
    }
}

} // namespace velmora::gpu
