// The engine's lookups anywhere in the model answer from an index; they must answer exactly as a
// walk of the model root's subtree does, whatever happened to the model before.
#include "EngineDoubles.h"

#include "engine/GroupMgr.h"
#include "engine/Polygon.h"
#include "engine/TAVOImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/System.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace doubles;

// The node a walk of the model root's subtree finds for uid (the first in depth-first order).
std::shared_ptr<Node> walkFind(TAVOImpl& engine, uint64_t uid)
{
    model::System* root = engine.getModelRoot();
    std::lock_guard<const Lock> guard(root->getLock());
    for (auto& node : root->getDescendants<Node>())
        if (node->getUid() == uid)
            return node;
    return nullptr;
}

// Every lookup of ITAVO that searches the model, against the walk.
void expectLookupsAgree(TAVOImpl& engine, const std::vector<uint64_t>& uids, const std::string& when)
{
    for (const uint64_t uid : uids)
    {
        const std::shared_ptr<Node> expected = walkFind(engine, uid);
        ASSERT_EQ(engine.GetNodeFromClusters(uid), expected) << when << ": UID " << uid;
        EXPECT_EQ(engine.GetHWComponentFromClusters(uid), std::dynamic_pointer_cast<hardware::HardwareComponent>(expected))
            << when << ": UID " << uid;
        EXPECT_EQ(engine.GetLoudspeakerFromClusters(uid), std::dynamic_pointer_cast<hardware::Loudspeaker>(expected))
            << when << ": UID " << uid;
        EXPECT_EQ(engine.GetAmpFromRacks(uid), std::dynamic_pointer_cast<hardware::Amplifier>(expected))
            << when << ": UID " << uid;
        EXPECT_EQ(engine.GetPlacementFromClusters(uid), std::dynamic_pointer_cast<Placement>(expected))
            << when << ": UID " << uid;
    }
}

// Random model changes through the engine and through the containers themselves: clusters and
// racks created and removed, components added, moved between containers, nested and removed,
// all clusters or racks removed, surfaces added (never part of this subtree), and the whole
// engine cleared.
class RandomModel
{
public:
    RandomModel(TAVOImpl& engine, unsigned seed) : engine(engine), random(seed) {}

    void step()
    {
        const auto clusters = engine.getModelRoot()->getChildren<model::LoudspeakerCluster>();
        const auto racks = engine.getModelRoot()->getChildren<hardware::AmpRack>();
        switch (pick(0, 12))
        {
        case 0: remember(engine.CreateCluster()); break;
        case 1: remember(engine.CreateAmpRack()); break;
        case 2:
        case 3:
            if (!clusters.empty())
                addTo(*clusters[pick(0, clusters.size() - 1)], makeLoudspeaker());
            break;
        case 4:
            if (!racks.empty())
                addTo(*racks[pick(0, racks.size() - 1)], make<TestAmplifier>());
            break;
        case 5:
        {
            // A component moved (or shared) into another container.
            const auto all = engine.getModelRoot()->getDescendants<hardware::HardwareComponent>();
            if (!all.empty() && !clusters.empty())
                if (auto node = std::dynamic_pointer_cast<Node>(all[pick(0, all.size() - 1)]))
                    if (!std::dynamic_pointer_cast<model::LoudspeakerCluster>(node)
                        && !std::dynamic_pointer_cast<hardware::AmpRack>(node))
                        clusters[pick(0, clusters.size() - 1)]->addChild(node);
            break;
        }
        case 6:
        case 7:
        {
            const auto all = engine.getModelRoot()->getDescendants<Node>();
            if (!all.empty())
            {
                const auto container = all[pick(0, all.size() - 1)];
                const auto children = container->getChildren<Node>();
                if (!children.empty())
                    container->removeChild(children[pick(0, children.size() - 1)]->getUid());
            }
            break;
        }
        case 8:
            if (!clusters.empty())
                engine.RemoveCluster(clusters[pick(0, clusters.size() - 1)]);
            break;
        case 9:
            if (!racks.empty())
                engine.RemoveAmpRack(racks[pick(0, racks.size() - 1)]);
            break;
        case 10: pick(0, 1) ? engine.RemoveAllClusters() : engine.RemoveAllAmpRacks(); break;
        case 11:
        {
            auto surface = std::make_shared<model::Polygon>(math::Vector3T<double>{}, Orientation{}, 0.0,
                                                            std::vector<math::Vector3T<double>>{});
            remember(surface->getUid());
            engine.AddSurface(surface);
            break;
        }
        default:
            if (pick(0, 5) == 0)
                engine.Clear();
            break;
        }
    }

