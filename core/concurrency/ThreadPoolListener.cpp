/*
 * Forwards the id of a destroyed job to the pool that gave it this listener, so the pool drops
 * that job's wrapper.
 */
#include "core/concurrency/ThreadPoolListener.h"

#include "core/concurrency/ThreadPool.h"

namespace velmora::concurrency {

void ThreadPoolListener::onJobDestroy(std::uint64_t jobId)
{
    if (pool != nullptr)
        pool->forgetJob(jobId);
}

} // namespace velmora::concurrency
