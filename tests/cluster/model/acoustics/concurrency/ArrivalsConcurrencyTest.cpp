/*
 * Stress test: four reader threads keep calling getArrivals for 32 field points and
 * getNumArrivals. Meanwhile the main thread changes cluster gain, delay, mute and cluster-scope
 * filters, and one loudspeaker's location, orientation and mute. This runs for up to 300 rounds or
 * 2 seconds. Readers count any arrival whose response lacks 28 bands or has a non-finite first
 * gain, and the test expects none.
 */
#include "tests/cluster/model/acoustics/AcousticRig.h"

#include "hardware/model/FilterScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Four calculation threads take arrivals while a client thread changes gain, delay, mute, the
// cluster EQs and a loudspeaker's placement. Every arrival stays whole and finite.
TEST(ArrivalsConcurrency, ArrivalsWhileControlsAndPlacementChange)
{
    testing::AcousticRig rig;
    // This loudspeaker has two transducers, the HF one offset 0.1 m along x; it is the one moved
    // below.
    auto speaker = rig.add(testing::formulaPolar(10.0f), { { "LF", 0 }, { "HF", 1, { 0.1, 0, 0 } } });
    rig.add(testing::flatPolar(), { { "HF", 0 } });
    std::vector<simulation::FieldPoint> points;
    for (int i = 0; i < 32; ++i)
        points.push_back(testing::point(5.0 + i, 0.3 * i, -0.2 * i));

    std::atomic<bool> stop{ false };
    // Atomic because all four readers may increment it at once.
    std::atomic<int> bad{ 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            auto cancel = testing::running();
            while (!stop.load()) {
                // A null slot is iterated as an empty list, so points without arrivals are
                // skipped.
                for (const auto& slot : rig.cluster->getArrivals(points, cancel))
                    for (const auto& arrival : slot ? *slot : model::LoudspeakerClusterImpl::ArrivalList{})
                        if (arrival->getResponse().getBandCount() != 28 || !std::isfinite(arrival->getResponse().getGains()[0]))
                            ++bad;
                rig.cluster->getNumArrivals();
            }
        });

    // The loop ends at 300 rounds or the 2-second deadline, whichever comes first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 300 && std::chrono::steady_clock::now() < deadline; ++round) {
        rig.cluster->setGain(round % 2 ? -6.0 : 3.0);
        rig.cluster->setDelay(round % 7);
        rig.cluster->setMute(round % 3 == 0);
        acoustics::FilterDataSet set;
        set.scope = acoustics::FilterScope::Cluster;
        set.type = round % 2 ? "Shade" : "Air";
        set.gain = round % 5;
        rig.cluster->addFilter(set);
        // Every fourth round removes "Shade", so filters are both added and removed while readers
        // run.
        if (round % 4 == 0)
            rig.cluster->removeFilter("Shade");
        speaker->setLocation({ 0.01 * round, 0, -0.5 });
        speaker->setOrientation(Orientation(math::Angle(0.0), math::Angle(-0.001 * round), math::Angle(0.0)));
        speaker->setMute(round % 5 == 0);
    }
    // Readers must be stopped and joined before bad is read.
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace velmora
