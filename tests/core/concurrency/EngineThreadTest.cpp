/*
 * Tests of EngineThread: how it sizes its CPU pool, the order in which it runs jobs, how it
 * accepts, refuses, removes and cancels them, how it waits on destruction, and how it hands GPU
 * jobs to a scheduler. Jobs built by recordedJob write every listener callback to a Journal, so
 * each test asserts on the event sequence for a tag. Blocker and Gate keep the single worker busy,
 * so later jobs stay queued while the test acts on them. FakeGPUScheduler journals its listener
 * creation, each registration and its own destruction.
 */
#include "core/concurrency/EngineThread.h"
#include "core/concurrency/ThreadPool.h"

#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::concurrency;
using namespace velmora::concurrency::test;

namespace {

using Events = std::vector<std::string>;

// Holds its job's worker: running opens once the body starts, and the body returns only after
// release is opened. The body captures this, so the Blocker must outlive the job.
struct Blocker
{
    Gate running;
    Gate release;

    std::unique_ptr<JobWrapper> job()
    {
        return JobWrapper::wrap(
            [this] {
                running.open();
                release.wait();
            },
            "blocker");
    }
};

// A GPU scheduler after the pattern the GPU subsystem follows: a stopping flag, a map of the
// registered wrappers under a lock, a listener that erases the job when its job object goes,
// and workers of its own.
class FakeGPUScheduler : public IGPUJobScheduler
{
public:
    // Erases the job from the scheduler's map under the scheduler's mutex when the job object is
    // destroyed. It holds a raw pointer, so the scheduler must outlive every listener it creates.
    class EraseListener : public JobListener
    {
    public:
        explicit EraseListener(FakeGPUScheduler* scheduler) : scheduler(scheduler) {}
        void onJobDestroy(std::uint64_t id) override
        {
            std::lock_guard<std::mutex> guard(scheduler->mutex);
            scheduler->jobs.erase(id);
        }

    private:
        FakeGPUScheduler* scheduler;
    };

    explicit FakeGPUScheduler(std::shared_ptr<Journal> journal) : journal(std::move(journal)) {}

    ~FakeGPUScheduler() override
    {
        stopping = true;
        // The GPU job test expects this to be the journal's last event.
        journal->add("destroyed:scheduler");
    }

    bool isStopping() const override { return stopping; }
    // No GPUs and no CPU assist: the engine thread never asks for them.
    std::uint64_t gpuComputeCount() const override { return 0; }
    bool maybeSetCPUAssistStart() override { return false; }
    bool setCPUAssistEnd() override { return false; }

    std::unique_ptr<JobListener> createJobListener() override
    {
        journal->add("listener:scheduler");
        return std::make_unique<EraseListener>(this);
    }

    void registerJob(std::unique_ptr<JobWrapper> job) override
    {
        // Journals whether the listener already reports Queued when the job arrives, then runs the
        // job on the scheduler's own one-worker pool.
        journal->add(std::string("register:") + (job->getListener()->getState() == JobState::Queued ? "queued" : "not-queued"));
        workers.addJob(std::move(job));
    }

    // Public so a test can put the scheduler into the stopping state before handing it to the
    // engine.
    std::atomic<bool> stopping { false };

private:
    std::shared_ptr<Journal> journal;
    std::mutex mutex;
    std::map<JobId, int> jobs;
    // Declared last, so it is destroyed first; its worker is finished while the mutex and map,
    // which EraseListener uses, still exist.
    ThreadPool workers { 1 };
};

} // namespace

TEST(EngineThread, CpuPoolSize_FollowsProcessorCounts)
{
    struct Case
    {
        int physical;
        int logical;
        int expected;
    };
    // Each case reads physical, logical, expected size. One core is left free when logical equals
    // physical or exceeds it by one (8, 8 gives 7; 8, 9 gives 7). All physical cores are used
    // otherwise (8, 10 gives 8; 8, 16 gives 8). The size never drops below 1 (0, 0 gives 1).
    for (const Case& c : { Case { 8, 16, 8 }, Case { 8, 8, 7 }, Case { 8, 9, 7 }, Case { 8, 10, 8 },
                           Case { 1, 1, 1 }, Case { 2, 2, 1 }, Case { 1, 4, 1 }, Case { 0, 0, 1 } })
        EXPECT_EQ(EngineThread::cpuPoolSize(c.physical, c.logical), c.expected)
            << c.physical << " physical, " << c.logical << " logical";
}

