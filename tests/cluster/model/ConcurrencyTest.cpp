// One thread changes a cluster's stack, or its rigging configuration, while others read what a
// client may read meanwhile; run under ThreadSanitizer and AddressSanitizer it must be race-free
// and touch no freed configuration.

#include "ClusterFixture.h"

#include "cluster/mechanical/ClusterConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

// Rounds, not time, bound these tests: a loaded machine makes them longer, not failing. A thread
// that makes no round for a limit (far longer than any round takes) is stuck.
class StallWatch
{
public:
    StallWatch(const std::atomic<uint64_t>& rounds, std::chrono::seconds limit)
        : rounds(rounds), limit(limit), last(rounds.load()), moved(std::chrono::steady_clock::now())
    {
    }

    // Whether the rounds have stood still for the limit since they last moved.
    bool stalled()
    {
        const uint64_t now = rounds.load();
        if (now != last)
        {
            last = now;
            moved = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - moved >= limit;
    }

private:
    const std::atomic<uint64_t>& rounds;
    const std::chrono::seconds limit;
    uint64_t last;
    std::chrono::steady_clock::time_point moved;
};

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

    // The stack keeps changing until the reader has made its 10,000 rounds.
    constexpr uint64_t rounds = 10000;
    StallWatch watch(reads, std::chrono::seconds(20));
    int round = 0;
    for (; (reads.load() < rounds || round < 8) && !watch.stalled(); ++round)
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
    EXPECT_GE(reads.load(), rounds) << "the reader stalled";
    RecordProperty("rounds", round);
}

// The centre of gravity, the joint lookup, the speaker limit and the configuration pointer are
// read without the cluster lock while another request replaces the configuration.
TEST(ClusterConcurrency, ReplacingTheConfigurationWhileReadersUseIt)
{
    const auto cluster = newCluster("Flown");
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray(), lineArray() }));
    const auto components = cluster->getChildren<hardware::HardwareComponent>();
    ASSERT_EQ(components.size(), 3u);
    std::atomic<bool> done{ false };
    std::atomic<uint64_t> reads{ 0 };

    const auto read = [&] {
        double sink = 0.0;
        uint64_t found = 0;
        while (!done.load())
        {
            const auto cog = cluster->getClusterCenterOfGravity();
            sink += cog.x + cog.y + cog.z;
            // Above and Below are both valid whichever way the current configuration builds.
            if (cluster->getConnectedComponent(components[1], mechanical::Above))
                ++found;
            if (cluster->getConnectedComponent(components[1], mechanical::Below))
                ++found;
            sink += static_cast<double>(cluster->getMaxSpeakerCount());
            const mechanical::ClusterConfig* config = cluster->getConfigPtr();
            sink += static_cast<double>(config->getBuildDirection()) + static_cast<double>(config->name().size());
            reads.fetch_add(1);
        }
        EXPECT_TRUE(sink == sink);
        EXPECT_GT(found, 0u);
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(read);

    // Each replacement waits for a read after the one before, so that the two interleave even
    // where the replacing thread would get the cluster lock back at once.
    const char* const names[] = { "Ground", "Default", "Flown" };
    constexpr int replacements = 300;
    StallWatch watch(reads, std::chrono::seconds(20));
    int made = 0;
    for (; made < replacements; ++made)
    {
        const uint64_t seen = reads.load();
        while (reads.load() == seen && !watch.stalled())
            std::this_thread::yield();
        if (reads.load() == seen)
            break;
        EXPECT_TRUE(cluster->setConfigurationName(names[made % 3]));
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    ASSERT_EQ(made, replacements) << "the readers stalled";
    EXPECT_EQ(cluster->getConfigurationName(), std::string(names[(made - 1) % 3]));
}

// A cabinet added and removed again and again while other threads set its splay without holding
// the cluster lock: the splay's announcement must never wait for a removal that waits for it.
// Bounded: a round that has not ended after a minute fails the test and ends the process.
TEST(ClusterConcurrency, RemovingACabinetWhileOthersSetItsSplay)
{
    const auto cluster = newCluster("Flown");
    cluster->setSplayMode(hardware::SplayMode::hardpin);
    ASSERT_TRUE(addAll(*cluster, { topGrid(), lineArray() }));
    std::shared_ptr<hardware::HardwareComponentImpl> current;
    std::atomic<bool> done{ false };
    std::atomic<uint64_t> rounds{ 0 };
    const auto splayer = [&] {
        for (int round = 0; !done.load(); ++round)
            if (const auto cabinet = std::atomic_load(&current))
                cabinet->setSplayAngle(std::string(round % 2 ? "5" : "0"));
    };
    auto run = std::async(std::launch::async, [&] {
        std::thread first(splayer), second(splayer);
        for (int round = 0; round < 300; ++round)
        {
            const auto la = lineArray();
            EXPECT_TRUE(cluster->addComponent(la));
            std::atomic_store(&current, la);
            std::this_thread::yield();
            EXPECT_TRUE(cluster->removeComponent(la));
            rounds.fetch_add(1);
        }
        done = true;
        first.join();
        second.join();
        rounds.fetch_add(1); // the splayers have ended too
    });
    StallWatch watch(rounds, std::chrono::seconds(60));
    while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    {
        if (watch.stalled())
        {
            ADD_FAILURE() << "adding, removing and splaying hung after " << rounds.load() << " rounds";
            std::abort();
        }
    }
    EXPECT_EQ(cluster->getNumComponents(), 2u);
}

} // namespace
} // namespace velmora::testing
