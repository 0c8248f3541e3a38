/*
 * Tests GPUScheduler and its GPUThreads: CPU-assist timing under a hand-moved clock, a pool size
 * of one thread per compute GPU plus one, a job registry that empties after each run, and
 * shutdown. Jobs are wrapped by gpuJob with a listener from the scheduler that will run them, and
 * tests poll with waitFor because the jobs run on pool threads. Shutdown tests block the
 * destructor with a running job to check what happens to jobs offered late and to jobs that
 * outlast the configured wait. A last test hammers a loaderless back end with retried loads and
 * queries from several threads.
 */
#include "BackEndSupport.h"
#include "core/concurrency/EngineThread.h"
#include "gpu/GPUCaps.h"
#include "gpu/GPUScheduler.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using concurrency::JobWrapper;
using gpu::GPUScheduler;

// A clock the test moves by hand.
struct TestClock
{
    // Starts at 1000 ms, so a GPUThreads built before the clock moves records both assist
    // timestamps as 1000.
    std::atomic<std::uint64_t> ms { 1000 };
    GPUScheduler::Clock function()
    {
        // Captures this, so the TestClock must outlive every GPUThreads holding the function.
        return [this] { return ms.load(); };
    }
};

// Polls every 1 ms until the condition holds; returns false once the limit passes, so a stuck test
// fails instead of hanging.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Completion is attached only when given; every job carries a listener from the scheduler it will
// be registered with.
std::unique_ptr<JobWrapper> gpuJob(GPUScheduler& scheduler, std::function<void()> body,
                                   std::function<void()> completion = {})
{
    auto job = JobWrapper::wrap(std::move(body), "gpuSumFn");
    if (completion)
        job->assignCompletion(std::move(completion));
    job->assignJobListener(scheduler.createJobListener());
    return job;
}

TEST(CpuAssist, WorkedSequence)
{
    TestClock clock;
    GPUScheduler::GPUThreads threads(clock.function());
    clock.ms = 1005;
    // Assist 1005–1010 lasts 5 ms, so the next start needs 1010 + 2×5 = 1020. Assist 1020–1120
    // lasts 100 ms, so the next start needs 1120 + 200 = 1320.
    EXPECT_TRUE(threads.maybeSetCPUAssistStart());
    EXPECT_FALSE(threads.maybeSetCPUAssistStart()) << "already assisting";
    clock.ms = 1010;
    EXPECT_TRUE(threads.setCPUAssistEnd());
    EXPECT_FALSE(threads.maybeSetCPUAssistStart()) << "an assist of 5 ms waits 10 ms after its end";
    clock.ms = 1019;
    EXPECT_FALSE(threads.maybeSetCPUAssistStart());
    clock.ms = 1020;
    EXPECT_TRUE(threads.maybeSetCPUAssistStart()) << "equal to the threshold allows a start";
    EXPECT_EQ(threads.cpuAssistStartMs, 1020u);
    clock.ms = 1120;
    EXPECT_TRUE(threads.setCPUAssistEnd());
    EXPECT_EQ(threads.cpuAssistEndMs, 1120u);
    clock.ms = 1319;
    EXPECT_FALSE(threads.maybeSetCPUAssistStart());
    clock.ms = 1320;
    EXPECT_TRUE(threads.maybeSetCPUAssistStart());
}

TEST(CpuAssist, EndWithoutAssistChangesNothing)
{
    TestClock clock;
    GPUScheduler::GPUThreads threads(clock.function());
    clock.ms = 2000;
    // Ending with no assist running returns false and keeps both timestamps at their construction
    // value.
    EXPECT_FALSE(threads.setCPUAssistEnd());
    EXPECT_EQ(threads.cpuAssistStartMs, 1000u);
    EXPECT_EQ(threads.cpuAssistEndMs, 1000u);
    EXPECT_TRUE(threads.maybeSetCPUAssistStart()) << "a new object allows a start at once";
    EXPECT_TRUE(threads.setCPUAssistEnd());
    EXPECT_FALSE(threads.setCPUAssistEnd());
    EXPECT_FALSE(threads.cpuAssisting.load());
}

TEST(GPUScheduler, WithoutComputeGPU_OneThread)
{
    installBackEndWithoutLoader();
    EXPECT_EQ(GPUScheduler::getGPUComputeCount(), 0u);
    const GPUScheduler scheduler;
    // Even without a compute GPU the pool has one thread, since its size is compute GPUs plus one.
    EXPECT_EQ(scheduler.getThreads().getNumThreads(), 1);
    EXPECT_EQ(scheduler.getThreads().gpuComputeCount, 0u);
}

TEST(GPUScheduler, OneThreadPerComputeGPUPlusOne)
{
    FakeDevice a;
    a.name = "a";
    a.deviceID = 1;
    FakeDevice b = a;
    b.name = "b";
    b.deviceID = 2;
    // Two compute-capable fake devices with distinct IDs make three threads; the scheduler is
    // scoped so that it is destroyed before the back end is swapped.
    installFakeBackEnd({ a, b });
    {
        const GPUScheduler scheduler;
        EXPECT_EQ(scheduler.getThreads().getNumThreads(), 3);
        EXPECT_EQ(scheduler.getThreads().gpuComputeCount, 2u);
    }
    // Puts the loaderless back end back so later tests do not see the fake GPUs.
    installBackEndWithoutLoader();
}

