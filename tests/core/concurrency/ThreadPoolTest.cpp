#include "core/concurrency/ThreadPool.h"

#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::concurrency;
using namespace velmora::concurrency::test;

namespace {

using Events = std::vector<std::string>;

// A job that tells when it runs and then holds its worker until released (or cancelled, when
// it watches its cancel flag).
struct BlockingBody
{
    Gate running;
    Gate release;

    std::function<void()> body()
    {
        return [this] {
            running.open();
            release.wait();
        };
    }
};

} // namespace

TEST(ThreadPool, FinishedJob_ReportsEveryStateInOrderAndLeavesThePool)
{
    auto journal = std::make_shared<Journal>();
    ThreadPool pool(2);

    auto job = recordedJob(journal, "A");
    const JobId expected = job->getId();
    EXPECT_EQ(pool.addJob(std::move(job)), expected);
    ASSERT_TRUE(journal->waitFor("destroyed:A"));

    EXPECT_EQ(journal->of("A"), Events({ "queued", "started", "body", "completion", "finished", "destroyed" }));
    EXPECT_FALSE(journal->contains("wrong-id:A"));
    EXPECT_TRUE(eventually([&] { return pool.getNumTrackedJobs() == 0; }));
    EXPECT_EQ(pool.getNumJobs(), 0);
}

TEST(ThreadPool, AddJob_NullJob_ReturnsZero)
{
    ThreadPool pool(1);
    EXPECT_EQ(pool.addJob(nullptr), 0u);
    EXPECT_EQ(pool.getNumTrackedJobs(), 0u);
}

TEST(ThreadPool, RunningJobRemoved_SeesCancelFlag_GetsCancelAndNoCompletion)
{
    auto journal = std::make_shared<Journal>();
    Gate running; // outlives the pool and its worker
    ThreadPool pool(1);

    auto job = std::make_unique<JobWrapper>("A");
    auto flag = job->getCancelFlag();
    auto* listener = new RecordingJobListener(journal, "A");
    listener->expectId(job->getId());
    job->assignJobListener(std::unique_ptr<JobListener>(listener));
    job->assignJob([&running, flag, journal] {
        running.open();
        if (eventually([&] { return flag->load(); }))
            journal->add("saw-flag:A");
    });
    job->assignCompletion([journal] { journal->add("completion:A"); });

    const JobId id = pool.addJob(std::move(job));
    ASSERT_TRUE(running.wait());
    pool.removeJob(id);
    ASSERT_TRUE(journal->waitFor("destroyed:A"));

    EXPECT_EQ(journal->of("A"), Events({ "queued", "started", "saw-flag", "cancel", "destroyed" }));
}

TEST(ThreadPool, QueuedJobRemoved_IsDestroyedWithoutStarting)
{
    auto journal = std::make_shared<Journal>();
    BlockingBody blocker; // outlives the pool, whose worker may still be leaving its wait
    ThreadPool pool(1);
    pool.addJob(JobWrapper::wrap(blocker.body(), "blocker"));
    ASSERT_TRUE(blocker.running.wait());

    const JobId id = pool.addJob(recordedJob(journal, "Q"));
    EXPECT_EQ(pool.getNumTrackedJobs(), 2u);
    pool.removeJob(id);

    EXPECT_EQ(journal->of("Q"), Events({ "queued", "destroyed" }));
    EXPECT_EQ(pool.getNumTrackedJobs(), 1u) << "the removed job's wrapper stayed in the pool";
    blocker.release.open();
}

TEST(ThreadPool, RemoveJob_UnknownId_ChangesNothing)
{
    auto journal = std::make_shared<Journal>();
    BlockingBody blocker; // outlives the pool, whose worker may still be leaving its wait
    ThreadPool pool(1);
    pool.addJob(JobWrapper::wrap(blocker.body(), "blocker"));
    ASSERT_TRUE(blocker.running.wait());
    pool.addJob(recordedJob(journal, "Q"));

    pool.removeJob(0);
    pool.removeJob(~0ull);
    EXPECT_EQ(pool.getNumJobs(), 2);

    blocker.release.open();
    ASSERT_TRUE(journal->waitFor("destroyed:Q"));
    EXPECT_TRUE(journal->contains("finished:Q"));
}

TEST(ThreadPool, ThrowingBody_EndsTheJobWithoutCompletionAndThePoolGoesOn)
{
    auto journal = std::make_shared<Journal>();
    ThreadPool pool(1);

    pool.addJob(recordedJob(journal, "T", [] { throw std::runtime_error("body failed"); }));
    auto empty = std::make_unique<JobWrapper>("E"); // no body: std::bad_function_call
    empty->assignJobListener(std::make_unique<RecordingJobListener>(journal, "E"));
    pool.addJob(std::move(empty));
    pool.addJob(recordedJob(journal, "N"));

    ASSERT_TRUE(journal->waitFor("destroyed:N"));
    ASSERT_TRUE(journal->waitFor("destroyed:T"));
    ASSERT_TRUE(journal->waitFor("destroyed:E"));
    EXPECT_EQ(journal->of("T"), Events({ "queued", "started", "body", "destroyed" }));
    EXPECT_EQ(journal->of("E"), Events({ "queued", "started", "destroyed" }));
    EXPECT_EQ(journal->of("N"), Events({ "queued", "started", "body", "completion", "finished", "destroyed" }));
    EXPECT_TRUE(eventually([&] { return pool.getNumTrackedJobs() == 0; }));
}

