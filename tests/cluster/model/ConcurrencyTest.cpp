// One thread changes a cluster's stack while another reads what a client may read meanwhile
// (bill of materials, weight, bounds, component transforms, roll-and-pitch matrix); run under
// ThreadSanitizer it must be race-free.

#include "ClusterFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::testing {
namespace {

TEST(ClusterConcurrency, ChangingTheStackWhileReadingItsCaches)
{
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray() }));
    std::atomic<bool> done{ false };
    std::atomic<uint64_t> reads{ 0 };

    std::thread reader([&] {
        double sink = 0.0;
        while (!done.load())
        {
            sink += static_cast<double>(cluster->getBom().items.size());
            sink += cluster->getWeight();
            sink += cluster->getBounds().min.z + cluster->getHeight();
            for (const auto& component : cluster->getChildren<hardware::HardwareComponent>())
                sink += component->getTransform()(2, 3);
            sink += cluster->getRollPitch()(0, 0);
            reads.fetch_add(1);
        }
        EXPECT_TRUE(sink == sink);
    });

    // The stack keeps changing until the reader has made its 10,000 rounds (bounded in time: a
    // sanitizer build adds and removes far more slowly than it reads).
    constexpr uint64_t rounds = 10000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int round = 0;
    for (; (reads.load() < rounds || round < 8) && std::chrono::steady_clock::now() < deadline; ++round)
    {
        const auto la = lineArray();
        EXPECT_TRUE(cluster->addComponent(la));
        EXPECT_TRUE(cluster->canRemoveComponent(la));
        if (round % 16 == 0)
            cluster->setOrientation(Orientation(0.001 * (round % 7), 0.0, 0.0));
        EXPECT_TRUE(cluster->removeComponent(la));
    }
    done = true;
    reader.join();
    EXPECT_EQ(cluster->getNumComponents(), 2u);
    EXPECT_GE(reads.load(), rounds);
    RecordProperty("rounds", round);
}

} // namespace
} // namespace velmora::testing
