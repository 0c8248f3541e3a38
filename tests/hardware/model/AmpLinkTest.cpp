/*
 * Exercises the links between amplifiers and loudspeakers, and the amplifier rack. The flag on
 * each link call decides whether the other side is updated too. With it off, only the called
 * object's list changes, which lets cases build half-links on purpose. With it on, linking moves a
 * loudspeaker off its old amplifier and unlinking clears both sides. Refused calls are checked to
 * leave both sides as they were. The rack cases cover capacity and insertion positions. They also
 * cover the difference between removal by object, which unlinks the loudspeakers, and removal by
 * uid, which keeps the links.
 */
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRackImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora {
namespace {

using hardware::AmpImpl;
using hardware::AmpRackImpl;
using hardware::Amplifier;
using hardware::LoudspeakerImpl;
using Ids = std::vector<uint64_t>;

// Each case gets a fresh model; speaker() adds a loudspeaker that supports the two amplifier
// names, given in differing case, and returns the instance the model holds.
struct Links : ::testing::Test
{
    std::shared_ptr<LoudspeakerImpl> speaker(const std::string& name = "Lumo-C1")
    {
        return model->addSpeaker(testing::speaker(name, { "orvel-m", "Orvel-N" }));
    }
    std::shared_ptr<testing::LinkModel> model = testing::LinkModel::create();
};

TEST_F(Links, SupportedNamesAndConfigurations)
{
    // A standalone amplifier outside any model; the support checks need no model.
    const auto amp = testing::orvelM();
    // Name support ignores case, but the configuration lookup is exact, so lumo-c1 finds no config
    // and cannot connect while Lumo-C1 can.
    EXPECT_TRUE(amp->isLoudspeakerSupported("lumo-c1"));
    EXPECT_EQ(amp->getSupportedLoudspeakerConfig("lumo-c1"), nullptr);
    EXPECT_FALSE(amp->canConnectToLoudspeaker("lumo-c1"));
    // An empty name is not supported.
    EXPECT_FALSE(amp->isLoudspeakerSupported(""));
    EXPECT_TRUE(amp->canConnectToLoudspeaker("Lumo-C1"));
    EXPECT_EQ(amp->getSupportedLoudspeakerNames().size(), 14u);
    EXPECT_EQ(amp->getChannelCount(), 4u);
    EXPECT_EQ(testing::orvelN()->getChannelCount(), 8u);
    const auto s = testing::speaker("X", { "Orvel-M" });
    // The loudspeaker side also ignores case but matches whole names only, so Orvel is not taken
    // as a prefix of Orvel-M.
    EXPECT_TRUE(s->isAmpSupported("ORVEL-M"));
    EXPECT_FALSE(s->isAmpSupported("Orvel"));
}

TEST_F(Links, LimitsCountEveryLinkedLoudspeaker)
{
    // The third field of each config is the link limit; a limit of 0 refuses even the first link.
    const auto zero = model->addAmp(testing::amplifier("Zero", 4, { { "Lumo-C1", "c", 0, {} } }));
    EXPECT_FALSE(zero->setConnectedLoudspeaker(speaker()->getUid(), true));
    // Two configs, each with a limit of 2.
    const auto two = model->addAmp(testing::amplifier("Two", 4, { { "Lumo-C1", "c", 2, {} }, { "Dara-B", "c", 2, {} } }));
    const auto a = speaker("Lumo-C1");
    const auto b = speaker("Dara-B");
    const auto c = speaker("Lumo-C1");
    EXPECT_TRUE(two->setConnectedLoudspeaker(a->getUid(), false));
    EXPECT_TRUE(two->setConnectedLoudspeaker(b->getUid(), false));
    // c is refused although only one Lumo-C1 is linked: the limit is checked against every linked
    // loudspeaker, here a and b, whatever their type.
    EXPECT_FALSE(two->setConnectedLoudspeaker(c->getUid(), false));
    // The list keeps link order.
    EXPECT_EQ(two->getConnectedLoudspeakers(), (Ids{ a->getUid(), b->getUid() }));
    // A uid with no loudspeaker in the model is refused.
    EXPECT_FALSE(two->setConnectedLoudspeaker(999999999, false)) << "no such loudspeaker";
}

TEST_F(Links, HalfLinksWithoutNotify)
{
    const auto amp = model->addAmp(testing::orvelM());
    const auto s = speaker();
    // With the flag off, the amplifier appends without looking for duplicates, so the same uid is
    // listed twice.
    EXPECT_TRUE(amp->setConnectedLoudspeaker(s->getUid(), false));
    EXPECT_TRUE(amp->setConnectedLoudspeaker(s->getUid(), false));
    EXPECT_EQ(amp->getConnectedLoudspeakers(), (Ids{ s->getUid(), s->getUid() }));
    EXPECT_EQ(s->getConnectedAmpId(), 0u) << "the other side is not told";
    // A half-link removal takes out one entry, not every copy of the uid.
    EXPECT_TRUE(amp->removeConnectedLoudspeaker(s->getUid(), false));
    EXPECT_EQ(amp->getConnectedLoudspeakers(), (Ids{ s->getUid() }));
    // Both 0 and a uid that was never linked are refused, even with the flag on.
    EXPECT_FALSE(amp->removeConnectedLoudspeaker(0, true));
    EXPECT_FALSE(amp->removeConnectedLoudspeaker(12345678, true));
    EXPECT_TRUE(s->removeConnectedAmp(true)) << "no link: true";
}

TEST_F(Links, LinkPaths)
{
    const auto a = model->addAmp(testing::orvelM());
    const auto b = model->addAmp(testing::orvelM());
    const auto l = speaker();
    const uint64_t id = l->getUid();

    // An unknown amplifier uid is refused before anything changes.
    EXPECT_FALSE(l->setConnectedAmp(424242424, true)) << "no such amplifier";
    // From the loudspeaker.
    ASSERT_TRUE(l->setConnectedAmp(a->getUid(), true));
    // With the flag on, one call sets the loudspeaker's amplifier id and the amplifier's list.
    EXPECT_EQ(l->getConnectedAmpId(), a->getUid());
    EXPECT_EQ(a->getConnectedLoudspeakers(), Ids{ id });
    // Holding a link to A does not stop canConnectToAmp from allowing B.
    EXPECT_TRUE(l->canConnectToAmp(b->getUid()));
    // Relinking the linked pair changes nothing, from either side.
    EXPECT_TRUE(l->setConnectedAmp(a->getUid(), true));
    // Unlike the half-link case, a flagged link of a pair already listed adds no duplicate.
    EXPECT_TRUE(a->setConnectedLoudspeaker(id, true));
    EXPECT_EQ(a->getConnectedLoudspeakers(), Ids{ id });
    // Relinking to B takes L out of A's list.
    ASSERT_TRUE(l->setConnectedAmp(b->getUid(), true));
    EXPECT_TRUE(a->getConnectedLoudspeakers().empty());
    EXPECT_EQ(b->getConnectedLoudspeakers(), Ids{ id });
    // From the amplifier side back to A: B lets go, L holds A.
    ASSERT_TRUE(a->setConnectedLoudspeaker(id, true));
    EXPECT_EQ(l->getConnectedAmpId(), a->getUid());
    EXPECT_TRUE(b->getConnectedLoudspeakers().empty());
    EXPECT_EQ(a->getConnectedLoudspeakers(), Ids{ id });
    // A removal for B (which no longer lists L) is refused and leaves L linked to A.
    EXPECT_FALSE(b->removeConnectedLoudspeaker(id, true));
    EXPECT_EQ(l->getConnectedAmpId(), a->getUid());
    // Unlinking from the amplifier clears both sides.
    EXPECT_TRUE(a->removeConnectedLoudspeaker(id, true));
    EXPECT_EQ(l->getConnectedAmpId(), 0u);
    EXPECT_TRUE(a->getConnectedLoudspeakers().empty());
    // And from the loudspeaker.
    ASSERT_TRUE(l->setConnectedAmp(a->getUid(), true));
    EXPECT_TRUE(l->removeConnectedAmp(true));
    EXPECT_EQ(l->getConnectedAmpId(), 0u);
    EXPECT_TRUE(a->getConnectedLoudspeakers().empty());
}

TEST_F(Links, ARemovalForAnotherAmplifierKeepsTheLoudspeakersLink)
{
    const auto a = model->addAmp(testing::orvelM());
    const auto b = model->addAmp(testing::orvelM());
    const auto l = speaker();
    // Made with the flag off, so A lists L while L does not point at A.
    a->setConnectedLoudspeaker(l->getUid(), false); // a stale half-link on A
    ASSERT_TRUE(l->setConnectedAmp(b->getUid(), true));
    // Returns true because A's entry existed and is dropped; L's own link points at B and is left
    // alone.
    EXPECT_TRUE(a->removeConnectedLoudspeaker(l->getUid(), true));
    EXPECT_EQ(l->getConnectedAmpId(), b->getUid());
    EXPECT_EQ(b->getConnectedLoudspeakers(), Ids{ l->getUid() });
}

TEST_F(Links, RefusalsChangeNeitherSide)
{
    // This config allows one link, which first fills.
    const auto full = model->addAmp(testing::amplifier("Orvel-M", 4, { { "Lumo-C1", "c", 1, {} } }));
    const auto b = model->addAmp(testing::orvelM());
    const auto first = speaker();
    ASSERT_TRUE(first->setConnectedAmp(full->getUid(), true));
    const auto l = speaker();
    ASSERT_TRUE(l->setConnectedAmp(b->getUid(), true));
    EXPECT_FALSE(l->setConnectedAmp(full->getUid(), true)) << "the amplifier is full";
    // The refused relink did not break the existing link to B beforehand.
    EXPECT_EQ(l->getConnectedAmpId(), b->getUid());
    EXPECT_EQ(b->getConnectedLoudspeakers(), Ids{ l->getUid() });
    // A loudspeaker that does not support the amplifier refuses the amplifier-started link.
    const auto picky = model->addSpeaker(testing::speaker("Lumo-C1", { "Other" }));
    // picky lists only Other, so the loudspeaker side rejects the link started from b, and b's
    // list stays as it was.
    EXPECT_FALSE(b->setConnectedLoudspeaker(picky->getUid(), true));
    EXPECT_EQ(b->getConnectedLoudspeakers(), Ids{ l->getUid() });
    EXPECT_EQ(picky->getConnectedAmpId(), 0u);
}

TEST_F(Links, RemovingEveryLoudspeakerAndAmpCopies)
{
    const auto amp = model->addAmp(testing::orvelM());
    const auto a = speaker();
    const auto b = speaker("Lumo-B1");
    const auto c = speaker("Fenn-C");
    for (const auto& s : { a, b, c })
        ASSERT_TRUE(s->setConnectedAmp(amp->getUid(), true));
    // The copy has its own uid but the same list of linked uids and the same config object,
    // compared by pointer.
    const std::shared_ptr<AmpImpl> copy(amp->clone(false));
    EXPECT_NE(copy->getUid(), amp->getUid());
    EXPECT_EQ(copy->getConnectedLoudspeakers(), amp->getConnectedLoudspeakers());
    EXPECT_EQ(copy->getSupportedLoudspeakerConfig("Lumo-C1"), amp->getSupportedLoudspeakerConfig("Lumo-C1"));
    EXPECT_EQ(copy->getChannelCount(), 4u);
    // With the flag on, each listed loudspeaker is cleared as well.
    EXPECT_TRUE(amp->removeConnectedLoudspeakers(true));
    EXPECT_TRUE(amp->getConnectedLoudspeakers().empty());
    for (const auto& s : { a, b, c })
        EXPECT_EQ(s->getConnectedAmpId(), 0u);
    EXPECT_TRUE(amp->removeConnectedLoudspeakers(true)) << "empty list";
    // A loudspeaker that left the model: false, and the entry still goes.
    ASSERT_TRUE(a->setConnectedAmp(amp->getUid(), true));
    // Takes a out of the model while the amplifier still lists it.
    a->getParent()->removeChild(a->getUid());
    // The other side cannot be found, so the call returns false, yet the entry is dropped anyway.
    EXPECT_FALSE(amp->removeConnectedLoudspeaker(a->getUid(), true));
    EXPECT_TRUE(amp->getConnectedLoudspeakers().empty());
}

TEST_F(Links, RackCapacityAndPositions)
{
    const auto rack = model->rack();
    // The default capacity is 24.
    EXPECT_EQ(rack->getMaxAmpCount(), 24u);
    EXPECT_TRUE(rack->getAmpIds().empty());
    const auto outsider = testing::orvelM();
    // An amplifier the rack does not hold gives the all-ones uint64_t value as its index.
    EXPECT_EQ(rack->getAmpIndex(outsider), static_cast<uint64_t>(-1));
    // Position 25 exceeds the capacity; 24 is the largest position accepted.
    EXPECT_FALSE(rack->insertAmp(outsider, 25)) << "beyond the capacity, even when empty";
    EXPECT_FALSE(rack->addAmp(nullptr));
    std::vector<std::shared_ptr<AmpImpl>> amps;
    for (int i = 0; i < 3; ++i) {
        amps.push_back(testing::orvelM());
        ASSERT_TRUE(rack->addAmp(amps.back()));
    }
    EXPECT_FALSE(rack->addAmp(amps[0])) << "already held";
    const auto last = testing::orvelM();
    // Position 24 lies past the three held amplifiers but within capacity, so the amplifier goes
    // to the end at index 3.
    EXPECT_TRUE(rack->insertAmp(last, 24));
    EXPECT_EQ(rack->getAmpIndex(last), 3u);
    const auto front = testing::orvelM();
    // Inserting at 0 shifts the others up, so amps[0] moves to index 1.
    EXPECT_TRUE(rack->insertAmp(front, 0));
    EXPECT_EQ(rack->getAmpIndex(front), 0u);
    EXPECT_EQ(rack->getAmpIndex(amps[0]), 1u);
    std::vector<uint64_t> fromAmps;
    for (const auto& amp : rack->getAmps())
        fromAmps.push_back(amp->getUid());
    // getAmps and getAmpIds report the same order.
    EXPECT_EQ(fromAmps, rack->getAmpIds());
    while (rack->getAmpIds().size() < 24)
        ASSERT_TRUE(rack->addAmp(testing::orvelM()));
    // Once 24 are held, adding and inserting at any position are refused.
    EXPECT_FALSE(rack->addAmp(testing::orvelM()));
    EXPECT_FALSE(rack->insertAmp(testing::orvelM(), 0));
    EXPECT_FALSE(rack->insertAmp(testing::orvelM(), 24));

    AmpRackImpl small;
    for (int i = 0; i < 3; ++i)
        small.addAmp(testing::orvelM());
    // Lowering the capacity below the held count removes nothing.
    small.setMaxAmpCount(2);
    EXPECT_EQ(small.getAmpIds().size(), 3u);
    // Adds stay refused until fewer amplifiers than the new capacity remain; after two removals
    // one is held and the add succeeds.
    EXPECT_FALSE(small.addAmp(testing::orvelM()));
    small.removeAmp(small.getAmpIds()[0]);
    small.removeAmp(small.getAmpIds()[0]);
    EXPECT_TRUE(small.addAmp(testing::orvelM()));
}

TEST_F(Links, RackRemovalByObjectUnlinksByUidKeeps)
{
    const auto rack = model->rack();
    const auto amp = model->addAmp(testing::orvelM());
    const auto a = speaker();
    const auto b = speaker();
    ASSERT_TRUE(a->setConnectedAmp(amp->getUid(), true));
    ASSERT_TRUE(b->setConnectedAmp(amp->getUid(), true));
    // A fresh amplifier that was never added to this rack is refused.
    EXPECT_FALSE(rack->removeAmp(std::static_pointer_cast<Amplifier>(testing::orvelM()))) << "not in this rack";
    // Removal by object unlinks both sides of every link the amplifier held.
    EXPECT_TRUE(rack->removeAmp(std::static_pointer_cast<Amplifier>(amp)));
    EXPECT_EQ(a->getConnectedAmpId(), 0u);
    EXPECT_EQ(b->getConnectedAmpId(), 0u);
    EXPECT_TRUE(amp->getConnectedLoudspeakers().empty());

    const auto other = model->addAmp(testing::orvelM());
    ASSERT_TRUE(a->setConnectedAmp(other->getUid(), true));
    ASSERT_TRUE(b->setConnectedAmp(other->getUid(), true));
    // Removal by uid leaves the links on both sides intact, so the loudspeakers still point at the
    // removed amplifier.
    EXPECT_TRUE(rack->removeAmp(other->getUid()));
    EXPECT_EQ(a->getConnectedAmpId(), other->getUid());
    EXPECT_EQ(other->getConnectedLoudspeakers(), (Ids{ a->getUid(), b->getUid() }));
}

TEST_F(Links, RelinkedLoudspeakerSurvivesItsOldAmplifiersRemoval)
{
    const auto rack = model->rack();
    const auto a = model->addAmp(testing::orvelM());
    const auto b = model->addAmp(testing::orvelM());
    const auto l = speaker();
    // The second link moves L from A to B, so A no longer lists L.
    ASSERT_TRUE(l->setConnectedAmp(a->getUid(), true));
    ASSERT_TRUE(l->setConnectedAmp(b->getUid(), true));
    // Removing A therefore has nothing of L's to clear, and L keeps B.
    ASSERT_TRUE(rack->removeAmp(std::static_pointer_cast<Amplifier>(a)));
    EXPECT_EQ(l->getConnectedAmpId(), b->getUid());
    EXPECT_EQ(b->getConnectedLoudspeakers(), Ids{ l->getUid() });
}

} // namespace
} // namespace velmora