TEST(ThreadPool, MoveJobToFront_PutsAQueuedJobAheadOfTheOthers)
{
    auto journal = std::make_shared<Journal>();
    BlockingBody blocker; // outlives the pool, whose worker may still be leaving its wait
    ThreadPool pool(1);
    pool.addJob(JobWrapper::wrap(blocker.body(), "blocker"));
    ASSERT_TRUE(blocker.running.wait());

    for (const char* tag : { "1", "2", "3" })
        pool.addJob(JobWrapper::wrap([journal, tag] { journal->add(std::string("ran:") + tag); }, tag));
    const JobId last = pool.addJob(JobWrapper::wrap([journal] { journal->add("ran:4"); }, "4"));
    pool.moveJobToFront(last);

    blocker.release.open();
    pool.waitForAll(-1);
    EXPECT_EQ(journal->get(), Events({ "ran:4", "ran:1", "ran:2", "ran:3" }));
}

TEST(ThreadPool, WaitForAll_KeepsWaitingPastItsTimeoutUntilTheJobIsGone)
{
    std::atomic<bool> done { false };
    Gate running; // outlives the pool and its worker
    ThreadPool pool(1);
    pool.addJob(JobWrapper::wrap(
        [&] {
            running.open();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            done = true;
        },
        "slow"));
    ASSERT_TRUE(running.wait());

    pool.waitForAll(1);

    EXPECT_TRUE(done);
    EXPECT_EQ(pool.getNumJobs(), 0);
}

TEST(ThreadPool, JobWithItsOwnListener_IsForgottenOnceItRan)
{
    auto journal = std::make_shared<Journal>();
    ThreadPool pool(1);
    pool.addJob(recordedJob(journal, "A"));
    ASSERT_TRUE(journal->waitFor("destroyed:A"));
    EXPECT_TRUE(eventually([&] { return pool.getNumTrackedJobs() == 0; }))
        << "a wrapper whose listener is not the pool's stays in the pool's map";
}

TEST(ThreadPool, Destruction_WaitsForQueuedAndRunningJobs)
{
    auto journal = std::make_shared<Journal>();
    BlockingBody blocker;
    std::thread releaser;
    {
        ThreadPool pool(1);
        pool.addJob(recordedJob(journal, "R", blocker.body()));
        ASSERT_TRUE(blocker.running.wait());
        pool.addJob(recordedJob(journal, "Q"));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            blocker.release.open();
        });
    }
    releaser.join();
    EXPECT_TRUE(journal->contains("finished:R"));
    EXPECT_TRUE(journal->contains("finished:Q"));
}

namespace {

// Threads that keep one processor busy until they go: beside them, a thread of the idle
// scheduling class gets that processor only now and then, as a worker does on a loaded machine.
class BusyProcessor
{
public:
    BusyProcessor(int cpu, int threads) : cpu(cpu)
    {
        for (int i = 0; i < threads; ++i)
            spinners.emplace_back([this] {
                pinToCpu(this->cpu);
                while (!done.load())
                {
                }
            });
    }
    ~BusyProcessor()
    {
        done = true;
        for (auto& t : spinners)
            t.join();
    }

    // Pins the calling thread to cpu; with idleClass, it also only runs when nothing else on
    // that processor wants to.
    static void pinToCpu(int cpu, bool idleClass = false)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        ::sched_setaffinity(0, sizeof(set), &set);
        if (idleClass)
        {
            sched_param none{};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
        }
    }
    // The first processor this process may run on.
    static int firstCpu()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        ::sched_getaffinity(0, sizeof(set), &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                return cpu;
        return 0;
    }

private:
    const int cpu;
    std::atomic<bool> done{ false };
    std::vector<std::thread> spinners;
};

} // namespace

// Workers that are idle but slow to get the processor (a loaded machine) are waited for when the
// pool goes, never stopped by force: a thread killed by force unwinds through code that does not
// expect it, and the process aborts.
TEST(ThreadPool, Destruction_WaitsForIdleWorkersThatAreSlowToLeave)
{
    constexpr int workers = 3;
    const int cpu = BusyProcessor::firstCpu();
    for (int round = 0; round < 10; ++round)
    {
        auto pool = std::make_unique<ThreadPool>(workers);
        // Every worker moves itself onto the busy processor, in the idle class.
        auto moved = std::make_shared<std::atomic<int>>(0);
        Gate allMoved;
        for (int i = 0; i < workers; ++i)
        {
            auto job = std::make_unique<JobWrapper>("move");
            job->assignJob([moved, &allMoved, cpu] {
                BusyProcessor::pinToCpu(cpu, true);
                if (++*moved == workers)
                    allMoved.open();
                while (moved->load() < workers)
                    std::this_thread::yield();
            });
            pool->addJob(std::move(job));
        }
        ASSERT_TRUE(allMoved.wait());
        pool->waitForAll(-1);
        BusyProcessor busy(cpu, 2);
        pool.reset();
    }
}
