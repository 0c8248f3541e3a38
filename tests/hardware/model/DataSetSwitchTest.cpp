/*
 * Checks how a loudspeaker builds and rebuilds its amplifier channels when its current
 * electro-acoustic data set is selected, switched, cleared or copied. testing::twoDataSets
 * supplies a map with SetA and SetB, paired or not. channelsOf reduces the channels to connection
 * name, index and transformer names so a whole layout can be compared at once. loaded selects a
 * data set and applies its channel presets, which gives each case a populated start. Further cases
 * check which channels keep their identity across a switch, that transformers are per-channel
 * copies, and how EQ presets and beam EQs reach the channels.
 */
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using acoustics::FilterScope;
using hardware::AmpChanImpl;
using hardware::LoudspeakerImpl;
using hardware::Transformer;

// connection name, channel index and transformer names of each channel, in child order.
struct ChannelView
{
    std::string name;
    uint32_t index;
    std::vector<std::string> transformers;
    // Compares every field, so transformer order matters.
    bool operator==(const ChannelView& o) const
    {
        return name == o.name && index == o.index && transformers == o.transformers;
    }
};

std::vector<ChannelView> channelsOf(const LoudspeakerImpl& s)
{
    std::vector<ChannelView> result;
    for (const auto& c : s.getAmpChannels()) {
        // Transformer names are filled in from the channel's children, in child order.
        ChannelView v{ c->getConnectionName(), c->getChannelIndex(), {} };
        for (const auto& t : c->getChildren<Transformer>())
            v.transformers.push_back(t->getName());
        result.push_back(v);
    }
    return result;
}

// Fails the case if the selection is refused, then applies the current set's channel-scope presets
// with the flag set.
std::shared_ptr<LoudspeakerImpl> loaded(bool pairing, const std::string& first = "SetA")
{
    auto s = testing::speaker("Lumo-C1");
    s->setElectroAcousticMap(testing::twoDataSets(pairing));
    EXPECT_TRUE(s->setElectroAcousticData(first));
    // An empty name reads back the current data set; the weak pointer is locked for use.
    const auto data = s->getElectroAcousticData("").lock();
    s->setActiveEQs(data->getEQPresets(FilterScope::AmpChannel, "", true), true);
    return s;
}

TEST(DataSets, SelectionRules)
{
    const auto s = testing::speaker("Lumo-C1");
    // Clearing a loudspeaker with nothing selected succeeds and leaves no channels.
    EXPECT_TRUE(s->setElectroAcousticData(""));
    EXPECT_TRUE(s->getAmpChannels().empty());
    EXPECT_FALSE(s->setElectroAcousticData("SetA")) << "empty map";
    s->setElectroAcousticMap(testing::twoDataSets(true));
    EXPECT_FALSE(s->setElectroAcousticData("seta")) << "case matters in the map";
    ASSERT_TRUE(s->setElectroAcousticData("SetA"));
    EXPECT_TRUE(s->isFullyLoaded());
    // SetA yields LF at index 0 and HF at index 1, each holding one transformer of the same name.
    EXPECT_EQ(channelsOf(*s), (std::vector<ChannelView>{ { "LF", 0, { "LF" } }, { "HF", 1, { "HF" } } }));
    const auto ids = s->getChildrenIds<AmpChanImpl>();
    // Reselecting the current set is refused and keeps the same channel objects.
    EXPECT_FALSE(s->setElectroAcousticData("SetA")) << "already current";
    EXPECT_EQ(s->getChildrenIds<AmpChanImpl>(), ids);
}

