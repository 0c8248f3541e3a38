#include "core/concurrency/ThreadPool.h"

#include "JobTestSupport.h"

#include <gtest/gtest.h>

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
