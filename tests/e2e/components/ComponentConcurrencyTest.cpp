// Component changes against cluster commands on other connections: a box's splay or option
// changes notify its cluster while the component is locked, and the cluster's own operations lock
// the cluster before its components. The component commands lock the cluster first, so these
// rounds end (no request waits for ever) and ThreadSanitizer finds no race.

#include "ComponentScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::uint32_t safety = 14, configuration = 53;
constexpr int rounds = 100;
constexpr auto timeBudget = std::chrono::seconds(20);

class ComponentConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServerOnce());
        ASSERT_TRUE(setupClient.connect(communication::Server::instance().getPort()));
        ASSERT_NO_FATAL_FAILURE(scene.build(setupSession));
    }
    void TearDown() override { SceneRequests(setupSession).reset(); }

    // Every worker for the same number of rounds or until the time budget is spent.
    void runTogether(const std::vector<ConnectionWork>& workers)
    {
        const RoundResults results = runOnConnections(workers, rounds, std::chrono::steady_clock::now() + timeBudget);
        EXPECT_EQ(results.unanswered, 0) << "a request got no answer";
        EXPECT_EQ(results.refused, 0) << "a request was refused";
    }

    TestClient setupClient;
    CommandSession setupSession{ setupClient };
    ComponentScene scene;
};

TEST_F(ComponentConcurrency, ComponentSetsBesideSafetyConfigurationAndLinks)
{
    const uint64_t cluster = scene.flownUid();
    const uint64_t a = scene.ampA->getUid(), b = scene.ampB->getUid();
    std::vector<uint64_t> boxes;
    for (std::size_t i = 1; i < scene.boxes.size(); ++i)
        boxes.push_back(scene.box(i));
    const uint64_t linked = scene.box(0);
    data::PropertyTable pickPoints;
    pickPoints.addHeader({ "UIDComponent", "PickPoints" });
    pickPoints.addRow({ scene.uidOf(scene.grid), std::string("Front,Rear") });
    ASSERT_EQ(setupSession.call(wire::clusterSubject, configuration, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("ConfigurationAction", std::int64_t(2));
                  p.add("PickPointTable", pickPoints);
              }).result,
              1u);

    runTogether({
        // Splay and option changes on the boxes below the top one.
        [&](CommandSession& s, int round) {
            const uint64_t box = boxes[static_cast<std::size_t>(round) % boxes.size()];
            const std::uint32_t splay = s.call(wire::hardware, wire::splay, CommandId::Set, [&](Params& p) {
                                             p.add("UID", box);
                                             p.add("Splay", std::string(round % 2 ? "5" : "0"));
                                         }).result;
            if (splay != 1u)
                return splay;
            return s.call(wire::hardware, wire::option, CommandId::Set, [&](Params& p) {
                        p.add("UID", box);
                        p.add("OptionPath", std::string("hardware/cardioid"));
                        p.add("Name", std::string(round % 2 ? "backward" : "forward"));
                    })
                .result;
        },
        // Safety and pitch changes of the cluster.
        [&](CommandSession& s, int round) {
            const std::uint32_t safe =
                s.call(wire::clusterSubject, safety, CommandId::Get, [&](Params& p) { p.add("UID", cluster); }).result;
            if (safe != 1u)
                return safe;
            // A new pitch on the grid's two pick points: the flown configuration re-solves the hang.
            // A pitch it cannot reach is refused (Failed), which changes nothing and counts as an
            // answer here.
            const std::uint32_t pitched = s.call(wire::clusterSubject, configuration, CommandId::Set, [&](Params& p) {
                                               p.add("UID", cluster);
                                               p.add("ConfigurationAction", std::int64_t(3));
                                               p.add("Pitch", round % 2 ? -2.0 : 0.0);
                                           }).result;
            return pitched == code(ResultCodes::Failed) ? 1u : pitched;
        },
        // Links made from the loudspeaker side ...
        [&](CommandSession& s, int round) {
            return s.call(wire::loudspeaker, wire::amp, CommandId::Set, [&](Params& p) {
                        p.add("LoudspeakerUID", linked);
                        p.add("AmpUID", round % 2 ? a : b);
                    })
                .result;
        },
        // ... read from the amplifier side, with mute changes of the same loudspeaker.
        [&](CommandSession& s, int round) {
            const std::uint32_t read = s.call(wire::amplifier, wire::loudspeakerProperty, CommandId::Get, [&](Params& p) {
                                            p.add("AmpUID", round % 2 ? a : b);
                                        }).result;
            if (read != 1u)
                return read;
            return s.call(wire::loudspeaker, wire::mute, CommandId::Set, [&](Params& p) {
                        p.add("UID", linked);
                        p.add("Mute", round % 2 == 0);
                    })
                .result;
        },
    });

    // The link ends on exactly one side's list.
    const uint64_t amp = scene.boxes[0]->getConnectedAmpId();
    ASSERT_TRUE(amp == a || amp == b);
    const auto& holder = amp == a ? scene.ampA : scene.ampB;
    const auto& other = amp == a ? scene.ampB : scene.ampA;
    EXPECT_EQ(holder->getConnectedLoudspeakers(), std::vector<uint64_t>{ linked });
    EXPECT_TRUE(other->getConnectedLoudspeakers().empty());
}

} // namespace
} // namespace velmora::test