    std::vector<uint64_t> uids;

private:
    std::size_t pick(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    }
    void remember(uint64_t uid) { uids.push_back(uid); }

    template <typename T>
    std::shared_ptr<Node> make()
    {
        auto node = std::make_shared<T>();
        remember(node->getUid());
        return node;
    }

    // A loudspeaker, sometimes with a transducer below it (a node that is no component).
    std::shared_ptr<Node> makeLoudspeaker()
    {
        auto speaker = make<TestLoudspeaker>();
        if (pick(0, 2) == 0)
            speaker->addChild(make<TestTransducer>());
        return speaker;
    }

    void addTo(Node& container, std::shared_ptr<Node> child) { container.addChild(std::move(child)); }

    TAVOImpl& engine;
    std::mt19937 random;
};

TEST(ModelIndex, LookupsAgreeWithAWalkAfterRandomChanges)
{
    auto engine = std::make_shared<TAVOImpl>();
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        RandomModel model(*engine, seed);
        for (int round = 0; round < 25; ++round)
        {
            for (int i = 0; i < 12; ++i)
                model.step();
            std::vector<uint64_t> asked = model.uids;
            asked.push_back(0);
            asked.push_back(Uid::getNextId() + 1000);
            asked.push_back(engine->getModelRoot()->getUid());
            expectLookupsAgree(*engine, asked, "seed " + std::to_string(seed) + " round " + std::to_string(round));
            if (HasFatalFailure())
                return;
        }
        engine->Clear();
        expectLookupsAgree(*engine, model.uids, "after Clear");
    }
}

TEST(ModelIndex, ComponentRemovedButHeldIsNotFound)
{
    auto engine = std::make_shared<TAVOImpl>();
    const auto cluster = engine->GetCluster(engine->CreateCluster());
    auto speaker = std::make_shared<TestLoudspeaker>();
    cluster->addChild(speaker);
    ASSERT_EQ(engine->GetLoudspeakerFromClusters(speaker->getUid()), speaker);

    engine->RemoveCluster(cluster);
    EXPECT_EQ(engine->GetNodeFromClusters(speaker->getUid()), nullptr);
    EXPECT_EQ(engine->GetNodeFromClusters(cluster->getUid()), nullptr);

    // Added again, both are found again.
    engine->AddCluster(cluster);
    EXPECT_EQ(engine->GetLoudspeakerFromClusters(speaker->getUid()), speaker);
}

// Lookups on other threads while the model changes: every answer has the UID asked for, and a
// lookup never takes the model root's lock. Run under ThreadSanitizer with the concurrency tests.
TEST(ModelIndex, LookupsBesideChangesStayConsistent)
{
    auto engine = std::make_shared<TAVOImpl>();
    RandomModel model(*engine, 7);
    for (int i = 0; i < 60; ++i)
        model.step();
    std::vector<uint64_t> asked = model.uids;
    for (int i = 0; i < 100; ++i)
        asked.push_back(Uid::getNextId());

    std::atomic<bool> done{ false };
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&, r] {
            std::size_t i = static_cast<std::size_t>(r);
            while (!done.load())
            {
                const uint64_t uid = asked[i++ % asked.size()];
                if (const auto node = engine->GetNodeFromClusters(uid); node && node->getUid() != uid)
                    ++wrong;
                if (const auto amp = engine->GetAmpFromRacks(uid); amp && amp->getUid() != uid)
                    ++wrong;
            }
        });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < until; ++i)
        model.step();
    done = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    expectLookupsAgree(*engine, model.uids, "after the concurrent changes");
}

// Groups are found by UID too: a long list of unknown UIDs removes nothing and keeps the order.
TEST(ModelIndex, GroupRemovalByUidKeepsTheOthersInOrder)
{
    GroupMgr groups;
    const uint64_t a = groups.createGroup();
    const uint64_t b = groups.createGroup();
    const uint64_t c = groups.createGroup();
    std::vector<uint64_t> unknown(1000);
    for (auto& uid : unknown)
        uid = Uid::getNextId();
    groups.removeGroups(unknown);
    EXPECT_EQ(groups.getGroupsList(), (std::vector<uint64_t>{ a, b, c }));
    groups.removeGroups({ b, b });
    EXPECT_EQ(groups.getGroupsList(), (std::vector<uint64_t>{ a, c }));
    EXPECT_FALSE(groups.hasGroup(b));
    EXPECT_TRUE(groups.hasGroup(c));
    groups.removeAllGroups();
    EXPECT_FALSE(groups.hasGroup(a));
}

} // namespace
} // namespace velmora
