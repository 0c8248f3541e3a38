// A hung cluster changed and read from two threads at once (run under ThreadSanitizer too).

#include "RiggingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfig;

// One thread splays a cabinet of a cluster hung from one point (taking the cluster's lock first,
// as everything that changes a cluster's component must); the other runs the safety check, the
// loads, the angle limit and the configuration against it, in turn.
TEST(RiggingConcurrency, SplayChangesBesideSafetyLoadsAnglesAndConfiguration)
{
    FlownStack stack;
    stack.cluster->setSplayMode(hardware::SplayMode::hardpin);
    const auto hangFromOne = stack.onGrid({ "1" });
    ASSERT_TRUE(stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, hangFromOne));
    constexpr int rounds = 10000;
    std::atomic<int> refused{ 0 };
    std::thread splayer([&] {
        for (int round = 0; round < rounds; ++round)
        {
            std::lock_guard<const Lock> guard(stack.cluster->getClusterLock());
            if (!stack.cabinets[1]->setSplayAngle(degrees(round % 2 == 0 ? 5 : 0)))
                ++refused;
        }
    });
    // The reader's rounds take the four operations in turn.
    int failures = 0;
    for (int round = 0; round < rounds; ++round)
    {
        bool ok = true;
        switch (round % 4)
        {
        case 0:
            stack.cluster->isItSafe();
            break;
        case 1:
            ok = stack.flown().getActivePickPointForces().has_value();
            break;
        case 2:
            ok = std::isfinite(stack.cluster->getMaxTotalAngle());
            break;
        default:
            ok = stack.cluster->updateConfig(ClusterConfig::setPickpoints, std::nullopt, hangFromOne);
            break;
        }
        failures += ok ? 0 : 1;
    }
    splayer.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(stack.activeNames(), (std::vector<std::string>{ "1" }));
    // Both threads done: the cluster hangs as its last splay and its pick point say.
    EXPECT_TRUE(closeTo(stack.pitch(), stack.flown().getPickPointPitch({ 0.3, 0, 0.1 }, {})));
}

} // namespace
} // namespace velmora::testing