TEST(DataSets, PairedSwitchKeepsChannelsAndSwapsPresets)
{
    const auto s = loaded(true);
    const auto before = s->getAmpChannels();
    // Sets per-channel state that a paired switch must keep.
    before[0]->setLimiterGain(0.5);
    AmpChanImpl::BeamEQs beams(1);
    beams[0].emplace(0, acoustics::CepstralBasis(acoustics::CepstralBasis::decibel, 3.0));
    before[0]->setBeamEQs(beams);
    const auto oldPreset = before[0]->getActiveEQs().at(0);

    // A paired switch keeps the channel objects, gives LF the SetB transformer lf and SetB's
    // preset with MIV 20, and keeps its limiter gain and beam EQ.
    ASSERT_TRUE(s->setElectroAcousticData("SetB"));
    const auto after = s->getAmpChannels();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(channelsOf(*s), (std::vector<ChannelView>{ { "LF", 0, { "lf" } }, { "HF", 1, { "HF" } } }));
    const auto newPreset = after[0]->getActiveEQs().at(0);
    EXPECT_NE(newPreset, oldPreset);
    EXPECT_EQ(newPreset->getMiv(), 20.0);
    EXPECT_EQ(after[0]->getLimiterGain(), 0.5);
    EXPECT_EQ(after[0]->getBeamEQ(0, 0).getGains()[0], 3.0);
    // The channel's transformer is its own copy of the new data set's (a node has one parent).
    const auto held = after[0]->getChildren<Transformer>()[0];
    const auto source = s->getElectroAcousticData("SetB").lock()->transformers[0];
    EXPECT_NE(held, source);
    EXPECT_EQ(held->getName(), source->getName());
    EXPECT_EQ(held->getIndex(), source->getIndex());
}

TEST(DataSets, UnpairedSwitchHoldsExactlyTheNewTransformers)
{
    const auto s = loaded(false);
    const auto lf = s->getAmpChannels()[0];
    ASSERT_TRUE(s->setElectroAcousticData("SetB"));
    // LF paired (kept); HF left with its emptied channel; MF and SUB got channels of their own.
    EXPECT_EQ(channelsOf(*s), (std::vector<ChannelView>{ { "LF", 0, { "LF" } }, { "MF", 1, { "MF" } }, { "SUB", 2, { "SUB" } } }));
    // LF is the same object it was before the switch.
    EXPECT_EQ(s->getAmpChannels()[0], lf);
    // The new channels are heard.
    testing::ChangeRecorder recorder;
    // Subscribing to the loudspeaker is enough: a preset for the new SUB channel yields one
    // ASPECT_AMP_EQ message through it.
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    s->setActiveEQs(s->getElectroAcousticData("").lock()->getEQPresets(FilterScope::AmpChannel, "SUB", true), false);
    EXPECT_EQ(recorder.count(hardware::ASPECT_AMP_EQ), 1u);
    s->RemoveListener(&recorder);
    // Back again.
    ASSERT_TRUE(s->setElectroAcousticData("SetA"));
    EXPECT_EQ(channelsOf(*s), (std::vector<ChannelView>{ { "LF", 0, { "LF" } }, { "HF", 1, { "HF" } } }));
}

TEST(DataSets, ClearingDismantlesAndUnsubscribes)
{
    const auto s = loaded(true);
    const auto channels = s->getAmpChannels();
    // Clearing the selection empties the channel list, and the loudspeaker is no longer fully
    // loaded.
    ASSERT_TRUE(s->setElectroAcousticData(""));
    EXPECT_TRUE(s->getAmpChannels().empty());
    EXPECT_FALSE(s->isFullyLoaded());
    // Each dismantled channel has lost the loudspeaker as a listener, its transformers and its
    // parent.
    for (const auto& c : channels) {
        EXPECT_FALSE(c->HasListener(static_cast<IChangeListener*>(s.get())));
        EXPECT_TRUE(c->getChildren<Transformer>().empty());
        EXPECT_EQ(c->getParent(), nullptr);
    }
}

TEST(DataSets, TwoLoudspeakersShareTheDataSetButNotItsNodes)
{
    const auto map = testing::twoDataSets(true);
    const auto a = testing::speaker("Lumo-C1");
    const auto b = testing::speaker("Lumo-C1");
    // Both loudspeakers hold the same map object.
    a->setElectroAcousticMap(map);
    b->setElectroAcousticMap(map);
    a->setElectroAcousticData("SetA");
    b->setElectroAcousticData("SetA");
    // Each loudspeaker builds its own channels.
    EXPECT_NE(a->getAmpChannels()[0], b->getAmpChannels()[0]);
    const auto ta = a->getAmpChannels()[0]->getChildren<Transformer>()[0];
    const auto tb = b->getAmpChannels()[0]->getChildren<Transformer>()[0];
    EXPECT_NE(ta, tb) << "one transformer node under two channels";
    // The drivers below are copies too, while the measured data behind them stays shared.
    const auto da = ta->getChildren<hardware::Transducer>();
    const auto db = tb->getChildren<hardware::Transducer>();
    ASSERT_EQ(da.size(), db.size());
    for (std::size_t i = 0; i < da.size(); ++i)
    {
        EXPECT_NE(da[i], db[i]);
        EXPECT_EQ(da[i]->getPolar(), db[i]->getPolar());
    }
}

