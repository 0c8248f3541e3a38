/*
 * Links loudspeakers in engine clusters to amplifiers in engine racks, then checks that both sides
 * of each link stay in step as objects leave the model. Every test gets its engine from
 * EngineFactory. The first test links one loudspeaker to two amplifiers in turn, then removes one
 * amplifier, the rack and the cluster. The second test runs four removal routes from a table. Each
 * route gets a fresh cluster, rack and amplifier, and the engine is cleared after every route so
 * the next one starts empty.
 */
#include "engine/EngineFactory.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {
namespace {

// Loudspeakers in engine clusters and amplifiers in engine racks find each other through the
// process engine.
TEST(AmpLinksThroughTheEngine, LinkRelinkAndRemoveFromTheRack)
{
    const auto engine = EngineFactory::GetEngine();
    const auto cluster = engine->GetCluster(engine->CreateCluster());
    const auto rack = engine->GetAmpRack(engine->CreateAmpRack());
    ASSERT_TRUE(cluster && rack);
    // A fresh rack is expected to report room for 24 amplifiers.
    EXPECT_EQ(rack->getMaxAmpCount(), 24u);
    const auto speaker = testing::speaker("Lumo-C1", { "Orvel-M" });
    cluster->addChild(speaker);
    const auto a = testing::orvelM();
    const auto b = testing::orvelM();
    ASSERT_TRUE(rack->addAmp(a));
    ASSERT_TRUE(rack->addAmp(b));

    EXPECT_EQ(engine->GetLoudspeakerFromClusters(speaker->getUid()), speaker);
    // The loudspeaker is linked to a and then to b. After a leaves its rack, the loudspeaker must
    // still report b, and b must list only this loudspeaker.
    ASSERT_TRUE(speaker->setConnectedAmp(a->getUid(), true));
    ASSERT_TRUE(speaker->setConnectedAmp(b->getUid(), true));
    ASSERT_TRUE(rack->removeAmp(std::static_pointer_cast<hardware::Amplifier>(a)));
    EXPECT_EQ(speaker->getConnectedAmpId(), b->getUid());
    EXPECT_EQ(b->getConnectedLoudspeakers(), std::vector<uint64_t>{ speaker->getUid() });

    // Once the rack and then the cluster are removed, b is no longer in the model, so the
    // loudspeaker may no longer link to it.
    EXPECT_TRUE(engine->RemoveAmpRack(rack));
    engine->RemoveCluster(cluster);
    EXPECT_FALSE(speaker->canConnectToAmp(b->getUid())) << "the rack has left the model";
}

// Every way a loudspeaker leaves the model unlinks it from its amplifier on both sides: four
// Lumo-A1 fill an Orvel-M (it takes four), and afterwards the amplifier lists none of the removed
// ones and takes live loudspeakers again up to its limit.
TEST(AmpLinksThroughTheEngine, LoudspeakersLeavingTheModelFreeTheirAmplifier)
{
    using Speakers = std::vector<std::shared_ptr<hardware::LoudspeakerImpl>>;
    struct Path
    {
        const char* name;
        std::function<void(ITAVO&, const std::shared_ptr<model::LoudspeakerCluster>&, const Speakers&)> remove;
        std::size_t removed; // the first `removed` of the four linked loudspeakers leave
    };
    // Each row removes loudspeakers by a different route. Removing one component drops one of the
    // four links; the other three routes drop all four.
    const std::vector<Path> paths = {
        { "component",
          [](ITAVO&, const auto& cluster, const Speakers& s) { ASSERT_TRUE(cluster->removeComponent(s[0])); }, 1 },
        { "all components", [](ITAVO&, const auto& cluster, const Speakers&) { cluster->removeAllComponents(); }, 4 },
        { "cluster", [](ITAVO& engine, const auto& cluster, const Speakers&) { engine.RemoveCluster(cluster); }, 4 },
        { "reset", [](ITAVO& engine, const auto&, const Speakers&) { engine.Clear(); }, 4 },
    };
    const auto engine = EngineFactory::GetEngine();
    // Adds count new loudspeakers of one model to the cluster and returns them in the order they
    // were added.
    const auto fill = [&](const std::shared_ptr<model::LoudspeakerCluster>& cluster, std::size_t count) {
        Speakers speakers;
        for (std::size_t i = 0; i < count; ++i)
        {
            speakers.push_back(testing::speaker("Lumo-A1", { "Orvel-M" }));
            cluster->addChild(speakers.back());
        }
        return speakers;
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path.name);
        const auto cluster = engine->GetCluster(engine->CreateCluster());
        const auto amp = testing::orvelM();
        ASSERT_TRUE(engine->GetAmpRack(engine->CreateAmpRack())->addAmp(amp));
        const Speakers linked = fill(cluster, 4);
        for (const auto& speaker : linked)
            ASSERT_TRUE(speaker->setConnectedAmp(amp->getUid(), true));

        path.remove(*engine, cluster, linked);
        // Clear removes the racks as well, so in the reset route the amplifier is put into a new
        // rack before its links are checked.
        if (!engine->GetAmpFromRacks(amp->getUid()))
            ASSERT_TRUE(engine->GetAmpRack(engine->CreateAmpRack())->addAmp(amp)) << "the reset took the rack";
        const auto listed = amp->getConnectedLoudspeakers();
        for (std::size_t i = 0; i < linked.size(); ++i)
        {
            // The first `removed` loudspeakers must be missing from the amplifier's list and
            // report amplifier 0; the rest stay linked both ways.
            const bool gone = i < path.removed;
            EXPECT_EQ(std::count(listed.begin(), listed.end(), linked[i]->getUid()), gone ? 0 : 1) << i;
            EXPECT_EQ(linked[i]->getConnectedAmpId(), gone ? 0u : amp->getUid()) << i;
        }

        // Five new loudspeakers try to link, and the amplifier has room for exactly `removed` of
        // them. With the component route three links remain, so only the first new loudspeaker
        // succeeds and the amplifier ends with four.
        const Speakers live = fill(engine->GetCluster(engine->CreateCluster()), 5);
        for (std::size_t i = 0; i < live.size(); ++i)
            EXPECT_EQ(live[i]->setConnectedAmp(amp->getUid(), true), i < path.removed) << "live " << i;
        EXPECT_EQ(amp->getConnectedLoudspeakers().size(), 4u);
        // Clearing here keeps each route independent of the one before it.
        engine->Clear();
    }
}

} // namespace
} // namespace velmora
