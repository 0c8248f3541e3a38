#include "core/concurrency/PoolWorkers.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::concurrency {

namespace {

constexpr auto leavePoll = std::chrono::milliseconds(1);
// What the pool's own destructor allows the running jobs to stop.
constexpr int jobStopMs = 5000;

// The workers that took a leaving job.
struct Leaving
{
    std::mutex mutex;
    std::vector<juce::Thread*> threads;
};

} // namespace

void endIdleWorkers(juce::ThreadPool& pool)
{
    // As the pool's destructor would first: queued jobs go, running ones are asked to stop and
    // waited for; the workers are then idle, however long the machine keeps them from leaving.
    pool.removeAllJobs(true, jobStopMs);
    if (pool.getNumJobs() != 0)
        return;
    auto leaving = std::make_shared<Leaving>();
    const int workers = pool.getNumThreads();
    // A worker leaves its loop once the job it runs has told its thread to: so each worker takes
    // one such job at most, and all of them are taken, one by each worker.
    for (int i = 0; i < workers; ++i)
        pool.addJob([leaving] {
            juce::Thread* const self = juce::Thread::getCurrentThread();
            if (self == nullptr)
                return;
            {
                std::lock_guard<std::mutex> guard(leaving->mutex);
                leaving->threads.push_back(self);
            }
            self->signalThreadShouldExit();
        });
    while (pool.getNumJobs() != 0)
        std::this_thread::sleep_for(leavePoll);
    // The pool owns the threads until its destruction, so the pointers stay valid here.
    for (juce::Thread* thread : leaving->threads)
        while (thread->isThreadRunning())
            std::this_thread::sleep_for(leavePoll);
}

} // namespace velmora::concurrency
