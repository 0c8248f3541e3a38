/*
 * Unit tests for a loudspeaker's defaults, mute, coverage angle clamping, filters, active EQs,
 * change messages, cloning and driver locations. The helpers build loudspeaker-scope filters and
 * filter data sets. Most tests attach a ChangeRecorder as a listener, which counts messages per
 * aspect. These tests check both the resulting state and how many messages each call sent. Tests
 * that need an amplifier link build it through LinkModel.
 */
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Transducer.h"
#include "tests/hardware/model/ChangeRecorder.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora {
namespace {

using acoustics::FilterDataSet;
using acoustics::FilterScope;
using acoustics::UniversalFilter;
using hardware::ASPECT_AMP_EQ;
using hardware::ASPECT_SPEAKER_EQ;
using hardware::ASPECT_SPEAKER_MUTE;
using hardware::LoudspeakerImpl;

// Each call returns a new object, so two calls with the same type give distinct filters, which the
// active EQ replacement tests depend on.
std::shared_ptr<UniversalFilter> speakerFilter(const std::string& type, const std::string& preset = "")
{
    auto f = std::make_shared<UniversalFilter>();
    f->setScope(FilterScope::Loudspeaker);
    f->setType(type);
    f->setPreset(preset);
    return f;
}

// Only scope, type and gain are set; all other fields keep their defaults.
FilterDataSet filterSet(const std::string& type, FilterScope scope, double gain = 0.0)
{
    FilterDataSet set;
    set.scope = scope;
    set.type = type;
    set.gain = gain;
    return set;
}

TEST(Loudspeaker, NewLoudspeakerDefaults)
{
    const auto s = testing::speaker("Lumo-C1");
    EXPECT_FALSE(s->getMute());
    EXPECT_EQ(s->getIndex(), 0u);
    EXPECT_FALSE(s->isBeamSteerable());
    EXPECT_EQ(static_cast<double>(s->getVerticalCoverageAngle()), 0.0);
    EXPECT_FALSE(s->getAllowControlOfGain() || s->getAllowControlOfDelay() || s->getAllowControlOfPolarity());
    // The expected default resolution is a single entry of 1.
    EXPECT_EQ(s->getSpeakerAmpResolution(), std::vector<uint64_t>{ 1 });
    EXPECT_TRUE(s->getSupportedAmps().empty());
    EXPECT_EQ(s->getConnectedAmpId(), 0u);
    EXPECT_FALSE(s->isFullyLoaded());
    EXPECT_EQ(s->getEffectiveEQPowerRatio(), 0.0);
    // g and d start at 7, so the test can see that a failing getBasicFilterValues leaves its
    // outputs unchanged.
    double g = 7, d = 7;
    EXPECT_FALSE(s->getBasicFilterValues(g, d));
    EXPECT_EQ(g, 7);
    const auto ray = s->getAxialRay();
    // The default axial ray points along +x.
    EXPECT_EQ(ray.direction.x, 1.0);
}

TEST(Loudspeaker, MuteSendsOneMessagePerChange)
{
    const auto s = testing::speaker("Lumo-C1");
    testing::ChangeRecorder recorder;
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    s->setMute(true);
    // Setting the same value again must send no second message, while toggleMute counts as a
    // change and sends one.
    s->setMute(true);
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_MUTE), 1u);
    s->toggleMute();
    EXPECT_FALSE(s->getMute());
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_MUTE), 2u);
    s->RemoveListener(&recorder);
}

TEST(Loudspeaker, CoverageAnglesAreClamped)
{
    const auto s = testing::speaker("Lumo-C1");
    // Both angles are out of range: vertical is clamped up to 0 and horizontal down to pi.
    s->setVerticalCoverageAngle(-0.5);
    s->setHorizontalCoverageAngle(4.0);
    EXPECT_EQ(static_cast<double>(s->getVerticalCoverageAngle()), 0.0);
    EXPECT_EQ(static_cast<double>(s->getHorizontalCoverageAngle()), 3.141592653589793);
}