TEST(DataSets, CopiesHoldCopiedTransformersAndSwitchCleanly)
{
    // Runs the same checks with the paired and the unpaired map.
    for (const bool pairing : { true, false }) {
        const auto s = loaded(pairing);
        // The clone's first channel holds its own transformer, not the data set's, and reports to
        // the copy rather than to the source.
        const std::shared_ptr<LoudspeakerImpl> copy(s->clone(false));
        ASSERT_EQ(copy->getAmpChannels().size(), 2u);
        const auto copied = copy->getAmpChannels()[0]->getChildren<Transformer>()[0];
        EXPECT_NE(copied, s->getElectroAcousticData("").lock()->transformers[0]);
        EXPECT_TRUE(copy->getAmpChannels()[0]->HasListener(static_cast<IChangeListener*>(copy.get())));
        EXPECT_FALSE(copy->getAmpChannels()[0]->HasListener(static_cast<IChangeListener*>(s.get())));

        // After a switch on the copy, each channel holds exactly one transformer.
        ASSERT_TRUE(copy->setElectroAcousticData("SetB"));
        for (const auto& channel : channelsOf(*copy))
            EXPECT_EQ(channel.transformers.size(), 1u) << channel.name << " pairing " << pairing;
        // Clearing the copy dismantles its channels.
        ASSERT_TRUE(copy->setElectroAcousticData(""));
        EXPECT_TRUE(copy->getAmpChannels().empty());
    }
    // A copy made without a current data set builds its own channels on its first selection.
    const auto s = testing::speaker("Lumo-C1");
    s->setElectroAcousticMap(testing::twoDataSets(true));
    // s has a map but nothing selected.
    const std::shared_ptr<LoudspeakerImpl> copy(s->clone(false));
    ASSERT_TRUE(copy->setElectroAcousticData("SetA"));
    EXPECT_EQ(copy->getAmpChannels().size(), 2u);
    // The selection on the copy leaves the source without channels.
    EXPECT_TRUE(s->getAmpChannels().empty());
}

TEST(DataSets, ChannelFiltersAreForwardedOneByOne)
{
    const auto s = loaded(true);
    const auto data = s->getElectroAcousticData("").lock();
    auto first = testing::channelPreset(9, "LF", "A", 1.0);
    auto second = testing::channelPreset(10, "lf", "B", 1.0);
    auto nowhere = testing::channelPreset(11, "XX", "C", 1.0);
    // first and second both match channel 0 by type regardless of case and are handed to it
    // separately, so second ends as its only EQ; nowhere matches no channel.
    EXPECT_TRUE(s->setActiveEQs({ first, second, nowhere }, true));
    EXPECT_EQ(s->getAmpChannels()[0]->getActiveEQs(), (std::vector<std::shared_ptr<acoustics::UniversalFilter>>{ second }));
    EXPECT_EQ(s->getAmpChannels()[1]->getActiveEQs().size(), 1u) << "a channel without filters in the call keeps its EQs";
    EXPECT_TRUE(s->setActiveEQs({ nowhere }, false)) << "a channel filter counts even without its channel";
}

TEST(DataSets, BeamEQFallsBackToFlat)
{
    const auto s = loaded(true);
    // Neither pair has a stored entry, so both fall back to a flat 28-band basis of 0 dB.
    for (const auto& [beam, channel] : std::vector<std::pair<uint64_t, uint64_t>>{ { 0, 7 }, { 3, 0 } }) {
        const auto basis = s->getBeamEQ(beam, channel);
        ASSERT_EQ(basis.getBandCount(), 28u);
        for (size_t i = 0; i < 28; ++i)
            EXPECT_EQ(basis.getGains()[i], 0.0);
    }
}

TEST(DataSets, CombineWithNoEQsOnlyConverts)
{
    const auto s = testing::speaker("Lumo-C1");
    acoustics::CepstralBasis basis(acoustics::CepstralBasis::decibel, 20.0);
    // With no active EQs only the unit changes, so band 5 reads 10^(20/20) = 10.
    s->combineWithActiveEqs(basis);
    EXPECT_EQ(basis.getGainUnit(), acoustics::CepstralBasis::magnitude);
    EXPECT_NEAR(basis.getGains()[5], 10.0, 1e-12);
}

} // namespace
} // namespace velmora
