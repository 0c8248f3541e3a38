/*
 * Tests of JobWrapper: uniqueness of ids in one thread and across threads, what a dropped job
 * tells its listener, replacing a listener, how makeVoidClosure binds values and references, what
 * wrapCancelable passes to its callable, and when a wrapped body releases its bound arguments.
 * Jobs that run go through a one-worker ThreadPool, and the journal's destroyed event marks the
 * end of each.
 */
#include "core/concurrency/JobWrapper.h"
#include "core/concurrency/ThreadPool.h"

#include "JobTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace velmora::concurrency;
using namespace velmora::concurrency::test;

TEST(JobWrapper, Ids_OfHundredThousandJobsCreatedAndDestroyedInTurn_AreAllDifferent)
{
    // Each job object is freed before the next is made, so the allocator is free to hand the
    // same address out again: only a counter keeps the ids apart.
    constexpr int count = 100000;
    std::set<JobId> ids;
    for (int i = 0; i < count; ++i)
    {
        JobWrapper job("id");
        // Zero is never handed out as an id.
        ASSERT_NE(job.getId(), 0u);
        ids.insert(job.getId());
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count)) << "an id was handed out twice";
}

TEST(JobWrapper, Ids_AreUniqueAcrossThreads)
{
    constexpr int threads = 4;
    constexpr int perThread = 5000;
    std::vector<std::vector<JobId>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(JobWrapper("id").getId());
        });
    for (auto& worker : workers)
        worker.join();

    std::set<JobId> all;
    for (const auto& ids : drawn)
        all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(all.count(0), 0u);
}

TEST(JobWrapper, DroppedBeforeQueueing_DestroysJobObjectAndTellsListener)
{
    auto journal = std::make_shared<Journal>();
    {
        auto job = recordedJob(journal, "A");
        // Before queueing, the wrapper still owns its job; dropping it yields only destroyed, with
        // no queued or started.
        EXPECT_TRUE(job->ownsJob());
    }
    EXPECT_EQ(journal->of("A"), std::vector<std::string>({ "destroyed" }));
}

TEST(JobWrapper, ReplacedListener_IsNotToldAnyMore)
{
    auto journal = std::make_shared<Journal>();
    {
        auto job = recordedJob(journal, "old");
        // The old listener is replaced before any callback fires, so the old tag logs nothing and
        // only the new listener hears destroyed.
        job->assignJobListener(std::make_unique<RecordingJobListener>(journal, "new"));
    }
    EXPECT_EQ(journal->of("old"), std::vector<std::string>());
    EXPECT_EQ(journal->of("new"), std::vector<std::string>({ "destroyed" }));
}

TEST(JobWrapper, MakeVoidClosure_CopiesValuesOnEveryCallAndKeepsReferences)
{
    int counter = 0;
    std::vector<int> seen;
    auto closure = JobWrapper::makeVoidClosure(
        [&seen](int value, int& target) {
            seen.push_back(value);
            ++value; // changes only this call's copy
            target += 10;
        },
        7, std::ref(counter));

    closure();
    closure();

    EXPECT_EQ(seen, std::vector<int>({ 7, 7 }));
    EXPECT_EQ(counter, 20);
}

TEST(JobWrapper, WrapCancelable_PassesItsOwnCancelFlagFirst)
{
    std::shared_ptr<std::atomic<bool>> received;
    int argument = 0;
    auto job = JobWrapper::wrapCancelable(
        [&](std::shared_ptr<std::atomic<bool>> flag, int value) {
            received = flag;
            argument = value;
        },
        "cancelable", 5);
    EXPECT_EQ(job->getName(), "cancelable");
    const auto flag = job->getCancelFlag();

    ThreadPool pool(1);
    auto journal = std::make_shared<Journal>();
    job->assignJobListener(std::make_unique<RecordingJobListener>(journal, "J"));
    ASSERT_NE(pool.addJob(std::move(job)), 0u);
    ASSERT_TRUE(journal->waitFor("destroyed:J"));

    EXPECT_EQ(received, flag);
    EXPECT_EQ(argument, 5);
}

TEST(JobWrapper, Wrap_BodyLetsGoOfBoundSharedPointersWhenItReturns)
{
    auto record = std::make_shared<int>(1);
    std::weak_ptr<int> watch = record;
    auto journal = std::make_shared<Journal>();

    // record is moved into the binding, so the wrapper holds the only strong reference, while
    // watch, a weak_ptr, goes to the completion.
    auto job = JobWrapper::wrap([](std::shared_ptr<int> held) { *held += 1; }, "sum", std::move(record));
    job->wrapCompletion(
        [journal](std::weak_ptr<int> w) { journal->add(w.expired() ? "released:C" : "held:C"); }, watch);
    job->assignJobListener(std::make_unique<RecordingJobListener>(journal, "J"));

    ThreadPool pool(1);
    ASSERT_NE(pool.addJob(std::move(job)), 0u);
    ASSERT_TRUE(journal->waitFor("destroyed:J"));
    // The completion sees watch expired, so the bound shared_ptr was already released when the
    // completion ran.
    EXPECT_EQ(journal->of("C"), std::vector<std::string>({ "released" }));
}
