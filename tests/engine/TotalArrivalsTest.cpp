/*
 * Checks that the engine's total arrival count sums the transducers of the loudspeakers in its
 * clusters, and that it drops them when a loudspeaker or a whole cluster is muted.
 */
#include "engine/TAVOImpl.h"
#include "tests/cluster/model/acoustics/AcousticRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora {
namespace {

// The engine adds up the transducers of the unmuted loudspeakers of its unmuted clusters.
TEST(TotalArrivals, CountTransducersOfEveryCluster)
{
    auto engine = std::make_shared<TAVOImpl>();
    const auto first = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
    const auto second = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(engine->CreateCluster()));
    // dynamic_pointer_cast gives null when a cluster is not a LoudspeakerClusterImpl.
    ASSERT_TRUE(first && second);
    first->addChild(testing::acousticSpeaker("LA", testing::flatPolar(), { { "LF", 0 }, { "HF", 1 } }));
    auto muted = testing::acousticSpeaker("LA", testing::flatPolar(), { { "HF", 0 } });
    first->addChild(muted);
    second->addChild(testing::acousticSpeaker("LA", testing::flatPolar(), { { "LF", 0 }, { "MF", 1 }, { "HF", 2 } }));
    // 2 + 1 transducers in the first cluster and 3 in the second.
    EXPECT_EQ(engine->GetTotalArrivals(), 6u);
    muted->setMute(true);
    // The muted loudspeaker's single transducer drops out: 6 - 1.
    EXPECT_EQ(engine->GetTotalArrivals(), 5u);
    second->setMute(true);
    // The muted cluster's 3 transducers drop out: 5 - 3.
    EXPECT_EQ(engine->GetTotalArrivals(), 2u);
}

} // namespace
} // namespace velmora
