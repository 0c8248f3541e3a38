#include "core/HeapRelease.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velmora {
namespace {

// Noted releases add up until they reach the step, which trims once and starts the count anew;
// threads noting at once lose no byte and trim at most once per step.
TEST(HeapRelease_Notes, AddUpToTheStepThenTrimAndStartAgain)
{
    HeapRelease::trimNow();
    EXPECT_EQ(HeapRelease::pendingBytes(), 0u);
    HeapRelease::noteReleased(1000);
    HeapRelease::noteReleased(0);
    EXPECT_EQ(HeapRelease::pendingBytes(), 1000u);
    HeapRelease::noteReleased(HeapRelease::trimStep);
    EXPECT_EQ(HeapRelease::pendingBytes(), 1000u) << "the step was crossed: trimmed, and the rest counts on";

    constexpr std::size_t perNote = 4096;
    constexpr int notes = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < notes; ++i)
                HeapRelease::noteReleased(perNote);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(HeapRelease::pendingBytes(), (1000 + 4 * notes * perNote) % HeapRelease::trimStep)
        << "no byte lost to the threads noting at once";
}

} // namespace
} // namespace velmora
