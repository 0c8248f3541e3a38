// The cluster's beams: the list and its limit, the loudspeakers each beam is told of, the per-beam
// EQs of the amp channels with the beam level, and the tags the change hub passes on.

#include "ClusterFixture.h"

#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/BeamSteerImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::testing {
namespace {

using acoustics::BeamSteerImpl;
using hardware::LoudspeakerImpl;

using BeamPtr = std::shared_ptr<BeamSteerImpl>;

// A cabinet of the test model allowing maxBeams beams, with amp channels 0 .. channels - 1.
std::shared_ptr<LoudspeakerImpl> beamCabinet(uint32_t maxBeams, uint32_t channels = 1)
{
    // lineArray gives the test model's cabinet. The cast exposes LoudspeakerImpl so that its
    // fields and children can be set directly.
    auto cabinet = std::dynamic_pointer_cast<LoudspeakerImpl>(lineArray());
    {
        // The beam limit is written through the SpeakerFields accessor inside its own block,
        // before any amp channel is added.
        LoudspeakerImpl::SpeakerFields fields(*cabinet);
        fields.maxBeamsAllowed = maxBeams;
    }
    // Channel c is named "ch" plus c and numbered c, so with channels set to 2 the cabinet gets
    // ch0 and ch1.
    for (uint32_t c = 0; c < channels; ++c)
        cabinet->addChild(std::make_shared<hardware::AmpChanImpl>("ch" + std::to_string(c), c));
    return cabinet;
}

// A "Flown" cluster made of one top grid followed by one cabinet per entry of limits. Each cabinet
// allows that many beams and has channels amp channels. speakers keeps the cabinets in the order
// they were added.
struct BeamCluster
{
    explicit BeamCluster(std::vector<uint32_t> limits, uint32_t channels = 1) : cluster(newCluster("Flown"))
    {
        EXPECT_TRUE(cluster->addComponent(topGrid()));
        for (const uint32_t limit : limits)
        {
            speakers.push_back(beamCabinet(limit, channels));
            EXPECT_TRUE(cluster->addComponent(speakers.back()));
        }
    }
    // Reads the beam level as the first gain of the cluster's beam EQ basis. The tests below
    // expect 1.0 whenever no limiting applies.
    double level() const { return cluster->beamEqBasisCopy().getGains()[0]; }

