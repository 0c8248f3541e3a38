/*
 * Tests the engine's lookup from a world position to the cluster, loudspeaker and channel of a
 * transducer. Positions are keyed to whole millimetres, so drivers closer than that share a key
 * and the last one stored wins. The lookup is filled by refreshTransducerLookup or by running a
 * calculation, and a later calculation rebuilds it from the current model. The fixture adds a
 * cluster to the engine and gives it loudspeakers with one driver each.
 */
#include "CalculationFixture.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/CollectAndSum.h"
#include "tests/cluster/model/acoustics/AcousticRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

class TransducerLookup : public CalculationTest
{
protected:
    std::shared_ptr<model::LoudspeakerClusterImpl> addCluster()
    {
        // Null when the created cluster is not a LoudspeakerClusterImpl; each test asserts against
        // that.
        return std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
    }

    static std::shared_ptr<hardware::LoudspeakerImpl> addSpeaker(model::LoudspeakerClusterImpl& cluster,
                                                                 const std::string& channel, math::Vector3T<double> at)
    {
        // One driver on the given channel, at a position inside the loudspeaker.
        DriverSpec driver;
        driver.channel = channel;
        driver.at = at;
        auto speaker = acousticSpeaker("LA", flatPolar(), { driver });
        cluster.addChild(speaker);
        return speaker;
    }
};

TEST_F(TransducerLookup, LastTransducerWithinOneMillimetreIsKept)
{
    const auto cluster = addCluster();
    ASSERT_NE(cluster, nullptr);
    const auto first = addSpeaker(*cluster, "HF", { 1.0, 2.0, 3.0 });
    // 1.0004 m is 1000.4 mm, which rounds to the same key as the first driver at 1000 mm.
    const auto second = addSpeaker(*cluster, "LF", { 1.0004, 2.0, 3.0 });
    ASSERT_FALSE(second->getTransducerLocsPerAmpChan().empty()) << "the double must list its transducer";

    measurement::CollectAndSum::refreshTransducerLookup(*engine);
    const hardware::TransducerCacheData found = engine->GetTransducerUIDData({ 1.0, 2.0, 3.0 });
    EXPECT_EQ(found.first, cluster->getUid());
    EXPECT_EQ(found.second, second->getUid()) << "the one stored last";
    EXPECT_EQ(found.name, "LF");
}

TEST_F(TransducerLookup, KeysRoundHalvesAwayFromZero)
{
    const auto cluster = addCluster();
    ASSERT_NE(cluster, nullptr);
    const auto negative = addSpeaker(*cluster, "A", { -0.0005, 0.0, 0.0 });
    const auto positive = addSpeaker(*cluster, "B", { 0.0004, 5.0, 0.0 });
    measurement::CollectAndSum::refreshTransducerLookup(*engine);
    // The lookup is asked at whole millimetres, the keys each driver rounds to.
    EXPECT_EQ(engine->GetTransducerUIDData({ -0.001, 0.0, 0.0 }).second, negative->getUid()) << "-0.5 mm is -1 mm";
    EXPECT_EQ(engine->GetTransducerUIDData({ 0.0, 5.0, 0.0 }).second, positive->getUid()) << "0.4 mm is 0 mm";
}

TEST_F(TransducerLookup, PlacedLoudspeakerInAPlacedClusterIsKeyedAtItsWorldPosition)
{
    const auto cluster = addCluster();
    ASSERT_NE(cluster, nullptr);
    const auto speaker = addSpeaker(*cluster, "HF", { 0.0, 0.0, 1.0 });
    ASSERT_TRUE(speaker->setLocation({ 2.0, 0.0, 0.0 }));
    ASSERT_TRUE(cluster->setLocation({ 0.0, 0.0, 10.0 }));
    const auto locations = speaker->getTransducerLocsPerAmpChan();
    ASSERT_EQ(locations.count("HF"), 1u);
    ASSERT_EQ(locations.at("HF").size(), 1u);
    // The driver at z = 1 plus the loudspeaker at x = 2 and the cluster at z = 10 is world (2, 0,
    // 11).
    EXPECT_DOUBLE_EQ(locations.at("HF")[0].x, 2.0) << "a driver's location carries its loudspeaker's placement";

    measurement::CollectAndSum::refreshTransducerLookup(*engine);
    EXPECT_EQ(engine->GetTransducerUIDData({ 2.0, 0.0, 11.0 }).second, speaker->getUid());
    // x = 4 is where the loudspeaker's offset of 2 would put the driver if added a second time; 0
    // means no entry.
    EXPECT_EQ(engine->GetTransducerUIDData({ 4.0, 0.0, 11.0 }).second, 0u) << "the placement applied twice";
}

TEST_F(TransducerLookup, EveryCalculationRefillsTheLookupFromTheModel)
{
    const auto cluster = addCluster();
    ASSERT_NE(cluster, nullptr);
    const auto speaker = addSpeaker(*cluster, "HF", { 0.0, 0.0, 2.0 });
    const uint64_t id = addMeasurement({ addFieldSet({ { 5, 0 } }) });
    std::vector<uint64_t> start{ id };
    engine->Calculate(true, &start, nullptr);
    EXPECT_EQ(engine->GetTransducerUIDData({ 0.0, 0.0, 2.0 }).second, speaker->getUid());

    cluster->removeChild(speaker->getUid());
    // The second calculation rebuilds the lookup without the removed loudspeaker.
    engine->Calculate(true, &start, nullptr);
    EXPECT_EQ(engine->GetTransducerUIDData({ 0.0, 0.0, 2.0 }).second, 0u) << "a removed transducer is gone";
}

} // namespace
} // namespace velmora::testing
