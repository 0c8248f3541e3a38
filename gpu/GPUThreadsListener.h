#pragma once

#include "core/concurrency/JobListener.h"

#include <atomic>
#include <cstdint>

namespace velmora::gpu {

class GPUScheduler;

// The listener of one GPU job: when the pool destroys the finished job, its entry leaves the
// scheduler's registry.
class GPUThreadsListener : public concurrency::JobListener
{
public:
    explicit GPUThreadsListener(GPUScheduler* scheduler) : scheduler(scheduler) {}

    void onJobDestroy(std::uint64_t jobId) override;
    // A job dropped by the scheduler itself must not erase an entry of the same id.
    void detach() { scheduler = nullptr; }

private:
    std::atomic<GPUScheduler*> scheduler;
};

} // namespace velmora::gpu