    ClusterPtr cluster;
    std::vector<std::shared_ptr<LoudspeakerImpl>> speakers;
};

// A steering source stub. getSteeringValue hands out value, and each setSteeringValue call is
// appended to received, so a test can see what was handed back to the source.
struct RecordingSource : acoustics::BeamSteeringSource
{
    double getSteeringValue() const override { return value; }
    void setSteeringValue(const double& handed) override { received.push_back(handed); }
    double value = 0.25;
    std::vector<double> received;
};

// Derives from BeamSteer but not from BeamSteerImpl, so the test can show that addBeam refuses any
// other implementation.
struct OtherBeam : acoustics::BeamSteer
{
};

// A grid alone gives no steerable cluster and refuses a beam. So does a cabinet whose limit is 0.
TEST(ClusterBeams, OnlyLoudspeakersThatAllowBeamsMakeAClusterSteerable)
{
    const auto gridOnly = newCluster("Flown");
    ASSERT_TRUE(gridOnly->addComponent(topGrid()));
    EXPECT_FALSE(gridOnly->isBeamSteerable());
    EXPECT_FALSE(gridOnly->addBeam(std::make_shared<BeamSteerImpl>()));
    BeamCluster plain({ 0 });
    EXPECT_FALSE(plain.cluster->isBeamSteerable());
}

// With cabinet limits of 4 and 2 the cluster allows 2 beams, so the third addBeam fails. A null
// beam and an OtherBeam are refused before the limit is even reached.
TEST(ClusterBeams, TheSmallestLoudspeakerLimitBoundsTheList)
{
    BeamCluster beams({ 4, 2 });
    EXPECT_EQ(beams.cluster->getMaxBeamsAllowed(), 2u);
    EXPECT_FALSE(beams.cluster->addBeam(nullptr));
    EXPECT_FALSE(beams.cluster->addBeam(std::make_shared<OtherBeam>())) << "only the implementation is kept";
    const BeamPtr first = std::make_shared<BeamSteerImpl>();
    ASSERT_TRUE(beams.cluster->addBeam(first));
    ASSERT_TRUE(beams.cluster->addBeam(std::make_shared<BeamSteerImpl>()));
    EXPECT_FALSE(beams.cluster->addBeam(std::make_shared<BeamSteerImpl>()));
    EXPECT_EQ(beams.cluster->getNumBeams(), 2u);
    EXPECT_EQ(beams.cluster->getBeam(0), first);
    // Index 2 is one past the end of a two-beam list and gives null. Replacing at getNumBeams()
    // likewise fails and leaves beam 0 as it was.
    EXPECT_EQ(beams.cluster->getBeam(2), nullptr);
    EXPECT_FALSE(beams.cluster->replaceBeam(std::make_shared<BeamSteerImpl>(), beams.cluster->getNumBeams()));
    EXPECT_EQ(beams.cluster->getBeam(0), first);
}

// Adding a beam lists the cluster's cabinets in cluster order, leaving out the grid. It hands the
// source's own value, 0.25, back through setSteeringValue, refreshes the beam at least once and
// registers the cluster as its listener.
TEST(ClusterBeams, ABeamIsToldTheClustersLoudspeakersAndKeepsItsSteering)
{
    BeamCluster beams({ 2, 2 });
    const BeamPtr beam = std::make_shared<BeamSteerImpl>();
    const auto source = std::make_shared<RecordingSource>();
    beam->setSteeringSource(source);
    ASSERT_TRUE(beams.cluster->addBeam(beam));
    const auto listed = beam->getLoudspeakers();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], beams.speakers[0].get());
    EXPECT_EQ(listed[1], beams.speakers[1].get());
    EXPECT_EQ(beam->getLoudspeakerCount(), 2u);
    EXPECT_EQ(source->received, std::vector<double>{ 0.25 });
    EXPECT_GE(beam->getRefreshCount(), 1u);
    EXPECT_TRUE(beam->HasListener(beams.cluster.get()));

    // A replaced beam is let go: no listener, no loudspeakers.
    const BeamPtr next = std::make_shared<BeamSteerImpl>();
    ASSERT_TRUE(beams.cluster->replaceBeam(next, 0));
    EXPECT_FALSE(beam->HasListener(beams.cluster.get()));
    EXPECT_TRUE(beam->getLoudspeakers().empty());
    EXPECT_EQ(beam->getLoudspeakerCount(), 0u);
    EXPECT_EQ(next->getLoudspeakers().size(), 2u);
}

// With three beams, index 3 is past the end, so removeBeam sends no tag. removeAllBeams then sends
// one tag per beam, three in total, and detaches every beam from the cluster.
TEST(ClusterBeams, RemovingSendsOneTagPerBeamRemoved)
{
    BeamCluster beams({ 3 });
    std::vector<BeamPtr> list;
    for (int i = 0; i < 3; ++i)
    {
        list.push_back(std::make_shared<BeamSteerImpl>());
        ASSERT_TRUE(beams.cluster->addBeam(list.back()));
    }
    ChangeRecorder recorder;
    beams.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    beams.cluster->removeBeam(3);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_BEAM_REMOVED), 0u) << "an index past the end";
    beams.cluster->removeAllBeams();
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_BEAM_REMOVED), 3u);
    EXPECT_EQ(beams.cluster->getNumBeams(), 0u);
    for (const auto& beam : list)
    {
        EXPECT_FALSE(beam->HasListener(beams.cluster.get()));
        EXPECT_TRUE(beam->getLoudspeakers().empty());
    }
    beams.cluster->RemoveListener(&recorder);
}

