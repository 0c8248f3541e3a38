// How a loudspeaker and its amp channels announce changes: after their own lock is released, never
// to a destroyed loudspeaker, and with channels of their own when two instances share a data set.

#include "core/NodeIndex.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using acoustics::FilterScope;
using hardware::AmpChanImpl;
using hardware::LoudspeakerImpl;

std::shared_ptr<acoustics::UniversalFilter> loudspeakerScopeFilter(const std::string& type)
{
    auto filter = std::make_shared<acoustics::UniversalFilter>();
    filter->setScope(FilterScope::Loudspeaker);
    filter->setType(type);
    filter->setPreset("p");
    return filter;
}

std::shared_ptr<LoudspeakerImpl> withDataSet()
{
    auto speaker = testing::speaker("Lumo-C1");
    speaker->setElectroAcousticMap(testing::twoDataSets(true));
    EXPECT_TRUE(speaker->setElectroAcousticData("SetA"));
    return speaker;
}

// Records, for every message, whether another thread could take the loudspeaker's lock at that
// moment: a listener (the cluster) may need it, or locks above it.
struct LockProbe : IChangeListener
{
    std::vector<const Lock*> locks;
    std::vector<bool> free;
    void OnChangeMsg(ChangeMsg*) override
    {
        auto probe = std::async(std::launch::async, [this] {
            for (const Lock* lock : locks)
            {
                if (!lock->try_lock())
                    return false;
                lock->unlock();
            }
            return true;
        });
        free.push_back(probe.get());
    }
};

TEST(LoudspeakerListeners, ChangesAreAnnouncedAfterTheLocksAreReleased)
{
    struct Case
    {
        const char* what;
        std::function<void(LoudspeakerImpl&)> change;
    };
    const auto channelFilter = [](LoudspeakerImpl& s) {
        auto filter = testing::channelPreset(0, "LF", "Other", 1.0);
        s.setActiveEQs({ filter }, false);
    };
    const Case cases[] = {
        { "setActiveEQs, loudspeaker scope", [](LoudspeakerImpl& s) { s.setActiveEQs({ loudspeakerScopeFilter("t") }, false); } },
        { "setActiveEQs, amp-channel scope", channelFilter },
        { "removeActiveEQs",
          [](LoudspeakerImpl& s) {
              s.setActiveEQs({ loudspeakerScopeFilter("t") }, false);
              s.removeActiveEQs("Loudspeaker", "t", "p");
          } },
        { "removeFilter",
          [](LoudspeakerImpl& s) {
              s.setActiveEQs({ loudspeakerScopeFilter("t") }, false);
              s.removeFilter("t");
          } },
        { "removeAllFilters",
          [](LoudspeakerImpl& s) {
              s.setActiveEQs({ loudspeakerScopeFilter("t") }, false);
              s.removeAllFilters();
          } },
        { "setMute", [](LoudspeakerImpl& s) { s.setMute(true); } },
        { "channel removeFilter",
          [channelFilter](LoudspeakerImpl& s) {
              channelFilter(s);
              s.getAmpChannels().at(0)->removeFilter("LF");
          } },
    };
    for (const auto& c : cases)
    {
        const auto speaker = withDataSet();
        LockProbe probe;
        probe.locks.push_back(&speaker->getLock());
        speaker->AddListener(&probe, ChangeAspect::DefaultChangeAspect());
        c.change(*speaker);
        ASSERT_FALSE(probe.free.empty()) << c.what << ": nothing announced";
        for (const bool free : probe.free)
            EXPECT_TRUE(free) << c.what << ": announced while a lock of the loudspeaker was held";
        speaker->RemoveListener(&probe);
    }
}

// The loudspeaker's data set is replaced (so its destructor no longer finds the channel through
// it) and the loudspeaker destroyed while a channel is held elsewhere: the channel's next change
// must call nobody (AddressSanitizer reports a call into the freed loudspeaker).
TEST(LoudspeakerListeners, ChannelThatOutlivesItsLoudspeakerCallsNoDestroyedListener)
{
    auto speaker = withDataSet();
    const auto channel = speaker->getAmpChannels().at(0);
    speaker->setElectroAcousticMap(std::make_shared<LoudspeakerImpl::DataSetMap>());
    speaker.reset();
    EXPECT_TRUE(channel->setActiveEQs({ testing::channelPreset(0, "LF", "Flat", 1.0) }, false));
}

// Two instances of one model share the data set; each channel holds a transformer node of its
// own, so removing one instance leaves the other's channels, drivers and UID lookups whole.
TEST(LoudspeakerListeners, InstancesSharingADataSetHaveTransformersOfTheirOwn)
{
    const auto root = std::make_shared<Node>();
    const auto index = std::make_shared<NodeIndex>();
    root->setIndex(index);
    const auto map = testing::twoDataSets(true);
    std::vector<std::shared_ptr<LoudspeakerImpl>> speakers;
    for (int i = 0; i < 2; ++i)
    {
        auto s = testing::speaker("Lumo-C1");
        s->setElectroAcousticMap(map);
        ASSERT_TRUE(s->setElectroAcousticData("SetA"));
        ASSERT_TRUE(root->addChild(s));
        speakers.push_back(s);
    }
    const auto transformersOf = [](const LoudspeakerImpl& s) {
        std::vector<std::shared_ptr<hardware::Transformer>> out;
        for (const auto& channel : s.getAmpChannels())
            for (const auto& t : channel->getChildren<hardware::Transformer>())
                out.push_back(t);
        return out;
    };
    const auto kept = transformersOf(*speakers[1]);
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& t : kept)
        for (const auto& other : transformersOf(*speakers[0]))
            EXPECT_NE(t.get(), other.get()) << "one transformer node under two channels";

    ASSERT_TRUE(root->removeChild(std::static_pointer_cast<Node>(speakers[0])));
    speakers[0].reset();

    EXPECT_EQ(speakers[1]->getTransducerLocsPerAmpChan().size(), 2u);
    for (const auto& t : kept)
    {
        EXPECT_EQ(index->find(t->getUid()), t) << "transformer " << t->getName() << " left the index";
        for (const auto& driver : t->getChildren<hardware::Transducer>())
            EXPECT_EQ(index->find(driver->getUid()), driver) << "driver of " << t->getName();
    }
}

} // namespace
} // namespace velmora
