/*
 * Tests the propagation delay a loudspeaker cluster reports for a point. The delay is the travel
 * time from the chosen loudspeaker (distance times the inverse speed of sound), plus the cluster
 * delay, loudspeaker filter delays and the mean of a band range of excess phase set for a named
 * transducer. Each test builds an AcousticRig, adds loudspeakers with polar data and sets the
 * excess-phase range through testing::setExcessPhase before asking for the delay. Band ranges out
 * of bounds throw. An empty cluster, a non-finite point, an unknown transducer name or a response
 * without bands give zero.
 */
#include "AcousticRig.h"

#include "acoustics/Environment.h"
#include "hardware/model/FilterScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace velmora {
namespace {

using testing::AcousticRig;
using testing::flatPolar;

double inverseC()
{
    return acoustics::Environment::instance().getSpeedOfSoundInverse();
}

// Passes only if the query throws std::out_of_range with exactly this message; returning normally
// records a failure.
void expectInvalidIndex(const model::LoudspeakerClusterImpl& cluster, math::Vector3T<double> at)
{
    try {
        cluster.getPropagationDelay(at);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Invalid index for sum");
    }
}

TEST(PropagationDelay, StraightAheadPlusClusterDelay)
{
    AcousticRig rig;
    auto speaker = rig.add(flatPolar(), { { "HF", 0 } });
    // The lower-case name still finds the "HF" transducer: an unknown name gives 0 (see
    // ZeroWhenNothingToMeasure), not the expected travel time.
    testing::setExcessPhase(*speaker, 0, 27, "hf");
    const double expected = 10.0 * inverseC();
    // Relative tolerance: the error may be at most 1e-12 of the expected delay.
    EXPECT_LE(std::fabs(rig.cluster->getPropagationDelay({ 10, 0, 0 }) - expected), 1e-12 * expected);
    // The cluster delay is given in milliseconds: 5.0 adds 0.005 s to the result.
    rig.cluster->setDelay(5.0);
    EXPECT_LE(std::fabs(rig.cluster->getPropagationDelay({ 10, 0, 0 }) - (expected + 0.005)), 1e-12 * (expected + 0.005));
}

TEST(PropagationDelay, MovedClusterMeasuresFromItsLoudspeaker)
{
    AcousticRig rig;
    auto speaker = rig.add(flatPolar(), { { "HF", 0 } });
    testing::setExcessPhase(*speaker, 0, 27, "HF");
    rig.cluster->setLocation({ 3, -2, 5 });
    // A quarter turn of the third angle; the point (3, 6, 5) lies 8 m ahead of (3, -2, 5), so the
    // delay is 8 · inverseC.
    rig.cluster->setOrientation(Orientation(math::Angle(0.0), math::Angle(0.0), math::Angle(M_PI / 2)));
    // The loudspeaker now aims along +y from (3, -2, 5).
    EXPECT_NEAR(rig.cluster->getPropagationDelay({ 3, 6, 5 }), 8.0 * inverseC(), 1e-15);
}

// The loudspeaker aiming closest at the point is chosen; on a tie the first. The first one
// carries a filter delay that tells the two apart.
TEST(PropagationDelay, ChoosesTheLoudspeakerAimedAtThePoint)
{
    AcousticRig rig;
    auto first = rig.add(flatPolar(), { { "HF", 0 } });
    auto second = rig.add(flatPolar(), { { "HF", 0 } });
    testing::setExcessPhase(*first, 0, 27, "HF");
    testing::setExcessPhase(*second, 0, 27, "HF");
    // Both loudspeakers aim along +x; the second one now sits 2 m to the side along y.
    second->setLocation({ 0, 2, 0 });
    acoustics::FilterDataSet set;
    set.scope = acoustics::FilterScope::Loudspeaker;
    set.type = "Mark";
    // A 0.002 s loudspeaker-scope delay on the first only, so any result containing it shows the
    // first was chosen.
    set.delay = 0.002;
    ASSERT_TRUE(first->addFilter(set));

    EXPECT_NEAR(rig.cluster->getPropagationDelay({ 10, 2, 0 }), 10.0 * inverseC(), 1e-15) << "straight ahead of the second";
    EXPECT_NEAR(rig.cluster->getPropagationDelay({ 10, 0, 0 }), 10.0 * inverseC() + 0.002, 1e-15) << "straight ahead of the first";
    // (10, 1, 0) is 1 m off the axis of each loudspeaker, so both are sqrt(101) m away and equally
    // aimed at it.
    const double r = std::sqrt(100.0 + 1.0);
    EXPECT_NEAR(rig.cluster->getPropagationDelay({ 10, 1, 0 }), r * inverseC() + 0.002, 1e-15) << "a tie goes to the first";
}

// Band delays 0 ... 27 on axis (the formula balloon's time of entry (0, 0) is the band index).
TEST(PropagationDelay, AveragesTheExcessPhaseBands)
{
    AcousticRig rig;
    auto speaker = rig.add(testing::formulaPolar(10.0f), { { "HF", 0 } });
    const double travel = 10.0 * inverseC();
    // Each case gives a band range and the mean band index expected. The stop is clipped to the
    // last band 27: for 20 .. 100 the mean is (20 + 27) / 2 = 23.5, and 27 .. 27 gives 27.
    const struct
    {
        int64_t start, stop;
        double mean;
    } cases[] = { { 0, 27, 13.5 }, { 20, 100, 23.5 }, { 27, 27, 27.0 }, { 3, 5, 4.0 } };
    for (const auto& c : cases) {
        testing::setExcessPhase(*speaker, c.start, c.stop, "HF");
        EXPECT_NEAR(rig.cluster->getPropagationDelay({ 10, 0, 0 }), c.mean + travel, 1e-12) << c.start << " .. " << c.stop;
    }
}

TEST(PropagationDelay, StartPastTheBandsThrows)
{
    AcousticRig rig;
    auto speaker = rig.add(flatPolar(), { { "HF", 0 } });
    // Each range is rejected: a start past band 27, a start after the stop, a negative start, a
    // negative stop.
    for (const auto& range : { std::pair<int64_t, int64_t>{ 28, 100 }, { 5, 4 }, { -1, 27 }, { 0, -1 } }) {
        testing::setExcessPhase(*speaker, range.first, range.second, "HF");
        expectInvalidIndex(*rig.cluster, { 10, 0, 0 });
    }
}

TEST(PropagationDelay, ZeroWhenNothingToMeasure)
{
    AcousticRig rig;
    // With no loudspeaker the query returns 0 rather than throwing.
    EXPECT_EQ(rig.cluster->getPropagationDelay({ 10, 0, 0 }), 0.0) << "no loudspeaker";

    auto speaker = rig.add(flatPolar(), { { "HF", 0 } });
    testing::setExcessPhase(*speaker, 0, 27, "HF");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN or infinite coordinate yields 0 rather than a non-finite delay.
    EXPECT_EQ(rig.cluster->getPropagationDelay({ nan, 0, 0 }), 0.0) << "NaN point";
    EXPECT_EQ(rig.cluster->getPropagationDelay({ 0, std::numeric_limits<double>::infinity(), 0 }), 0.0) << "infinite point";

    testing::setExcessPhase(*speaker, 0, 27, "Other");
    EXPECT_EQ(rig.cluster->getPropagationDelay({ 10, 0, 0 }), 0.0) << "no transducer of that name";
}

// A balloon without values gives a response without bands: nothing to average.
TEST(PropagationDelay, ZeroForAResponseWithoutBands)
{
    AcousticRig rig;
    // A polar with 0 values; its response has no bands to average.
    auto speaker = rig.add(std::make_shared<measurement::Polar>(0, testing::resolutionOf(10.0f)), { { "HF", 0 } });
    testing::setExcessPhase(*speaker, 0, 27, "HF");
    EXPECT_EQ(rig.cluster->getPropagationDelay({ 10, 0, 0 }), 0.0);
}

} // namespace
} // namespace velmora