// The beam here was never added, yet the cluster hears its change because it was registered as a
// listener by hand. With no beams in the list, the cluster empties the channel's stores, so the
// planted gain of 3.0 reads back as 0.0 and the level is 1.
TEST(ClusterBeams, SteeringWithoutBeamsEmptiesTheChannelStoresAndLevelsAtOne)
{
    BeamCluster beams({ 2 });
    const auto channel = beams.speakers[0]->getAmpChannels().front();
    hardware::AmpChanImpl::BeamEQs stale(1);
    stale[0].insert_or_assign(0, acoustics::CepstralBasis(acoustics::CepstralBasis::magnitude,
                                                          acoustics::CepstralBasis::delay, 3.0, 0.0));
    channel->setBeamEQs(stale);
    ASSERT_EQ(beams.speakers[0]->getBeamEQ(0, 0).getGains()[0], 3.0);
    const BeamPtr outside = std::make_shared<BeamSteerImpl>();
    outside->AddListener(beams.cluster.get(), ChangeAspect::DefaultChangeAspect());
    ChangeRecorder recorder;
    beams.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    outside->notifySteeringChanged(acoustics::ASPECT_BEAM_STEER_SHAPE);
    EXPECT_EQ(recorder.count(model::ASPECT_CLUSTER_BEAM_EQ), 1u);
    EXPECT_EQ(beams.speakers[0]->getBeamEQ(0, 0).getGains()[0], 0.0) << "the flat 0 dB response again";
    EXPECT_EQ(beams.level(), 1.0);
    beams.cluster->RemoveListener(&recorder);
    outside->RemoveListener(beams.cluster.get());
}

// The cabinet is module 1. The entry {0.002, 0.5, 1, 1} shows up as getBeamEQ(0, 1) with gain
// 0.5·a and time 0.002. The entry with gain 0.0 shows up as getBeamEQ(0, 0) with gain a, because a
// stored gain of 0 is read as 1. Entries naming module 0 or module 7 leave no trace.
TEST(ClusterBeams, EachTransducerEntryBecomesAResponseInEveryChannelOfItsLoudspeaker)
{
    BeamCluster beams({ 2 }, 2);
    const BeamPtr beam = std::make_shared<BeamSteerImpl>();
    beam->setLevel(6.0);
    // Module 1 is the cabinet; module 0 (the grid) and module 7 (none) name no loudspeaker.
    beam->setTransducers({ { 0.002, 0.5, 1, 1 }, { 0.001, 0.0, 0, 1 }, { 0.0, 9.0, 0, 0 }, { 0.0, 9.0, 0, 7 } });
    // All factors are 1 except factor 3, which halves gain 3: 0.5·0.5·a gives the 0.25·a that is
    // checked below.
    std::vector<double> factors(28, 1.0);
    factors[3] = 0.5;
    beam->setBandShape({ 1.0, 2.0, factors });
    ASSERT_TRUE(beams.cluster->addBeam(beam));
    beam->notifySteeringChanged();
    // The 6 dB beam level expressed as an amplitude, 10^(6/20), which is about 1.995.
    const double a = std::pow(10.0, 6.0 / 20.0);
    const auto first = beams.speakers[0]->getBeamEQ(0, 1);
    EXPECT_NEAR(first.getGains()[0], 0.5 * a, 1e-12);
    EXPECT_NEAR(first.getGains()[3], 0.25 * a, 1e-12) << "shaped";
    EXPECT_EQ(first.getTimes()[0], 0.002);
    const auto second = beams.speakers[0]->getBeamEQ(0, 0);
    EXPECT_NEAR(second.getGains()[0], a, 1e-12) << "a gain of 0 stands for 1";
    EXPECT_EQ(second.getTimes()[5], 0.001);
    EXPECT_EQ(beams.level(), 1.0) << "one beam";
}

