/*
 * Checks an amplifier channel's filter list, its beam EQs, its cloning and its maximum-gain
 * calculation. A ChangeRecorder attached under the default aspect counts ASPECT_AMP_EQ messages,
 * so each expected count pins down which calls announce a change and which stay silent. The
 * maximum-gain cases share MaxGainModel, which builds a linked model with one loudspeaker whose
 * first channel holds a single preset. Each case then alters one input (drive level, MIV,
 * stimulus, basis gain, filters or drivers) and compares the result with the baseline or with
 * zero.
 */
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Transformer.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora {
namespace {

using acoustics::CepstralBasis;
using acoustics::FilterDataSet;
using acoustics::FilterScope;
using hardware::AmpChanImpl;
using hardware::ASPECT_AMP_EQ;

// Builds a data set with only scope and type set; every other field keeps its default, which
// addFilter accepts as the later success shows.
FilterDataSet channelSet(const std::string& type, FilterScope scope = FilterScope::AmpChannel)
{
    FilterDataSet set;
    set.scope = scope;
    set.type = type;
    return set;
}

TEST(AmpChannel, AddFilterTakesOnlyFiniteChannelScope)
{
    AmpChanImpl channel("LF", 0);
    testing::ChangeRecorder recorder;
    channel.AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // A loudspeaker-scoped set is refused and leaves the list empty.
    EXPECT_FALSE(channel.addFilter(channelSet("LF", FilterScope::Loudspeaker)));
    EXPECT_TRUE(channel.listFilters().empty());
    auto bad = channelSet("LF");
    // A NaN delay makes an otherwise valid channel-scoped set fail, so the refusal rests on the
    // value alone.
    bad.delay = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(channel.addFilter(bad));
    EXPECT_TRUE(channel.addFilter(channelSet("LF")));
    EXPECT_EQ(channel.listFilters().size(), 1u);
    // Only the accepted add is announced; the two refusals send nothing, and the single message
    // names the channel itself as its source.
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 1u);
    EXPECT_EQ(recorder.messages()[0].source, &channel);
}

TEST(AmpChannel, ReplacementAndRemoval)
{
    AmpChanImpl channel("LF", 0);
    testing::ChangeRecorder recorder;
    channel.AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // a and b share the type LF, while upper differs from them only in letter case.
    const auto a = testing::channelPreset(0, "LF", "A", 1);
    const auto b = testing::channelPreset(1, "LF", "B", 1);
    const auto upper = testing::channelPreset(2, "lf", "C", 1);
    // Sends two messages: LF and lf are stored as separate entries because replacement matches
    // type with case, which the later removal of both confirms.
    channel.setActiveEQs({ a, upper }, false);
    // b has a's exact type LF, so it takes a's slot at index 0 instead of being appended; that is
    // the third message.
    EXPECT_TRUE(channel.setActiveEQs({ b }, false));
    EXPECT_EQ(channel.getActiveEQs()[0], b) << "replaced in place";
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 3u);
    // Passing the very object already stored still returns true but is not a change.
    EXPECT_TRUE(channel.setActiveEQs({ b }, false)) << "same object: true";
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 3u) << "same object: no message";
    // No entry has type mf in any letter case, so nothing is removed.
    EXPECT_FALSE(channel.removeFilter("mf"));
    // Removal ignores case, so LF and lf both go in one call that sends a single message, bringing
    // the count to 4.
    EXPECT_TRUE(channel.removeFilter("Lf")) << "both letter cases go";
    EXPECT_TRUE(channel.getActiveEQs().empty());
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 4u);
    // Called on an empty list, so there is no change to announce.
    channel.removeAllFilters();
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 4u) << "nothing removed, nothing sent";
    channel.setActiveEQs({ a }, false);
    // With the flag set, an empty list empties the channel; the call returns false and the count
    // stays at 5, the value left by the add just before.
    EXPECT_FALSE(channel.setActiveEQs({}, true));
    EXPECT_TRUE(channel.getActiveEQs().empty());
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 5u);
}

TEST(AmpChannel, BeamEQsAndClone)
{
    AmpChanImpl channel("HF", 1);
    testing::ChangeRecorder recorder;
    channel.AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // Allocates two beams; only beam 1 gets an entry, keyed by 5, holding a flat -4 dB basis.
    AmpChanImpl::BeamEQs beams(2);
    beams[1].emplace(5, CepstralBasis(CepstralBasis::decibel, -4.0));
    channel.setBeamEQs(beams);
    channel.setLimiterGain(0.25);
    const auto filter = testing::channelPreset(0, "HF", "A", 1);
    channel.setActiveEQs({ filter }, false);
    // The lookup goes to the beam first, then to the key; 1,5 hits the stored -4 dB.
    EXPECT_EQ(channel.getBeamEQ(1, 5).getGains()[0], -4.0);
    // Beam 2 is one past the two allocated beams, so the lookup falls back to a flat basis instead
    // of indexing out of range.
    EXPECT_EQ(channel.getBeamEQ(2, 5).getGains()[0], 0.0) << "beam equal to the count";
    // A missing key inside an existing beam also falls back; the flat basis has 28 bands.
    EXPECT_EQ(channel.getBeamEQ(1, 4).getBandCount(), 28u);

    // A child transformer is added so the clone's copy of children can be checked.
    channel.addChild(std::make_shared<hardware::Transformer>("HF", 1, 70));
    // clone hands back an owning raw pointer, which the unique_ptr takes over.
    const std::unique_ptr<AmpChanImpl> copy(channel.clone(false));
    EXPECT_NE(copy->getUid(), channel.getUid());
    // The copy is detached but keeps the name, index, limiter gain, the same EQ object and the
    // copied beam EQs.
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getConnectionName(), "HF");
    EXPECT_EQ(copy->getChannelIndex(), 1u);
    EXPECT_EQ(copy->getLimiterGain(), 0.25);
    EXPECT_EQ(copy->getActiveEQs()[0], filter);
    EXPECT_EQ(copy->getBeamEQ(1, 5).getGains()[0], -4.0);
    // Listeners carry over, so the recorder would also hear the copy.
    EXPECT_TRUE(copy->HasListener(&recorder));
    ASSERT_EQ(copy->getChildren<hardware::Transformer>().size(), 1u);
    // The child is cloned, not shared: the copy holds a different transformer object.
    EXPECT_NE(copy->getChildren<hardware::Transformer>()[0], channel.getChildren<hardware::Transformer>()[0]);
    // Detaches the listener the copy inherited before the copy and the recorder go out of scope.
    copy->RemoveListener(&recorder);
}