TEST(EngineThread, DefaultConstruction_SizesThePoolFromThisMachineAndRunsJobs)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine;
    // With no scheduler passed in, getGPUScheduler is null.
    EXPECT_EQ(engine.getGPUScheduler(), nullptr);
    engine.addJob(recordedJob(journal, "A"), true);
    EXPECT_TRUE(journal->waitFor("finished:A"));
}

TEST(EngineThread, OneBatchOnABusyWorker_RunsNewestFirstAndAheadOfOlderJobs)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    Blocker blocker;
    // A nonzero id means the job was accepted; the blocker then occupies the one worker, so every
    // later job stays queued.
    ASSERT_NE(engine.addJob(blocker.job(), true), 0u);
    ASSERT_TRUE(blocker.running.wait());

    // Each job is moved to the front as it is handed to the pool, so the last one added ends up
    // first: after old1, old2, A, B, C the queue reads C, B, A, old2, old1.
    const Events tags { "old1", "old2", "A", "B", "C" };
    for (const auto& tag : tags)
        ASSERT_NE(engine.addJob(recordedJob(journal, tag), true), 0u);
    // Queued is reported as the loop hands a job to the pool, just before the job is moved to the
    // front. The loop hands jobs one after the other, so once a later marker is queued, every
    // job before it has been moved.
    ASSERT_NE(engine.addJob(recordedJob(journal, "marker"), true), 0u);
    ASSERT_TRUE(journal->waitFor("queued:marker"));
    blocker.release.open();
    engine.waitForJobs(10000);

    Events order;
    for (const auto& event : journal->get())
        if (event.rfind("body:", 0) == 0 && event != "body:marker")
            order.push_back(event.substr(5));
    EXPECT_EQ(order, Events({ "C", "B", "A", "old2", "old1" }));
}

TEST(EngineThread, AddJob_StartsTheThreadAndReturnsTheJobsId)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(2);
    auto job = recordedJob(journal, "A");
    const JobId id = job->getId();

    // The returned id is the one the wrapper had before it was moved into the engine.
    EXPECT_EQ(engine.addJob(std::move(job), true), id);
    ASSERT_TRUE(journal->waitFor("destroyed:A"));
    // A job that runs to its end reports these six events in this order; a wrong-id event would
    // mean a callback carried some other id.
    EXPECT_EQ(journal->of("A"), Events({ "queued", "started", "body", "completion", "finished", "destroyed" }));
    EXPECT_FALSE(journal->contains("wrong-id:A"));
}

TEST(EngineThread, AddJob_RefusesNullAndWhilePaused)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    // A null job is refused, which is reported as id 0.
    EXPECT_EQ(engine.addJob(nullptr, true), 0u);

    engine.pause();
    // While paused, the job is refused and destroyed at once without being queued, and nothing is
    // left pending.
    EXPECT_EQ(engine.addJob(recordedJob(journal, "P"), true), 0u);
    EXPECT_EQ(journal->of("P"), Events({ "destroyed" })) << "a refused job must be destroyed unrun";
    EXPECT_FALSE(engine.hasJobs());

    // start makes the engine accept jobs again after pause.
    engine.start();
    EXPECT_NE(engine.addJob(recordedJob(journal, "S"), true), 0u);
    ASSERT_TRUE(journal->waitFor("finished:S"));
}

TEST(EngineThread, JobAcceptedBeforeAPause_RunsAfterStart)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    ASSERT_NE(engine.addJob(recordedJob(journal, "A"), true), 0u);
    // A job accepted before pause is not dropped by it and runs once start is called.
    engine.pause();
    engine.start();
    EXPECT_TRUE(journal->waitFor("finished:A"));
}