TEST(Loudspeaker, BasicFilterIsClampedReplacedAndRemovedIgnoringCase)
{
    struct Case
    {
        double gain, delay, expectGain, expectDelay;
    };
    // These cases trace the clamps. Gain 75 becomes 60 and delay 12 becomes 10; gain -90 becomes
    // -60 and delay -1 becomes 0; -6 and 0.5 are in range and unchanged. The implied ranges are
    // [-60, 60] for gain and [0, 10] for delay.
    for (const Case c : { Case{ 75, 12, 60, 10 }, Case{ -6, 0.5, -6, 0.5 }, Case{ -90, -1, -60, 0 } }) {
        const auto s = testing::speaker("Lumo-C1");
        ASSERT_TRUE(s->setBasicFilter(c.gain, c.delay));
        double g = 0, d = 0;
        ASSERT_TRUE(s->getBasicFilterValues(g, d));
        // Gain is compared with a tolerance and delay exactly, since only the gain may not
        // round-trip bit for bit.
        EXPECT_NEAR(g, c.expectGain, 1e-9) << c.gain;
        EXPECT_DOUBLE_EQ(d, c.expectDelay);
    }
    const auto s = testing::speaker("Lumo-C1");
    s->setBasicFilter(1, 0);
    // A second basic filter replaces the first rather than adding to it, so the list keeps one
    // entry, typed "basic".
    s->setBasicFilter(2, 0);
    ASSERT_EQ(s->listFilters().size(), 1u);
    EXPECT_EQ(s->listFilters()[0].type, "basic");
    EXPECT_FALSE(s->removeFilter("treble"));
    // Removal by type ignores letter case: "treble" finds nothing, while "BASIC" removes "basic".
    EXPECT_TRUE(s->removeFilter("BASIC"));
    double g = 0, d = 0;
    EXPECT_FALSE(s->getBasicFilterValues(g, d));
}

TEST(Loudspeaker, NonFiniteFiltersAreRefused)
{
    const auto s = testing::speaker("Lumo-C1");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN gain and an infinite delay are each refused.
    EXPECT_FALSE(s->setBasicFilter(nan, 0));
    EXPECT_FALSE(s->setBasicFilter(0, inf));
    auto bad = filterSet("eq", FilterScope::Loudspeaker, 0);
    // A NaN inside the coefficients is refused, and so is an infinite negative gain. Nothing is
    // stored, and a finite -3 is then accepted.
    bad.reals = { 1.0, nan };
    bad.imags = { 0.0, 0.0 };
    EXPECT_FALSE(s->addFilter(bad));
    bad = filterSet("eq", FilterScope::Loudspeaker, -inf);
    EXPECT_FALSE(s->addFilter(bad));
    EXPECT_TRUE(s->listFilters().empty());
    EXPECT_TRUE(s->addFilter(filterSet("eq", FilterScope::Loudspeaker, -3)));
}