// Fixture for maximum gain: a loudspeaker held by the model, with SetA selected and the preset
// first active on its first channel.
struct MaxGainModel
{
    MaxGainModel()
    {
        speaker = model->addSpeaker(testing::speaker("Lumo-C1"));
        speaker->setElectroAcousticMap(testing::twoDataSets(true));
        speaker->setElectroAcousticData("SetA");
        channel = speaker->getAmpChannels().at(0);
        first = testing::channelPreset(0, "LF", "First", 10.0);
        // first is kept as a member so cases can change its MIV in place.
        channel->setActiveEQs({ first }, false);
    }
    // Evaluates with a flat magnitude basis of 1.0; every case compares against this call.
    double maxGain() const { return channel->calcMaxGain(CepstralBasis(CepstralBasis::magnitude, 1.0)); }

    // Declared first, so it is initialised before the constructor body adds the loudspeaker to it.
    std::shared_ptr<testing::LinkModel> model = testing::LinkModel::create();
    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
    std::shared_ptr<AmpChanImpl> channel;
    std::shared_ptr<acoustics::UniversalFilter> first;
};

TEST(MaxGain, FollowsDriveLevelAndFirstMIV)
{
    MaxGainModel m;
    // The baseline must be finite and non-zero, because zero is the answer for every
    // non-computable case.
    const double base = m.maxGain();
    ASSERT_TRUE(std::isfinite(base));
    ASSERT_NE(base, 0.0);
    // Raising the drive level by 6 dB lowers the maximum gain by exactly 6 dB.
    m.model->root->setDriveLeveldBu(m.model->root->getDriveLeveldBu() + 6.0);
    EXPECT_NEAR(m.maxGain(), base - 6.0, 1e-9);
    // Restores the drive level so only the MIV change acts next.
    m.model->root->setDriveLeveldBu(m.model->root->getDriveLeveldBu() - 6.0);
    m.first->setMiv(20.0);
    // Going from MIV 10 to 20 doubles it and raises the gain by 20·log10(2), about 6.02 dB.
    EXPECT_NEAR(m.maxGain(), base + 20.0 * std::log10(2.0), 1e-9);
    // Only the first EQ counts: a second neither changes the response nor supplies the MIV.
    auto second = testing::channelPreset(1, "LF-2", "Second", 1000.0);
    // second's type LF-2 differs from LF, so it is added after first instead of replacing it, and
    // first stays at index 0.
    m.channel->setActiveEQs({ second }, false);
    EXPECT_NEAR(m.maxGain(), base + 20.0 * std::log10(2.0), 1e-9);
}

TEST(MaxGain, NotComputableCasesAnswerZero)
{
    {
        MaxGainModel m;
        // Each block builds a fresh model so only one input is broken at a time; an unknown
        // stimulus name gives 0.
        m.model->root->setStimulus("NoSuchStimulus");
        EXPECT_EQ(m.maxGain(), 0.0) << "unknown stimulus";
    }
    {
        MaxGainModel m;
        // An MIV of 0 gives 0 rather than a non-finite value.
        m.first->setMiv(0.0);
        EXPECT_EQ(m.maxGain(), 0.0) << "MIV 0";
    }
    {
        MaxGainModel m;
        // A zero or an infinite basis gain is turned down the same way.
        EXPECT_EQ(m.channel->calcMaxGain(CepstralBasis(CepstralBasis::magnitude, 0.0)), 0.0) << "Q 0";
        EXPECT_EQ(m.channel->calcMaxGain(CepstralBasis(CepstralBasis::magnitude, std::numeric_limits<double>::infinity())), 0.0)
            << "non-finite";
    }
    {
        MaxGainModel m;
        // Without any active EQ there is no MIV to take.
        m.channel->removeAllFilters();
        EXPECT_EQ(m.maxGain(), 0.0) << "no active EQ";
        acoustics::FilterDataSet set;
        set.scope = FilterScope::AmpChannel;
        set.type = "LF";
        m.channel->addFilter(set);
        EXPECT_EQ(m.maxGain(), 0.0) << "a client filter carries MIV 0";
    }
    {
        MaxGainModel m;
        // Removing every transformer leaves the channel without a driver; each one is cast to Node
        // for removeChild.
        for (const auto& t : m.channel->getChildren<hardware::Transformer>())
            m.channel->removeChild(std::static_pointer_cast<Node>(t));
        EXPECT_EQ(m.maxGain(), 0.0) << "no driver";
    }
    // A standalone channel has no model above it, and even with a preset active it answers 0.
    AmpChanImpl outside("LF", 0);
    outside.setActiveEQs({ testing::channelPreset(0, "LF", "A", 10) }, false);
    EXPECT_EQ(outside.calcMaxGain(CepstralBasis(CepstralBasis::magnitude, 1.0)), 0.0) << "outside a model";
}

} // namespace
} // namespace velmora