TEST(EngineThread, RemoveJob_QueuedJobIsDestroyedUnstarted_RunningJobIsCancelled)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    Gate running;

    auto runner = recordedJob(journal, "R");
    auto flag = runner->getCancelFlag();
    // Replaces the recorded body: this one opens running, then polls the cancel flag and journals
    // saw-flag if the flag is set within patience. The flag is fetched first because runner is
    // moved into the engine.
    runner->assignJob([&running, flag, journal] {
        running.open();
        if (eventually([&] { return flag->load(); }))
            journal->add("saw-flag:R");
    });
    const JobId runningId = engine.addJob(std::move(runner), true);
    ASSERT_TRUE(running.wait());

    // The single worker is busy with R, so Q stays queued.
    const JobId queuedId = engine.addJob(recordedJob(journal, "Q"), true);
    ASSERT_TRUE(journal->waitFor("queued:Q"));

    // Removing a queued job destroys it before removeJob returns, and it never reports started.
    engine.removeJob(queuedId);
    EXPECT_EQ(journal->of("Q"), Events({ "queued", "destroyed" }));

    // Removing a running job sets its cancel flag; the body sees the flag and returns, and the job
    // gets cancel instead of completion and finished.
    engine.removeJob(runningId);
    ASSERT_TRUE(journal->waitFor("destroyed:R"));
    EXPECT_EQ(journal->of("R"), Events({ "queued", "started", "saw-flag", "cancel", "destroyed" }));
    engine.waitForJobs(10000);
    EXPECT_FALSE(engine.hasJobs());
}

TEST(EngineThread, RemoveJob_IdOfAFinishedJobLeavesLaterJobsAlone)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    // Id of a job that has already run and been destroyed; it must not be reused for the later
    // jobs.
    const JobId finished = engine.addJob(recordedJob(journal, "old"), true);
    ASSERT_TRUE(journal->waitFor("destroyed:old"));

    Blocker blocker;
    engine.addJob(blocker.job(), true);
    ASSERT_TRUE(blocker.running.wait());
    std::set<JobId> later;
    for (const char* tag : { "L1", "L2", "L3" })
        later.insert(engine.addJob(recordedJob(journal, tag), true));
    EXPECT_EQ(later.count(finished), 0u);

    // A stale id must match nothing, so all three later jobs still finish.
    engine.removeJob(finished);
    blocker.release.open();
    engine.waitForJobs(10000);
    for (const char* tag : { "L1", "L2", "L3" })
        EXPECT_TRUE(journal->contains(std::string("finished:") + tag)) << tag << " was removed by a stale id";
}

TEST(EngineThread, CancelAllJobs_DropsQueuedJobsAndSignalsTheRunningOne)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    Gate running;
    auto runner = recordedJob(journal, "R");
    auto flag = runner->getCancelFlag();
    runner->assignJob([&running, flag] {
        running.open();
        // The body returns once the flag is set, or when patience runs out.
        eventually([&] { return flag->load(); });
    });
    engine.addJob(std::move(runner), true);
    ASSERT_TRUE(running.wait());
    engine.addJob(recordedJob(journal, "Q1"), true);
    engine.addJob(recordedJob(journal, "Q2"), true);
    ASSERT_TRUE(journal->waitFor("queued:Q1"));
    ASSERT_TRUE(journal->waitFor("queued:Q2"));

    // Queued jobs are destroyed without starting; the running job gets cancel and returns when it
    // sees its flag.
    engine.cancelAllJobs();
    engine.waitForJobs(10000);
    // The worker destroys the running job after the pool has let it go.
    ASSERT_TRUE(journal->waitFor("destroyed:R"));

    EXPECT_EQ(journal->of("Q1"), Events({ "queued", "destroyed" }));
    EXPECT_EQ(journal->of("Q2"), Events({ "queued", "destroyed" }));
    EXPECT_EQ(journal->of("R"), Events({ "queued", "started", "cancel", "destroyed" }));
    EXPECT_FALSE(engine.hasJobs());
}

