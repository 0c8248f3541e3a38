/*
 * Checks four concurrency helpers. gate counts down and lets one caller through once the count
 * reaches zero or below. ScopedFuncs runs an enter function when it is built and an exit function
 * when its last holder lets go. ScopedBool holds an atomic flag for a scope. DataSetList counts
 * calculation steps, which the last test drives through nested ScopedFuncs. The threaded tests
 * repeat many rounds because a race shows only in some interleavings, and each round builds fresh
 * objects so no state carries into the next round.
 */
#include "engine/DataSetList.h"
#include "engine/ScopedBool.h"
#include "engine/ScopedFuncs.h"
#include "engine/gate.h"
#include "tests/engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::measurement {
namespace {

// A script of calls on one gate and what each returns.
TEST(Gate, CountsDownAndLetsExactlyOneThrough)
{
    enum Call
    {
        Down,
        Try,
        Both
    };
    struct Step
    {
        Call call;
        bool result; // of Try and Both
    };
    struct Case
    {
        const char* name;
        int64_t count;
        std::vector<Step> steps;
        // The expected getCount() after the script; it goes below zero when there are more
        // arrivals than the starting count, e.g. count 1 with two Both calls ends at -1.
        int64_t countAfter;
    };
    const Case cases[] = {
        { "count 1: one arrival passes, a second does not", 1, { { Both, true }, { Both, false } }, -1 },
        { "count 3 drained, then two tries", 3, { { Down, false }, { Down, false }, { Down, false }, { Try, true }, { Try, false } }, 0 },
        { "a try before draining fails and a later one passes", 2, { { Down, false }, { Try, false }, { Down, false }, { Try, true } }, 0 },
        { "count 0 passes without arrivals", 0, { { Try, true }, { Try, false } }, 0 },
        { "counting past zero changes nothing else", 1, { { Down, false }, { Down, false }, { Try, true } }, -1 },
    };
    for (const Case& c : cases)
    {
        // A fresh gate for each case, so a pass used up in one script cannot affect the next.
        gate g(c.count);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            // Each call lowers the count by one whatever the 7 passed in, as countAfter shows:
            // count 3 minus three Down steps is 0. The result field of a Down step is never read.
            if (s.call == Down)
                g.countDown(7);
            else if (s.call == Try)
                EXPECT_EQ(g.tryWait(), s.result) << c.name << ", step " << i;
            else
                EXPECT_EQ(g.arriveAndTryWait(7), s.result) << c.name << ", step " << i;
        }
        EXPECT_EQ(g.getCount(), c.countAfter) << c.name;
    }
}

TEST(Gate, ManyThreadsArrivingLetExactlyOneThroughEachRound)
{
    constexpr int threads = 8;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round)
    {
        // Every lambda captures this by reference; it lives until all threads are joined below, so
        // no thread outlives it.
        auto g = std::make_shared<gate>(threads);
        std::atomic<int> passed{ 0 };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // Half split the two halves, as a job body and its completion do.
                if (t % 2 == 0)
                    passed += g->arriveAndTryWait() ? 1 : 0;
                else
                {
                    g->countDown();
                    passed += g->tryWait() ? 1 : 0;
                }
            });
        for (auto& t : pool)
            t.join();
        // Exactly one of the eight answers may be true, no matter which of the two paths the last
        // arrival took.
        ASSERT_EQ(passed.load(), 1) << "round " << round;
    }
}

TEST(ScopedFuncs, RunsEnterAtOnceAndExitOnceWhenTheLastHolderLetsGo)
{
    std::vector<std::string> calls;
    auto scope = std::make_shared<ScopedFuncs>([&] { calls.push_back("enter"); }, [&] { calls.push_back("exit"); });
    // enter has already run by the time make_shared returns, before any holder is dropped.
    EXPECT_EQ(calls, (std::vector<std::string>{ "enter" }));
    auto second = scope;
    // Dropping one of two owners must not run exit; it waits for the last owner.
    scope.reset();
    EXPECT_EQ(calls.size(), 1u) << "a holder is left";
    second.reset();
    EXPECT_EQ(calls, (std::vector<std::string>{ "enter", "exit" }));
}

TEST(ScopedFuncs, EmptyFunctionsDoNothing)
{
    int entered = 0;
    {
        // A null exit is accepted, and only the non-null enter runs.
        ScopedFuncs onlyEnter([&] { ++entered; }, nullptr);
        ScopedFuncs neither(nullptr, nullptr);
    }
    EXPECT_EQ(entered, 1);
}

TEST(ScopedFuncs, EnterThatThrowsLeavesTheConstructorWithoutExit)
{
    bool exited = false;
    // enter throws inside the constructor, so no object exists to destroy and exit must not run.
    EXPECT_THROW(ScopedFuncs([] { throw std::runtime_error("enter"); }, [&] { exited = true; }), std::runtime_error);
    EXPECT_FALSE(exited);
}

TEST(ScopedFuncs, ExitThatThrowsIsContained)
{
    bool after = false;
    {
        // The destructor must contain exit's exception; one escaping a destructor would end the
        // program instead of reaching the next line.
        ScopedFuncs scope(nullptr, [] { throw std::runtime_error("exit"); });
    }
    after = true;
    EXPECT_TRUE(after);
}

TEST(ScopedFuncs, LastOfManyThreadsRunsExitOnce)
{
    constexpr int threads = 8;
    for (int round = 0; round < 100; ++round)
    {
        std::atomic<int> exits{ 0 };
        auto scope = std::make_shared<ScopedFuncs>(nullptr, [&] { ++exits; });
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([held = scope]() mutable { held.reset(); });
        scope.reset();
        for (auto& t : pool)
            t.join();
        ASSERT_EQ(exits.load(), 1) << "round " << round;
    }
}

TEST(ScopedBool, HoldsTheFlagForItsLifetime)
{
    std::atomic<bool> flag{ false };
    {
        ScopedBool held(flag, true);
        EXPECT_TRUE(flag.load());
        flag.store(false);
    }
    EXPECT_FALSE(flag.load()) << "its end stores the negation whatever the flag held";
}

// Steps from many threads: one start, one end, done at the end.
TEST(CalcSteps, OverlappingStepsOnManyThreadsSendOneStartAndOneEnd)
{
    DataSetList store;
    doubles::RecordingCalcListener listener;
    store.addListener(&listener);
    constexpr int threads = 8;
    // Released only after all eight threads exist, so their steps overlap as much as possible.
    std::atomic<bool> go{ false };
    // Holds one step open for the whole test, so the threads' steps never bring the count to zero
    // and the listener sees a single start.
    auto outer = std::make_shared<ScopedFuncs>([&] { store.onCalcStepStart(); }, [&] { store.onCalcStepEnd(); });
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
            {
                ScopedFuncs step([&] { store.onCalcStepStart(); }, [&] { store.onCalcStepEnd(); });
            }
        });
    go.store(true);
    for (auto& t : pool)
        t.join();
    // Every thread step has ended after the joins, but the outer step still keeps the count above
    // zero.
    EXPECT_FALSE(store.isDone());
    outer.reset();
    // Dropping the outer holder runs its exit, the last onCalcStepEnd, which brings the steps to 0
    // and sends the one end.
    EXPECT_TRUE(store.isDone());
    EXPECT_EQ(store.getSteps(), 0);
    EXPECT_EQ(listener.starts.load(), 1);
    EXPECT_EQ(listener.ends.load(), 1);
    store.removeListener(&listener);
}

} // namespace
} // namespace velmora::measurement
