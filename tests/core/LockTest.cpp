/*
 * Tests the recursive Lock, ScopedLockPair and SaferVector. The helper isFreeForOtherThreads
 * probes a lock from a new thread, because the owning thread may take a recursive lock again. The
 * tests check that the lock is held per owner and counted, that a pair takes both locks or throws
 * for one lock given twice, that pairs taken in opposite orders on two threads do not deadlock,
 * and that SaferVector loses no element when several threads push at once.
 */
#include "core/Lock.h"
#include "core/SaferVector.h"
#include "core/ScopedLockPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace velmora;

namespace {

// True when another thread could take the lock right now.
bool isFreeForOtherThreads(const Lock& lock)
{
    // Tried from another thread, since the owner's own try_lock on this recursive lock would
    // succeed anyway.
    bool taken = false;
    std::thread probe([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    });
    probe.join();
    return taken;
}

} // namespace

TEST(Lock, IsRecursiveForItsOwner)
{
    Lock lock;
    lock.lock();
    // The owner takes the lock a second time, so it must unlock twice before another thread can
    // take it.
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    EXPECT_FALSE(isFreeForOtherThreads(lock));
    lock.unlock();
    EXPECT_TRUE(isFreeForOtherThreads(lock));
}

TEST(ScopedLockPair, SameLockTwice_ThrowsAndTakesNothing)
{
    Lock a;
    try {
        // Throws before taking anything, so a is still free afterwards.
        ScopedLockPair pair(a, a);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string("ScopedLockPair cctor"), e.what());
    }
    EXPECT_TRUE(isFreeForOtherThreads(a));
}

TEST(ScopedLockPair, HoldsBothForItsScopeAndReleasesBoth)
{
    Lock a, b;
    {
        ScopedLockPair pair(a, b);
        EXPECT_FALSE(isFreeForOtherThreads(a));
        EXPECT_FALSE(isFreeForOtherThreads(b));
    }
    EXPECT_TRUE(isFreeForOtherThreads(a));
    EXPECT_TRUE(isFreeForOtherThreads(b));
}

TEST(ScopedLockPair, OwnerOfFirstLockKeepsItOnceAfterPair)
{
    Lock a, b;
    a.lock();
    { ScopedLockPair pair(a, b); }
    EXPECT_FALSE(isFreeForOtherThreads(a));
    a.unlock();
    EXPECT_TRUE(isFreeForOtherThreads(a));
}

// Two threads take the pair in opposite orders 100000 times each; finishing at all shows there is
// no deadlock, and the count of 200000 shows each increment ran under both locks.
TEST(ScopedLockPair, OppositeOrdersInTwoThreads_BothFinish)
{
    Lock a, b;
    constexpr int rounds = 100000;
    long counter = 0; // guarded by the pair
    std::thread t1([&] {
        for (int i = 0; i < rounds; ++i) {
            ScopedLockPair pair(a, b);
            ++counter;
        }
    });
    std::thread t2([&] {
        for (int i = 0; i < rounds; ++i) {
            ScopedLockPair pair(b, a);
            ++counter;
        }
    });
    t1.join();
    t2.join();
    EXPECT_EQ(2L * rounds, counter);
}

TEST(SaferVector, ConcurrentPushBack_LosesNothing)
{
    SaferVector<int> v;
    constexpr int perThread = 5000;
    std::thread threads[4];
    for (int t = 0; t < 4; ++t)
        threads[t] = std::thread([&v, t] {
            for (int i = 0; i < perThread; ++i)
                v.push_back(t * perThread + i);
        });
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(4u * perThread, v.size());
    long long sum = 0;
    for (int x : v.snapshot())
        sum += x;
    const long long n = 4LL * perThread;
    // The values 0 through n-1 each appear once, so their sum is n(n-1)/2; for n = 20000 that is
    // 199990000.
    EXPECT_EQ(n * (n - 1) / 2, sum);
}

TEST(SaferVector, EraseAndClear)
{
    SaferVector<int> v;
    for (int i = 0; i < 3; ++i)
        v.push_back(i);
    v.erase(1);
    EXPECT_EQ(2u, v.size());
    EXPECT_EQ(2, v.at(1));
    v.erase(7); // out of range: nothing happens
    EXPECT_EQ(2u, v.size());
    v.clear();
    EXPECT_TRUE(v.empty());
}
