/*
 * Drops a destroyed job's registry entry, unless the listener was detached.
 */
#include "gpu/GPUThreadsListener.h"

#include "gpu/GPUScheduler.h"

namespace velmora::gpu {

void GPUThreadsListener::onJobDestroy(std::uint64_t jobId)
{
    if (GPUScheduler* owner = scheduler.load())
        owner->forgetJob(jobId);
}

} // namespace velmora::gpu