TEST(Loudspeaker, ActiveEQReplacementRules)
{
    const auto s = testing::speaker("Lumo-C1");
    testing::ChangeRecorder recorder;
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    const auto first = speakerFilter("basic");
    const auto second = speakerFilter("basic");
    EXPECT_TRUE(s->setActiveEQs({ first }, false));
    // second is a different object of the same type, so it replaces first, and each stored change
    // sends one message.
    EXPECT_TRUE(s->setActiveEQs({ second }, false));
    EXPECT_EQ(s->getActiveEQs(), (std::vector<std::shared_ptr<UniversalFilter>>{ second }));
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 2u);
    // The very same object again: stored nothing new, no message, still true.
    EXPECT_TRUE(s->setActiveEQs({ second }, false));
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 2u);
    // Another letter case is another type.
    s->setActiveEQs({ speakerFilter("BASIC") }, false);
    EXPECT_EQ(s->getActiveEQs().size(), 2u);
    // Two of one type in one call: the second stays, two messages.
    const auto a = speakerFilter("hf");
    const auto b = speakerFilter("hf");
    const auto before = recorder.count(ASPECT_SPEAKER_EQ);
    // a and b share a type: b replaces a within the same call, each step sends a message, and b
    // ends last.
    s->setActiveEQs({ a, b }, false);
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), before + 2);
    EXPECT_EQ(s->getActiveEQs().back(), b);
    // Replace with nothing usable: emptied, false, no message.
    const auto count = recorder.messages().size();
    auto system = speakerFilter("sys");
    system->setScope(FilterScope::System);
    // Unlike the calls with false above, which kept filters of other types, this call leaves the
    // list empty. A null entry and a system-scope filter are not stored, so the result is false.
    EXPECT_FALSE(s->setActiveEQs({ nullptr, system }, true));
    EXPECT_TRUE(s->getActiveEQs().empty());
    EXPECT_EQ(recorder.messages().size(), count);
    s->RemoveListener(&recorder);
}

TEST(Loudspeaker, RemovingFiltersIsAnnouncedWhenSomethingWent)
{
    const auto s = testing::speaker("Lumo-C1");
    testing::ChangeRecorder recorder;
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // On a loudspeaker without filters, clearing and a failed removal send nothing.
    s->removeAllFilters();
    EXPECT_FALSE(s->removeFilter("basic"));
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 0u);
    s->setBasicFilter(0, 0);
    s->addFilter(filterSet("eq", FilterScope::Loudspeaker));
    // Setting the basic filter and adding one more filter each send one message.
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 2u);
    EXPECT_TRUE(s->removeFilter("Basic"));
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 3u);
    s->removeAllFilters();
    // Clearing the one remaining filter sends a single message.
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), 4u);
    s->RemoveListener(&recorder);
}

TEST(Loudspeaker, RemoveActiveEQsByScopeText)
{
    const auto s = testing::speaker("Lumo-C1");
    s->setElectroAcousticMap(testing::twoDataSets(true));
    ASSERT_TRUE(s->setElectroAcousticData("SetA"));
    testing::ChangeRecorder recorder;
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    s->setActiveEQs({ speakerFilter("NearField", "One"), speakerFilter("Other", "One"), speakerFilter("NearField2", "One") }, false);
    const auto sent = recorder.count(ASPECT_SPEAKER_EQ);
    // Scope, type and preset are given in other letter cases and still match NearField. NearField2
    // stays, so the type must match whole and not as a prefix: three EQs become two, with one
    // message.
    s->removeActiveEQs("loudspeaker", "nearfield", "ONE");
    EXPECT_EQ(s->getActiveEQs().size(), 2u);
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), sent + 1);
    s->removeActiveEQs("Loudspeaker", "missing", "One");
    // An unknown type and a wrong scope remove nothing and send no message.
    s->removeActiveEQs("Cluster", "Other", "One");
    EXPECT_EQ(recorder.count(ASPECT_SPEAKER_EQ), sent + 1);
    EXPECT_EQ(s->getActiveEQs().size(), 2u);

    // Channel EQs: the channel by connection name ignoring case, the EQ by exact type and preset.
    const auto data = s->getElectroAcousticData("SetA").lock();
    // Puts the data set's amp-channel presets onto the channels so there is a channel EQ to
    // remove.
    s->setActiveEQs(data->getEQPresets(FilterScope::AmpChannel, "", true), true);
    const auto lf = s->getAmpChannels().front();
    ASSERT_EQ(lf->getActiveEQs().size(), 1u);
    // "lf" finds the channel, whose name is matched ignoring case, but not the EQ, whose type must
    // be exactly "LF", so nothing is removed. The second call uses "LF" and matches both, while
    // its scope text still matches in lower case.
    s->removeActiveEQs("AmpChannel", "lf", "Flat");
    EXPECT_EQ(lf->getActiveEQs().size(), 1u);
    s->removeActiveEQs("ampchannel", "LF", "Flat");
    EXPECT_TRUE(lf->getActiveEQs().empty());
    EXPECT_EQ(recorder.count(ASPECT_AMP_EQ), 3u); // two presets set, one removed
    s->RemoveListener(&recorder);
}

