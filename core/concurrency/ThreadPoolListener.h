#pragma once

#include "core/concurrency/JobListener.h"

namespace velmora::concurrency {

class ThreadPool;

// The listener a ThreadPool gives to every job that comes without one: when the job object is
// destroyed, the pool forgets the job's wrapper.
class ThreadPoolListener : public JobListener
{
public:
    // pool is not owned; it outlives every job it holds.
    explicit ThreadPoolListener(ThreadPool* pool) : pool(pool) {}

    void onJobDestroy(std::uint64_t jobId) override;

    ThreadPool* getPool() const { return pool; }

private:
    ThreadPool* const pool;
};

} // namespace velmora::concurrency