// The cluster gain is negated to give the headroom, which is held at 0 or above. Two in-phase
// beams of gain 1 sum to 2, which is 6 dB over a headroom of 0, so the level is 0.5. Four beams
// sum to 4, which is 12 dB and fits under a headroom of 20, so the level is 1. A gain of 40 would
// give a headroom of -40, which is clamped to 0, yet a single beam of gain 10 still gets level 1.
TEST(ClusterBeams, BeamLevelKeepsSummedBeamsWithinTheHeadroom)
{
    const auto steer = [](BeamCluster& beams, int count, double gain) {
        for (int i = 0; i < count; ++i)
        {
            const BeamPtr beam = std::make_shared<BeamSteerImpl>();
            beam->setTransducers({ { 0.0, gain, 0, 1 } });
            EXPECT_TRUE(beams.cluster->addBeam(beam));
        }
        // Only the first beam is notified, and the tests expect that one notification to set the
        // level for every beam in the cluster.
        std::dynamic_pointer_cast<BeamSteerImpl>(beams.cluster->getBeam(0))->notifySteeringChanged();
    };
    // No channel EQ sizes the headroom here: it is minus the cluster's gain (never below 0).
    BeamCluster two({ 4 });
    two.cluster->setGain(0.0);
    steer(two, 2, 1.0);
    EXPECT_NEAR(two.level(), 0.5, 1e-12) << "two in-phase beams, 6 dB over a headroom of 0";

    BeamCluster four({ 4 });
    four.cluster->setGain(-20.0);
    steer(four, 4, 1.0);
    EXPECT_EQ(four.level(), 1.0) << "12 dB fit a headroom of 20";

    BeamCluster one({ 4 });
    one.cluster->setGain(40.0);
    steer(one, 1, 10.0);
    EXPECT_EQ(one.level(), 1.0) << "one beam is never limited";
}

// The mute, speaker EQ and amp EQ tags come back re-sent with the cluster as their source. The
// custom "xyz" tag is not passed on, so three messages arrive, not four.
TEST(ClusterBeams, SpeakerAndAmpTagsArePassedOnFromTheCluster)
{
    BeamCluster beams({ 1 });
    ChangeRecorder recorder;
    beams.cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    for (const uint64_t tag : { hardware::ASPECT_SPEAKER_MUTE, hardware::ASPECT_SPEAKER_EQ, hardware::ASPECT_AMP_EQ,
                                changeTag("xyz") })
    {
        ChangeMsg msg{ beams.speakers[0].get(), ChangeAspect(tag) };
        beams.speakers[0]->NotifyListeners(&msg);
    }
    const auto heard = recorder.messages();
    ASSERT_EQ(heard.size(), 3u) << "another tag is dropped";
    for (const auto& message : heard)
        EXPECT_EQ(message.source, static_cast<IChangeSubject*>(beams.cluster.get()));
    EXPECT_EQ(heard[0].tag, hardware::ASPECT_SPEAKER_MUTE);
    beams.cluster->RemoveListener(&recorder);
}

// clone(false) shares the beam pointers but does not register the copy as their listener. The
// copy's layout pass, triggered by setSplayMode, leaves the shared beam's loudspeaker list alone.
// After the copy is destroyed, the beam still lists the original cabinets and is still heard by
// the original cluster.
TEST(ClusterBeams, ACopySharesTheBeamsWithoutChangingThem)
{
    BeamCluster beams({ 2, 2 });
    const BeamPtr beam = std::make_shared<BeamSteerImpl>();
    ASSERT_TRUE(beams.cluster->addBeam(beam));
    const auto before = beam->getLoudspeakers();
    {
        std::unique_ptr<model::LoudspeakerClusterImpl> copy(beams.cluster->clone(false));
        EXPECT_EQ(copy->getBeam(0), beam);
        EXPECT_FALSE(beam->HasListener(copy.get()));
        // A layout pass of the copy leaves the shared beam's loudspeakers alone.
        copy->setSplayMode(hardware::SplayMode::hardpin);
        EXPECT_EQ(beam->getLoudspeakers(), before);
    }
    EXPECT_EQ(beam->getLoudspeakers(), before) << "the copy's loudspeakers never entered it";
    EXPECT_TRUE(beam->HasListener(beams.cluster.get()));
}

} // namespace
} // namespace velmora::testing