TEST(GPUScheduler, EmptyRegistry_DestroyedWithoutWaiting)
{
    const auto start = std::chrono::steady_clock::now();
    {
        // With nothing registered, destruction must not sit out a wait; 2 s is the allowed bound.
        GPUScheduler scheduler;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(GPUScheduler, RegistryEmptiesAfterEachRun)
{
    GPUScheduler scheduler;
    std::atomic<int> runs { 0 };
    std::atomic<int> completions { 0 };
    for (int round = 0; round < 3; ++round)
    {
        scheduler.registerJob(gpuJob(scheduler, [&runs] { ++runs; }, [&completions] { ++completions; }));
        // Each round waits for its run and for the registry to be empty again before registering
        // the next job.
        EXPECT_TRUE(waitFor([&] { return runs.load() == round + 1 && scheduler.registeredJobs() == 0; }))
            << "round " << round << ": " << scheduler.registeredJobs() << " still registered";
    }
    EXPECT_TRUE(waitFor([&] { return completions.load() == 3; }));
}

TEST(GPUScheduler, EngineThreadHandsItsGPUJobsOver)
{
    auto owned = std::make_unique<GPUScheduler>();
    GPUScheduler* scheduler = owned.get();
    // EngineThread takes ownership; the raw pointer stays valid while engine lives, which covers
    // the wait below.
    concurrency::EngineThread engine(1, std::move(owned));
    std::atomic<bool> ran { false };
    engine.addGPUJob(JobWrapper::wrap([&ran] { ran = true; }, "gpuSumFn"));
    EXPECT_TRUE(waitFor([&] { return ran.load() && scheduler->registeredJobs() == 0; }));
}

TEST(GPUScheduler, JobOfferedWhileStopping_NeverRuns)
{
    auto scheduler = std::make_unique<GPUScheduler>();
    std::atomic<bool> release { false };
    std::atomic<bool> blockerRuns { false };
    // The blocker keeps running, which holds the scheduler's destructor in the stopping state.
    scheduler->registerJob(gpuJob(*scheduler, [&] {
        blockerRuns = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }));
    ASSERT_TRUE(waitFor([&] { return blockerRuns.load(); }));

    GPUScheduler* raw = scheduler.get();
    // Destruction runs on another thread because it blocks until the blocker is released.
    std::thread teardown([&scheduler] { scheduler.reset(); });
    ASSERT_TRUE(waitFor([raw] { return raw->isStopping(); }));

    std::atomic<bool> lateRan { false };
    std::atomic<bool> lateCompleted { false };
    // Registered after stopping began: the count stays at 1, the blocker alone, and the late job
    // neither runs nor completes.
    raw->registerJob(gpuJob(*raw, [&] { lateRan = true; }, [&] { lateCompleted = true; }));
    EXPECT_EQ(raw->registeredJobs(), 1u) << "the registry does not grow while stopping";

    release = true;
    teardown.join();
    EXPECT_FALSE(lateRan.load());
    EXPECT_FALSE(lateCompleted.load());
}

TEST(GPUScheduler, JobOutlivingAShortenedWait_EndsWithoutUseAfterFree)
{
    std::atomic<bool> started { false };
    std::atomic<bool> finished { false };
    const auto start = std::chrono::steady_clock::now();
    {
        // The 50 ms argument shortens the destructor's wait, yet the 300 ms job still finishes
        // inside the scope, and the elapsed time shows destruction lasted at least that long.
        GPUScheduler scheduler(50ms);
        scheduler.registerJob(gpuJob(scheduler, [&] {
            started = true;
            std::this_thread::sleep_for(300ms);
            finished = true;
        }));
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
    }
    // The pool was stopped before the registry went, so the job ended while it still existed.
    EXPECT_TRUE(finished.load());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

} // namespace
} // namespace velmora::test

namespace velmora::test {
namespace {

// Capability probes on calculation threads retry a failed load while other threads query the
// same back end; the retries and the queries are serialised.
TEST(VulkanLoaderConcurrency, RetriedLoadsAndQueriesOnManyThreads)
{
    // Even-numbered threads run GPUCaps probes that retry the failed load; odd-numbered threads
    // query, read the error and unload, all against one shared back end.
    const auto backEnd = installBackEndWithoutLoader();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&backEnd, t] {
            for (int i = 0; i < 50; ++i)
            {
                if (t % 2 == 0)
                    EXPECT_EQ(gpu::GPUCaps().flags, gpu::GPUCaps::failedBit);
                else
                {
                    EXPECT_FALSE(backEnd->impl->supportsExtension("VK_KHR_portability_enumeration", ""));
                    backEnd->impl->getLastError();
                    backEnd->impl->unloadVulkanLibrary();
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    // When every thread is done, the last error is still the loader failure.
    EXPECT_EQ(backEnd->impl->getLastError().rfind("Vulkan loader not loaded: ", 0), 0u);
    // state is atomic, so the test writes and reads it directly.
    backEnd->state = 2;
    EXPECT_EQ(backEnd->state.load(), 2);
}

} // namespace
} // namespace velmora::test
