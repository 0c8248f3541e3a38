/*
 * Exercises the cluster's controls without radiating: gain, delay and mute with their clamps and
 * change notifications, the cluster-scope EQ list, headroom, and the beam algorithms the cluster
 * offers. Recorded attaches a ChangeRecorder for its lifetime, so each test can count
 * notifications per aspect tag. The rest build plain clusters or an AcousticRig. Headroom is
 * checked against amp channels whose presets are set before the gain changes.
 */
#include "AcousticRig.h"

#include "hardware/model/FilterScope.h"
#include "tests/hardware/model/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace velmora {
namespace {

using acoustics::CepstralBasis;
using acoustics::FilterScope;
using model::LoudspeakerClusterImpl;
using testing::AcousticRig;

// Tags under which the recorder counts the cluster's mute, gain, delay and EQ notifications.
constexpr uint64_t ASPECT_MUTE = changeTag("lsg");
constexpr uint64_t ASPECT_GAIN = changeTag("lsh");
constexpr uint64_t ASPECT_DELAY = changeTag("lsi");
constexpr uint64_t ASPECT_EQ = changeTag("lsm");

// Cluster scope and +3 dB unless told otherwise; no delay is set.
acoustics::FilterDataSet clusterSet(const std::string& type, double gainDb = 3.0, FilterScope scope = FilterScope::Cluster)
{
    acoustics::FilterDataSet set;
    set.scope = scope;
    set.type = type;
    set.preset = "P";
    set.gain = gainDb;
    return set;
}

// A filter object carrying only scope and type, for the setActiveEQs tests.
std::shared_ptr<acoustics::UniversalFilter> clusterFilter(const std::string& type, FilterScope scope = FilterScope::Cluster)
{
    auto f = std::make_shared<acoustics::UniversalFilter>();
    f->setScope(scope);
    f->setType(type);
    return f;
}

struct Recorded
{
    Recorded() { cluster->AddListener(&recorder, ChangeAspect::DefaultChangeAspect()); }
    // The destructor body runs before the members are destroyed, so the listener leaves while the
    // cluster and recorder both exist.
    ~Recorded() { cluster->RemoveListener(&recorder); }
    std::shared_ptr<LoudspeakerClusterImpl> cluster = std::make_shared<LoudspeakerClusterImpl>();
    testing::ChangeRecorder recorder;
};

TEST(ClusterControls, NewClusterIsNeutral)
{
    LoudspeakerClusterImpl cluster;
    EXPECT_EQ(cluster.getGain(), 0.0);
    EXPECT_EQ(cluster.getDelay(), 0.0);
    EXPECT_FALSE(cluster.getMute());
    EXPECT_TRUE(cluster.listFilters().empty());
    // 60 dB less a gain of 0.
    EXPECT_EQ(cluster.getHeadroom(), 60.0);
}

TEST(ClusterControls, GainClampsBelowAndNotifiesOncePerChange)
{
    Recorded r;
    // The setter returns the value it took: −80 is clamped to −60.
    EXPECT_EQ(r.cluster->setGain(-80.0), -60.0);
    EXPECT_NEAR(r.cluster->getGain(), -60.0, 1e-12);
    EXPECT_EQ(r.cluster->setGain(12.0), 12.0);
    // Setting 12 again sends nothing, so the two notifications are −60 and the first 12.
    EXPECT_EQ(r.cluster->setGain(12.0), 12.0);
    EXPECT_NEAR(r.cluster->getGain(), 12.0, 1e-12);
    EXPECT_EQ(r.recorder.count(ASPECT_GAIN), 2u);
}

// A value that is not finite, or a gain whose factor is not, keeps what was there.
TEST(ClusterControls, NonFiniteGainOrDelayChangesNothing)
{
    Recorded r;
    r.cluster->setGain(6.0);
    r.cluster->setDelay(5.0);
    const auto heardBefore = r.recorder.messages().size();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 6200 and 1e308 are finite, but their factors overflow a double: 10^(6200/20) = 10^310
    // exceeds about 1.8e308.
    for (double v : { nan, inf, -inf, 6200.0, 1e308 }) {
        EXPECT_NEAR(r.cluster->setGain(v), 6.0, 1e-12) << v;
        EXPECT_NEAR(r.cluster->getGain(), 6.0, 1e-12) << v;
    }
    for (double v : { nan, inf, -inf }) {
        EXPECT_NEAR(r.cluster->setDelay(v), 5.0, 1e-12) << v;
        EXPECT_NEAR(r.cluster->getDelay(), 5.0, 1e-12) << v;
    }
    EXPECT_EQ(r.recorder.messages().size(), heardBefore);
    // The largest gain whose factor is finite is still taken.
    EXPECT_EQ(r.cluster->setGain(6000.0), 6000.0);
    EXPECT_NEAR(r.cluster->getGain(), 6000.0, 1e-9);
}

TEST(ClusterControls, DelayClampsToTenSeconds)
{
    Recorded r;
    // −5 clamps to 0, the current delay, so nothing is sent.
    EXPECT_EQ(r.cluster->setDelay(-5.0), 0.0);
    EXPECT_EQ(r.cluster->getDelay(), 0.0);
    EXPECT_EQ(r.recorder.count(ASPECT_DELAY), 0u);
    // Delay is in ms: 20000 clamps to 10000, ten seconds.
    EXPECT_EQ(r.cluster->setDelay(20000.0), 10000.0);
    EXPECT_EQ(r.cluster->getDelay(), 10000.0);
    EXPECT_EQ(r.recorder.count(ASPECT_DELAY), 1u);
}

TEST(ClusterControls, MuteNotifiesOnlyOnChange)
{
    Recorded r;
    r.cluster->setMute(true);
    r.cluster->setMute(true);
    EXPECT_TRUE(r.cluster->getMute());
    EXPECT_EQ(r.recorder.count(ASPECT_MUTE), 1u);
    r.cluster->setMute(false);
    EXPECT_EQ(r.recorder.count(ASPECT_MUTE), 2u);
}

TEST(ClusterFilters, OnlyClusterScopeIsAccepted)
{
    Recorded r;
    EXPECT_FALSE(r.cluster->addFilter(clusterSet("Shade", 3.0, FilterScope::Loudspeaker)));
    EXPECT_TRUE(r.cluster->listFilters().empty());
    auto nanSet = clusterSet("Shade");
    nanSet.gain = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(r.cluster->addFilter(nanSet));
    // One null entry or one filter of another scope rejects the whole list; an empty list is
    // rejected too.
    EXPECT_FALSE(r.cluster->setActiveEQs({ nullptr, clusterFilter("X", FilterScope::System) }, true));
    EXPECT_FALSE(r.cluster->setActiveEQs({}, true));
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), 0u);
}

