// UID lookup anywhere in the model (ITAVO::GetNodeFromClusters) in a model of 50 containers with
// 24 children each (25 clusters of 24 loudspeakers, 25 amp racks of 24 amplifiers), against a
// linear scan for the same UID over a plain vector of the model's 1250 ids. The ratio of the two
// times is the figure.

#include "engine/TAVOImpl.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/System.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace velmora;

using BenchLoudspeaker = hardware::LoudspeakerImpl;

using BenchAmplifier = hardware::AmpImpl;

constexpr int containers = 50;
constexpr int childrenPerContainer = 24;

struct Model
{
    Model()
    {
        for (int c = 0; c < containers; ++c)
        {
            const bool cluster = c % 2 == 0;
            std::shared_ptr<Node> container;
            if (cluster)
                container = engine->GetCluster(engine->CreateCluster());
            else
                container = engine->GetAmpRack(engine->CreateAmpRack());
            ids.push_back(container->getUid());
            for (int i = 0; i < childrenPerContainer; ++i)
            {
                std::shared_ptr<Node> child;
                if (cluster)
                    child = std::make_shared<BenchLoudspeaker>();
                else
                    child = std::make_shared<BenchAmplifier>();
                container->addChild(child);
                ids.push_back(child->getUid());
            }
        }
    }

    std::shared_ptr<TAVOImpl> engine = std::make_shared<TAVOImpl>();
    std::vector<uint64_t> ids; // in the order of the model's depth-first walk
};

Model& model()
{
    static Model m;
    return m;
}

// Which UID is looked up: the first component of the middle container, the last component of the
// model, and a UID that is nowhere (the whole model is walked).
uint64_t target(int which)
{
    const auto& ids = model().ids;
    switch (which)
    {
    case 0: return ids[ids.size() / 2 + 1];
    case 1: return ids.back();
    default: return ids.back() + 1000000;
    }
}

void BM_EngineLookup(benchmark::State& state)
{
    const uint64_t uid = target(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(model().engine->GetNodeFromClusters(uid));
}

// For comparison: the lookup written as one snapshot of all descendants, then a scan.
void BM_DescendantsSnapshot(benchmark::State& state)
{
    const uint64_t uid = target(static_cast<int>(state.range(0)));
    model::System* root = model().engine->getModelRoot();
    for (auto _ : state)
    {
        std::lock_guard<const Lock> guard(root->getLock());
        const auto all = root->getDescendants<Node>();
        const auto it = std::find_if(all.begin(), all.end(), [uid](const auto& n) { return n->getUid() == uid; });
        benchmark::DoNotOptimize(it);
    }
}

void BM_BaselineLinearScan(benchmark::State& state)
{
    const uint64_t uid = target(static_cast<int>(state.range(0)));
    const std::vector<uint64_t>& ids = model().ids;
    for (auto _ : state)
    {
        const auto it = std::find(ids.begin(), ids.end(), uid);
        benchmark::DoNotOptimize(it);
    }
}

BENCHMARK(BM_EngineLookup)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_DescendantsSnapshot)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_BaselineLinearScan)->Arg(0)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
