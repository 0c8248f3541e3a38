// UID lookup anywhere in the model (ITAVO::GetNodeFromClusters) in a model of 50 containers with
// 24 children each (25 clusters of 24 loudspeakers, 25 amp racks of 24 amplifiers), against an
// std::unordered_map lookup of the same 64-bit key over the model's 1250 ids (and, for
// comparison, a linear scan of a plain vector of them). The ratio of the times is the figure.
// Targets: 0 the first node of the model, 1 the first component of the middle container, 2 the
// last component, 3 a UID that is nowhere.

#include "engine/TAVOImpl.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/System.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <benchmark/benchmark.h>

#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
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

    // The process's engine, so that the command utilities reach the same model.
    std::shared_ptr<TAVOImpl> engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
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
    case 0: return ids.front();
    case 1: return ids[ids.size() / 2 + 1];
    case 2: return ids.back();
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

void BM_BaselineUnorderedMap(benchmark::State& state)
{
    const uint64_t uid = target(static_cast<int>(state.range(0)));
    std::unordered_map<uint64_t, std::shared_ptr<Node>> map;
    for (const uint64_t id : model().ids)
        map.emplace(id, nullptr);
    for (auto _ : state)
    {
        // The key passes through memory, so the hash and the bucket are computed each time, as
        // for a key that arrives in a request, instead of once for the whole loop.
        uint64_t key = uid;
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(map.find(key));
    }
}

// The same probe in a map of weak references, and the conversion to shared ownership that every
// engine lookup answers with (one atomic increment, and the decrement when the answer is
// dropped): the floor of a lookup that keeps no node alive, before any locking.
void BM_BaselineWeakMapLock(benchmark::State& state)
{
    const uint64_t uid = target(static_cast<int>(state.range(0)));
    std::unordered_map<uint64_t, std::weak_ptr<Node>> map;
    model::System* root = model().engine->getModelRoot();
    for (const auto& node : root->getDescendants<Node>())
        map.emplace(node->getUid(), node);
    for (auto _ : state)
    {
        uint64_t key = uid;
        benchmark::DoNotOptimize(key);
        const auto found = map.find(key);
        std::shared_ptr<Node> node = found == map.end() ? nullptr : found->second.lock();
        benchmark::DoNotOptimize(node);
    }
}

// A request's list of 1,000,000 unknown UIDs resolved to model objects, groups expanded, as the
// commands on lists of clusters, loudspeakers and amplifiers do it.
void BM_MillionUnknownUids(benchmark::State& state)
{
    model(); // built before the timing
    std::vector<uint64_t> uids(1000000);
    for (std::size_t i = 0; i < uids.size(); ++i)
        uids[i] = model().ids.back() + 1000000 + i;
    for (auto _ : state)
    {
        std::vector<std::shared_ptr<Node>> found;
        benchmark::DoNotOptimize(commands::CommandsUtils::flattenUidsToClusterObjects(uids, found));
    }
}

BENCHMARK(BM_EngineLookup)->DenseRange(0, 3);
BENCHMARK(BM_BaselineUnorderedMap)->DenseRange(0, 3);
BENCHMARK(BM_BaselineWeakMapLock)->DenseRange(0, 3);
BENCHMARK(BM_BaselineLinearScan)->DenseRange(0, 3);
BENCHMARK(BM_DescendantsSnapshot)->Arg(3);
BENCHMARK(BM_MillionUnknownUids)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
