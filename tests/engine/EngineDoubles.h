#pragma once

// Test doubles of the model: components of the hardware model as clusters and amp racks hold
// them, and a calculation listener that records what it hears.

#include "core/Node.h"
#include "core/Placement.h"
#include "engine/CalcListener.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora::doubles {

using TestLoudspeaker = hardware::LoudspeakerImpl;
using TestAmplifier = hardware::AmpImpl;

// An accessory such as a top grid: a component that is no loudspeaker.
struct TestGrid : hardware::HardwareComponentImpl
{
};

// The doubles filled as the hardware database fills components.
inline std::shared_ptr<TestLoudspeaker> makeLoudspeaker(hardware::ComponentType type = hardware::ComponentType::linearray)
{
    return testing::ComponentBuilder(type, "TestLoudspeaker").build<TestLoudspeaker>();
}

inline std::shared_ptr<TestAmplifier> makeAmplifier()
{
    return testing::ComponentBuilder(hardware::ComponentType::amp, "TestAmplifier").build<TestAmplifier>();
}

inline std::shared_ptr<TestGrid> makeGrid()
{
    return testing::ComponentBuilder(hardware::ComponentType::topgrid, "TestGrid").build<TestGrid>();
}

// A placed node below a loudspeaker that is no hardware component.
struct TestTransducer : Node, Placement
{
};

struct RecordingCalcListener : measurement::CalcListener
{
    void OnCalcStart() override { ++starts; }
    void OnCalcEnd(bool canceled) override { ++(canceled ? cancelledEnds : ends); }
    void OnCalcData(unsigned long long) override {}
    void OnMeasurementComplete(unsigned long long, bool) override { ++completions; }

    std::atomic<int> starts{ 0 };
    std::atomic<int> ends{ 0 };
    std::atomic<int> cancelledEnds{ 0 };
    std::atomic<int> completions{ 0 };
};

} // namespace velmora::doubles