TEST(Loudspeaker, ChannelMessagesArePassedOnOthersAreNot)
{
    const auto s = testing::speaker("Lumo-C1");
    testing::ChangeRecorder recorder;
    s->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // An amp-EQ message is forwarded to listeners, a mute message is not, and a null message is
    // ignored. The forwarded message must be the very same pointer.
    ChangeMsg amp{ nullptr, ChangeAspect(ASPECT_AMP_EQ) };
    ChangeMsg mute{ nullptr, ChangeAspect(ASPECT_SPEAKER_MUTE) };
    s->OnChangeMsg(&amp);
    s->OnChangeMsg(&mute);
    s->OnChangeMsg(nullptr);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].message, &amp);
    s->RemoveListener(&recorder);
}

TEST(Loudspeaker, CopySharesFiltersAndAmplifierButNotMute)
{
    const auto model = testing::LinkModel::create();
    const auto s = model->addSpeaker(testing::speaker("Lumo-C1", { "Orvel-M" }));
    const auto amp = model->addAmp(testing::orvelM());
    ASSERT_TRUE(s->setConnectedAmp(amp->getUid(), true));
    s->setBasicFilter(-3, 0);
    // The clone gets a new uid and shares the same filter objects and the amplifier link. The
    // amplifier, however, still lists only the original loudspeaker.
    const std::shared_ptr<LoudspeakerImpl> copy(s->clone(false));
    EXPECT_NE(copy->getUid(), s->getUid());
    EXPECT_EQ(copy->getActiveEQs(), s->getActiveEQs());
    EXPECT_EQ(copy->getConnectedAmpId(), amp->getUid());
    EXPECT_EQ(amp->getConnectedLoudspeakers(), std::vector<uint64_t>{ s->getUid() });
    copy->setMute(true);
    EXPECT_FALSE(s->getMute());
    // Through another view the same kind of object comes back.
    const std::unique_ptr<hardware::HardwareComponent> viaComponent(static_cast<const hardware::HardwareComponent&>(*s).clone(false));
    EXPECT_NE(dynamic_cast<LoudspeakerImpl*>(viaComponent.get()), nullptr);
}

TEST(Loudspeaker, DriverLocationsPerChannel)
{
    const auto s = testing::speaker("Lumo-C1");
    auto map = std::make_shared<LoudspeakerImpl::DataSetMap>();
    (*map)["One"] = testing::dataSet("One", { { 0, "LF", { 0.1, 0, 0 } }, { 1, "HF", { 0, 0.2, 0 } } });
    s->setElectroAcousticMap(map);
    ASSERT_TRUE(s->setElectroAcousticData("One"));
    s->setLocation({ 1, 2, 3 });
    const auto locations = s->getTransducerLocsPerAmpChan();
    ASSERT_EQ(locations.size(), 2u);
    ASSERT_EQ(locations.at("LF").size(), 1u);
    // With the loudspeaker at (1, 2, 3) and no rotation set, the offsets are added directly: LF
    // lands at (1.1, 2, 3) and HF at y = 2.2.
    EXPECT_NEAR(locations.at("LF")[0].x, 1.1, 1e-12);
    EXPECT_NEAR(locations.at("LF")[0].y, 2.0, 1e-12);
    EXPECT_NEAR(locations.at("LF")[0].z, 3.0, 1e-12);
    EXPECT_NEAR(locations.at("HF")[0].y, 2.2, 1e-12);
}

} // namespace
} // namespace velmora
