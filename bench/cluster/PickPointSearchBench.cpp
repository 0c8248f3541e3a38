// The flown configuration's search for the pick point that hangs a cluster closest to a wanted
// pitch, on a slider of 20 pick points with 5 connection options over 24 cabinets, beside one
// re-layout of that stack and one centre of gravity in the same run. The search tries every point
// in every option's position, each time installing the option's offsets for the question (two
// re-layouts), asking for the centre of gravity and restoring the offsets (two more), so it costs
// about 5 x 20 such evaluations; the ratio of the two times is the figure to watch.

#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "tests/hardware/model/builder/ClusterModels.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace velmora;
using testing::ComponentBuilder;
using testing::JointSpec;
using testing::OptionSpec;

constexpr int cabinets = 24;
constexpr int options = 5;
constexpr int points = 20;

// A slider whose cabinet joint allows five positions 0.1 apart (the cabinets' own hang option "A"
// and four more), with 20 pick points across it.
std::shared_ptr<hardware::HardwareComponentImpl> searchSlider()
{
    ComponentBuilder builder(hardware::ComponentType::slider, "SL");
    builder.weight(10).box({ -0.6, -0.1, 0 }, { 0.6, 0.1, 0.1 }).canProvideLonePickPoint();
    JointSpec joint("LA", mechanical::Below);
    builder.option("A", mechanical::Below, OptionSpec().offset({ 0, 0, 0.5 }));
    joint.allow("A");
    for (int k = 1; k < options; ++k)
    {
        const std::string name = "P" + std::to_string(k);
        builder.option(name, mechanical::Below, OptionSpec().offset({ 0.1 * k, 0, 0.5 }));
        joint.allow(name);
    }
    builder.joint(joint.defaultOption("A"));
    for (int p = 1; p <= points; ++p)
        builder.pickPoint(std::to_string(p), { -0.5 + p * 0.05, 0, 0.1 }, 1000);
    return builder.build();
}

std::shared_ptr<model::LoudspeakerClusterImpl> stack()
{
    auto cluster = std::static_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    cluster->setConfigurationName("Flown");
    bool complete = cluster->addComponent(searchSlider());
    for (int i = 0; i < cabinets; ++i)
        complete = cluster->addComponent(testing::lineArray()) && complete;
    if (!complete)
        throw std::runtime_error("the benchmark's stack could not be built");
    return cluster;
}

void BM_OptimalPickPoint_Slider5x20_24Cabinets(benchmark::State& state)
{
    const auto cluster = stack();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cluster->updateConfig(mechanical::ClusterConfig::optimalPickpointForPitch, math::Angle(-0.05), {}));
}
BENCHMARK(BM_OptimalPickPoint_Slider5x20_24Cabinets)->Unit(benchmark::kMillisecond);

void BM_OneRelayoutAndCentreOfGravity_24Cabinets(benchmark::State& state)
{
    const auto cluster = stack();
    auto& config = *cluster->getConfigPtr();
    const auto offsets = config.getConnectionOffsets();
    for (auto _ : state)
    {
        config.setConnectionOffsets(offsets);
        benchmark::DoNotOptimize(config.getClusterCenterOfGravity(true));
    }
}
BENCHMARK(BM_OneRelayoutAndCentreOfGravity_24Cabinets)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