TEST(EngineThread, HasJobs_TrueWhileAJobRunsAndFalseOnceThePoolIsEmpty)
{
    EngineThread engine(1);
    EXPECT_FALSE(engine.hasJobs());
    Blocker blocker;
    engine.addJob(blocker.job(), true);
    ASSERT_TRUE(blocker.running.wait());
    // A running job counts, not only queued ones.
    EXPECT_TRUE(engine.hasJobs());
    blocker.release.open();
    engine.waitForJobs(10000);
    EXPECT_FALSE(engine.hasJobs());
}

TEST(EngineThread, HundredThousandJobs_NeverShareAnId)
{
    EngineThread engine(2);
    std::set<JobId> ids;
    std::atomic<int> ran { 0 };
    constexpr int batches = 100;
    constexpr int perBatch = 1000;
    // Waiting after each batch of 1000 keeps the queue short while 100000 ids are drawn.
    for (int b = 0; b < batches; ++b)
    {
        for (int i = 0; i < perBatch; ++i)
            ids.insert(engine.addJob(JobWrapper::wrap([&ran] { ++ran; }, "count"), true));
        engine.waitForJobs(10000);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(batches * perBatch));
    EXPECT_EQ(ids.count(0), 0u);
    EXPECT_EQ(ran.load(), batches * perBatch);
}

TEST(EngineThread, Destruction_WaitsForTheRunningJob)
{
    auto journal = std::make_shared<Journal>();
    Blocker blocker;
    std::thread releaser;
    {
        EngineThread engine(1);
        // The engine goes out of scope while R is held; its destructor must wait until the
        // releaser opens the gate 50 ms later and R finishes.
        engine.addJob(recordedJob(journal, "R", [&] {
            blocker.running.open();
            blocker.release.wait();
        }), true);
        ASSERT_TRUE(blocker.running.wait());
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            blocker.release.open();
        });
    }
    releaser.join();
    // All six events mean R ran to its end instead of being cut off.
    EXPECT_EQ(journal->of("R"), Events({ "queued", "started", "body", "completion", "finished", "destroyed" }));
}

TEST(EngineThread, GPUJobWithoutScheduler_RunsOnTheCpuPoolEvenWhilePaused)
{
    auto journal = std::make_shared<Journal>();
    EngineThread engine(1);
    // Even while paused, a GPU job runs on the CPU pool when there is no scheduler; the call with
    // null only has to return.
    engine.pause();
    engine.addGPUJob(recordedJob(journal, "G"));
    EXPECT_TRUE(journal->waitFor("finished:G"));
    engine.addGPUJob(nullptr);
}

TEST(EngineThread, GPUJob_GetsTheSchedulersListenerIsMarkedQueuedAndRegistered)
{
    auto journal = std::make_shared<Journal>();
    {
        // The engine takes ownership of the scheduler and destroys it along with itself at the end
        // of this block.
        EngineThread engine(1, std::make_unique<FakeGPUScheduler>(journal));
        ASSERT_NE(engine.getGPUScheduler(), nullptr);
        engine.addGPUJob(JobWrapper::wrap([journal] { journal->add("ran:G"); }, "G"));
        EXPECT_TRUE(journal->waitFor("ran:G"));
    }
    const Events events = journal->get();
    ASSERT_GE(events.size(), 3u);
    // The engine asks for the scheduler's listener before registering, the listener already reads
    // Queued at registration, and the scheduler is destroyed last.
    EXPECT_EQ(events[0], "listener:scheduler");
    EXPECT_EQ(events[1], "register:queued");
    EXPECT_EQ(events.back(), "destroyed:scheduler");
}

TEST(EngineThread, GPUJobOfferedToAStoppingScheduler_IsDestroyedUnrun)
{
    auto journal = std::make_shared<Journal>();
    auto scheduler = std::make_unique<FakeGPUScheduler>(journal);
    scheduler->stopping = true;
    EngineThread engine(1, std::move(scheduler));

    // The job is destroyed at once without running, and the engine never asks for a listener.
    engine.addGPUJob(recordedJob(journal, "G"));

    EXPECT_EQ(journal->of("G"), Events({ "destroyed" }));
    EXPECT_FALSE(journal->contains("listener:scheduler"));
}