TEST(ClusterFilters, SameTypeReplacesOtherTypesAppend)
{
    Recorded r;
    EXPECT_TRUE(r.cluster->addFilter(clusterSet("Shade", 3.0)));
    // Same type replaces the earlier filter; both adds notify.
    EXPECT_TRUE(r.cluster->addFilter(clusterSet("Shade", -3.0)));
    auto list = r.cluster->listFilters();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NEAR(list[0].gain, -3.0, 1e-9);
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), 2u);

    EXPECT_TRUE(r.cluster->addFilter(clusterSet("Air", 1.0)));
    list = r.cluster->listFilters();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, "Shade");
    EXPECT_EQ(list[1].type, "Air");
    EXPECT_EQ(list[1].scope, FilterScope::Cluster);
}

// Presets from a hardware file carry an index; it does not tell two EQs of one type apart.
TEST(ClusterFilters, TypeNameAloneIdentifiesAnEQ)
{
    Recorded r;
    auto first = clusterFilter("Shade");
    first->setIndex(1);
    auto second = clusterFilter("Shade");
    second->setIndex(2);
    auto otherCase = clusterFilter("SHADE");
    // The indices 1 and 2 do not keep the two "Shade" filters apart, so the second replaces the
    // first. "SHADE" is kept beside them, so this match is case-sensitive, unlike removeFilter.
    // One notification per entry.
    EXPECT_TRUE(r.cluster->setActiveEQs({ first, second, otherCase }, false));
    const auto list = r.cluster->listFilters();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, "Shade");
    EXPECT_EQ(list[1].type, "SHADE");
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), 3u);
}

TEST(ClusterFilters, SameObjectAgainSendsNothing)
{
    Recorded r;
    auto f = clusterFilter("Shade");
    EXPECT_TRUE(r.cluster->setActiveEQs({ f }, false));
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), 1u);
    // Handing in the same object again sends nothing and adds nothing.
    EXPECT_TRUE(r.cluster->setActiveEQs({ f }, true));
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), 1u);
    EXPECT_EQ(r.cluster->listFilters().size(), 1u);
}

// A removed filter changes the sound as an added one does: the cluster announces it (the engine
// cancels running measurements on it); a removal that finds nothing announces nothing.
TEST(ClusterFilters, RemoveIgnoresCaseAndAnnouncesWhatItRemoved)
{
    Recorded r;
    r.cluster->addFilter(clusterSet("Shade"));
    r.cluster->addFilter(clusterSet("Air"));
    const auto heard = r.recorder.count(ASPECT_EQ);
    EXPECT_FALSE(r.cluster->removeFilter("Nothing"));
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), heard) << "nothing removed";
    EXPECT_TRUE(r.cluster->removeFilter("sHADE"));
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), heard + 1) << "one filter removed";
    ASSERT_EQ(r.cluster->listFilters().size(), 1u);
    EXPECT_EQ(r.cluster->listFilters()[0].type, "Air");
    // One notification for everything removed at once; the second call finds nothing and sends
    // nothing.
    r.cluster->removeAllFilters();
    EXPECT_TRUE(r.cluster->listFilters().empty());
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), heard + 2) << "the rest removed";
    r.cluster->removeAllFilters();
    EXPECT_EQ(r.recorder.count(ASPECT_EQ), heard + 2) << "nothing left to remove";
}

