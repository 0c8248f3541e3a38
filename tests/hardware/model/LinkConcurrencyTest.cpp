/*
 * Stress tests that run several mutating and reading bodies at once on one link model, then check
 * the state left behind. runTogether gives each body a thread of its own and a round number,
 * bounded by rounds and a shared five-second deadline. The first test races linking and unlinking
 * loudspeakers and amplifiers from both sides against rack removals and re-adds, then checks that
 * both sides of each link agree. The second races data-set switches, active EQs, and channel and
 * basic filter edits against readers that compute gains, each of which must be finite.
 */
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRackImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using hardware::AmpImpl;
using hardware::Amplifier;
using hardware::LoudspeakerImpl;

// Upper bound on iterations per body; the deadline in runTogether can stop a body sooner.
constexpr int rounds = 150;

// Runs the bodies on threads of their own, each for the given rounds or until the time is up.
void runTogether(const std::vector<std::function<void(int)>>& bodies)
{
    // One deadline is computed before any thread starts, so every thread stops within about five
    // seconds of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> threads;
    for (const auto& body : bodies)
        threads.emplace_back([&body, deadline] {
            // The round number is handed to the body, which uses it with modulo to pick a
            // different amplifier or loudspeaker each round.
            for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round)
                body(round);
        });
    for (auto& t : threads)
        t.join();
}

TEST(LinkConcurrency, LinksFromBothSidesAndRackRemovalsAtOnce)
{
    const auto model = testing::LinkModel::create();
    const auto rack = model->rack();
    std::vector<std::shared_ptr<AmpImpl>> amps;
    std::vector<std::shared_ptr<LoudspeakerImpl>> speakers;
    // Three amplifiers and four loudspeakers make the modulo picks cycle through different
    // pairings. At round 5, for example, the first body links speaker 1 to amp 2 and the second
    // links amp 0 to speaker 3.
    for (int i = 0; i < 3; ++i)
        amps.push_back(model->addAmp(testing::orvelM()));
    for (int i = 0; i < 4; ++i)
        speakers.push_back(model->addSpeaker(testing::speaker("Fenn-C", { "Orvel-M" })));

    // Every link and unlink call passes true, the notify flag the closing comment relies on, so
    // both sides should be updated each time.
    runTogether({
        [&](int r) { speakers[r % 4]->setConnectedAmp(amps[r % 3]->getUid(), true); },
        [&](int r) { amps[(r + 1) % 3]->setConnectedLoudspeaker(speakers[(r + 2) % 4]->getUid(), true); },
        [&](int r) { amps[r % 3]->removeConnectedLoudspeaker(speakers[r % 4]->getUid(), true); },
        [&](int r) { speakers[(r + 3) % 4]->removeConnectedAmp(true); },
        [&](int r) {
            const auto amp = amps[(r + 2) % 3];
            // The amplifier is added back only when the removal reported success, so this body
            // never adds an amp it did not take out.
            if (rack->removeAmp(std::static_pointer_cast<Amplifier>(amp)))
                rack->addAmp(amp);
        },
        [&](int) {
            // Reader body: its results are discarded, since it exists only to read while the other
            // bodies write.
            for (const auto& amp : rack->getAmps())
                amp->getConnectedLoudspeakers();
            for (const auto& s : speakers)
                s->getConnectedAmpId();
        },
    });

    // Quiet again: each loudspeaker's amplifier lists it once, and no amplifier lists a
    // loudspeaker that holds another or none. Only operations with notify set keep this: a
    // one-sided removal leaves the other side's list as it was by design.
    for (const auto& s : speakers) {
        // An id of zero means no amplifier, so only linked loudspeakers are checked.
        if (const uint64_t ampId = s->getConnectedAmpId()) {
            const auto amp = std::find_if(amps.begin(), amps.end(), [&](const auto& a) { return a->getUid() == ampId; });
            ASSERT_NE(amp, amps.end());
            const auto listed = (*amp)->getConnectedLoudspeakers();
            EXPECT_EQ(std::count(listed.begin(), listed.end(), s->getUid()), 1);
        }
    }
    // Reverse direction: each loudspeaker an amplifier lists must point back at that amplifier.
    for (const auto& amp : amps)
        for (const uint64_t id : amp->getConnectedLoudspeakers()) {
            const auto s = std::find_if(speakers.begin(), speakers.end(), [&](const auto& x) { return x->getUid() == id; });
            ASSERT_NE(s, speakers.end());
            EXPECT_EQ((*s)->getConnectedAmpId(), amp->getUid());
        }
}

TEST(LinkConcurrency, SwitchesAndFilterChangesUnderReaders)
{
    const auto model = testing::LinkModel::create();
    const auto s = model->addSpeaker(testing::speaker("Lumo-C1"));
    // At least one amp channel must exist for the reader body to compute anything, which the final
    // check on computed relies on.
    s->setElectroAcousticMap(testing::twoDataSets(false));
    ASSERT_TRUE(s->setElectroAcousticData("SetA"));
    // Counts gain computations in the reader thread. The final check makes the test fail if the
    // reader never reached a channel.
    std::atomic<int> computed{ 0 };

    runTogether({
        [&](int r) {
            // Alternates between the two data sets each round, so channels may be replaced while
            // the other threads use them.
            s->setElectroAcousticData(r % 2 == 0 ? "SetB" : "SetA");
            const auto data = s->getElectroAcousticData("").lock();
            // Applies the current data set's amp-channel EQ presets, varying the boolean argument
            // every third round.
            s->setActiveEQs(data->getEQPresets(acoustics::FilterScope::AmpChannel, "", true), r % 3 == 0);
        },
        [&](int r) {
            for (const auto& channel : s->getAmpChannels()) {
                acoustics::FilterDataSet set;
                set.scope = acoustics::FilterScope::AmpChannel;
                set.type = "Client";
                channel->addFilter(set);
                // Alternates between removing by type, in a different letter case from "Client",
                // and clearing all filters, so both removal paths race the readers.
                if (r % 2 == 0)
                    channel->removeFilter("client");
                else
                    channel->removeAllFilters();
                channel->setLimiterGain(0.5);
            }
            // -r % 10 gives gains from 0 down to -9, and the delay grows by 0.001 per round. Round
            // 12, for example, gives gain -2 and delay 0.012.
            s->setBasicFilter(-r % 10, 0.001 * r);
            s->removeFilter("basic");
        },
        [&](int) {
            for (const auto& channel : s->getAmpChannels()) {
                channel->getActiveEQs();
                channel->listFilters();
                channel->getLimiterGain();
                const double gain = channel->calcMaxGain(acoustics::CepstralBasis(acoustics::CepstralBasis::magnitude, 1.0));
                // The computed gain must stay finite while filters and presets are swapped
                // underneath it.
                EXPECT_TRUE(std::isfinite(gain));
                ++computed;
            }
        },
        [&](int) {
            s->getTransducerLocsPerAmpChan();
            s->listFilters();
            acoustics::CepstralBasis basis(acoustics::CepstralBasis::decibel, 0.0);
            s->combineWithActiveEqs(basis);
            s->getBeamEQ(0, 1);
        },
    });
    // Confirms that the reader did work, so the finiteness checks were actually exercised.
    EXPECT_GT(computed.load(), 0);
}

} // namespace
} // namespace velmora
