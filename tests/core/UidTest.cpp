/*
 * Tests for Uid and its id counter: the first id of a process, how copying and assignment treat
 * ids, the counter's wraparound at the top of the 64-bit range, and uniqueness of ids drawn by
 * many threads at once.
 */
#include "core/Uid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

using namespace velmora;

TEST(Uid, FirstObjectOfAProcessGetsOne)
{
    // The threadsafe style runs the statement in a freshly started copy of this binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so ids drawn by earlier tests in this binary cannot
    // affect it; the child exits with 0 only if its first Uid got 1.
    EXPECT_EXIT(
        {
            Uid first;
            std::exit(first.getUid() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Uid, CopyDrawsANewLargerIdAndAssignmentKeepsOwn)
{
    Uid original;
    Uid copy(original);
    EXPECT_GT(copy.getUid(), original.getUid());
    const auto before = copy.getUid();
    copy = original;
    EXPECT_EQ(before, copy.getUid());
}

TEST(Uid, CounterAtAllOnesRestartsAtZero)
{
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // A local counter reaches the top of the range without drawing nearly 2^64 ids from the real
    // one.
    std::atomic<std::uint64_t> counter { max - 1 };
    EXPECT_EQ(max - 1, detail::drawId(counter));
    EXPECT_EQ(0u, detail::drawId(counter)); // all ones is never handed out
    EXPECT_EQ(1u, detail::drawId(counter));
}

TEST(Uid, ConcurrentDrawsAreUnique)
{
    constexpr int threadCount = 8;
    constexpr int perThread = 20000;
    std::vector<std::vector<std::uint64_t>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(i % 2 == 0 ? Uid().getUid() : Uid::getNextId());
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<std::uint64_t> all;
    for (const auto& ids : drawn) {
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "ids of one thread rise";
        all.insert(all.end(), ids.begin(), ids.end());
    }
    // After sorting, equal ids sit next to each other, and adjacent_find returns end only when
    // there are none.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "an identifier was handed out twice";
}