TEST(ClusterFilters, CombineLeavesMagnitudeUnitsEvenWithoutFilters)
{
    LoudspeakerClusterImpl cluster;
    // A power gain of 4 comes back as magnitude 2 with no filters active; band 5 stands for any
    // band.
    CepstralBasis response(CepstralBasis::power, CepstralBasis::delay, 4.0, 0.0);
    cluster.combineWithActiveEqs(response);
    EXPECT_EQ(response.getGainUnit(), CepstralBasis::magnitude);
    EXPECT_NEAR(response.getGains()[5], 2.0, 1e-12);

    cluster.addFilter(clusterSet("Shade", 6.0));
    CepstralBasis flat(CepstralBasis::magnitude, 1.0);
    cluster.combineWithActiveEqs(flat);
    // +6 dB on a flat magnitude of 1 gives about 1.995.
    EXPECT_NEAR(flat.getGains()[10], std::pow(10.0, 6.0 / 20.0), 1e-9);
}

TEST(ClusterHeadroom, SixtyLessTheGainWithoutChannels)
{
    AcousticRig rig;
    rig.cluster->setGain(6.0);
    // 60 − 6 = 54.
    EXPECT_NEAR(rig.cluster->getHeadroom(), 54.0, 1e-12);
    // A loudspeaker without channels has 60 dB too.
    rig.cluster->addChild(testing::speaker("Bare"));
    EXPECT_NEAR(rig.cluster->getHeadroom(), 54.0, 1e-12);
}

// Two loudspeakers of two channels each: the least channel headroom, less the cluster gain.
TEST(ClusterHeadroom, LeastChannelMaxGainLessTheGain)
{
    AcousticRig rig;
    std::vector<std::shared_ptr<hardware::AmpChanImpl>> channels;
    const double mivs[2][2] = { { 10.0, 5.0 }, { 20.0, 8.0 } };
    for (int s = 0; s < 2; ++s) {
        auto speaker = testing::speaker("Lumo-C1");
        speaker->setElectroAcousticMap(testing::twoDataSets(true));
        speaker->setElectroAcousticData("SetA");
        rig.cluster->addChild(speaker);
        for (int c = 0; c < 2; ++c) {
            auto channel = speaker->getAmpChannels().at(c);
            channel->setActiveEQs({ testing::channelPreset(c, channel->getConnectionName(), "Flat", mivs[s][c]) }, false);
            channels.push_back(channel);
        }
    }
    // The least calcMaxGain of the four channels on a flat response. The expected headroom is that
    // less the gain, least + 4.
    double least = std::numeric_limits<double>::max();
    for (const auto& channel : channels)
        least = std::min(least, channel->calcMaxGain(CepstralBasis(CepstralBasis::magnitude, 1.0)));
    ASSERT_TRUE(std::isfinite(least));
    ASSERT_NE(least, 0.0);
    rig.cluster->setGain(-4.0);
    EXPECT_NEAR(rig.cluster->getHeadroom(), least + 4.0, 1e-9);
    // The highest channel value would give another answer: the minimum is taken.
    double most = -std::numeric_limits<double>::max();
    for (const auto& channel : channels)
        most = std::max(most, channel->calcMaxGain(CepstralBasis(CepstralBasis::magnitude, 1.0)));
    // Checks that the channels differ, so taking the maximum would fail the test.
    EXPECT_GT(most, least);
}

TEST(ClusterAlgorithms, IntersectionOfEveryLoudspeaker)
{
    using BeamAlgorithm = acoustics::BeamSteer::BeamAlgorithm;
    const auto offering = [](std::vector<BeamAlgorithm> list) {
        auto s = testing::speaker("Beam");
        hardware::LoudspeakerImpl::SpeakerFields fields(*s);
        fields.algorithmTypes = std::move(list);
        return s;
    };
    LoudspeakerClusterImpl cluster;
    // With no loudspeakers the cluster offers nothing.
    EXPECT_TRUE(cluster.getAlgorithmTypes().empty());
    cluster.addChild(offering({ BeamAlgorithm::AsymmetricalSpiral, BeamAlgorithm::SymmetricalSpreadSteer, BeamAlgorithm::AsymmetricalSteer }));
    cluster.addChild(offering({ BeamAlgorithm::AsymmetricalSteer, BeamAlgorithm::AsymmetricalSpiral }));
    // Only the two algorithms both loudspeakers offer remain, in the second loudspeaker's order
    // rather than the first's.
    EXPECT_EQ(cluster.getAlgorithmTypes(), (std::vector<BeamAlgorithm>{ BeamAlgorithm::AsymmetricalSteer, BeamAlgorithm::AsymmetricalSpiral }));
    // One loudspeaker offering nothing empties the result.
    cluster.addChild(offering({}));
    EXPECT_TRUE(cluster.getAlgorithmTypes().empty());
}

} // namespace
} // namespace velmora
