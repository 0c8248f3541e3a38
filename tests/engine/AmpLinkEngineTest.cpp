#include "engine/EngineFactory.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(rack->getMaxAmpCount(), 24u);
    const auto speaker = testing::speaker("Lumo-C1", { "Orvel-M" });
    cluster->addChild(speaker);
    const auto a = testing::orvelM();
    const auto b = testing::orvelM();
    ASSERT_TRUE(rack->addAmp(a));
    ASSERT_TRUE(rack->addAmp(b));

    EXPECT_EQ(engine->GetLoudspeakerFromClusters(speaker->getUid()), speaker);
    ASSERT_TRUE(speaker->setConnectedAmp(a->getUid(), true));
    ASSERT_TRUE(speaker->setConnectedAmp(b->getUid(), true));
    ASSERT_TRUE(rack->removeAmp(std::static_pointer_cast<hardware::Amplifier>(a)));
    EXPECT_EQ(speaker->getConnectedAmpId(), b->getUid());
    EXPECT_EQ(b->getConnectedLoudspeakers(), std::vector<uint64_t>{ speaker->getUid() });

    EXPECT_TRUE(engine->RemoveAmpRack(rack));
    engine->RemoveCluster(cluster);
    EXPECT_FALSE(speaker->canConnectToAmp(b->getUid())) << "the rack has left the model";
}

} // namespace
} // namespace velmora
