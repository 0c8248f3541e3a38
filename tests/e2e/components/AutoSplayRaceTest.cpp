// An auto-splay run on one connection while another connection turns the same cluster and changes
// its splays: the run measures with changes cancelling its calculations and restores at the end,
// both connections keep being answered, and ThreadSanitizer sees the whole of it in one process.

#include "AutoSplayScene.h"
#include "ComponentScene.h"

#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

// Property number of the auto-splay Get, sent under `clusterSubject`.
constexpr std::uint32_t raceAutoSplay = 48;

// Three targets on a line that rises with distance: LocZ = 1.2 + (LocX − 5) / 9. For example, LocX
// 25 gives 1.2 + 20/9. The target levels fall 98, 95, 92 dB with distance.
data::PropertyTable raceTargets()
{
    data::PropertyTable table;
    table.addHeader({ "LocX", "LocZ", "Level_dB" });
    table.addRow({ 10.0, 1.2 + 5.0 / 9.0, 98.0 });
    table.addRow({ 25.0, 1.2 + 20.0 / 9.0, 95.0 });
    table.addRow({ 45.0, 1.2 + 40.0 / 9.0, 92.0 });
    return table;
}

TEST(AutoSplayRace, ARunWhileAnotherConnectionTurnsAndSplaysTheClusterEnds)
{
    ASSERT_NO_FATAL_FAILURE(startServerOnce());
    TestClient setupClient;
    ASSERT_TRUE(setupClient.connect(communication::Server::instance().getPort()));
    CommandSession setup(setupClient);
    AutoSplayScene scene(setup);
    ASSERT_NO_FATAL_FAILURE(scene.open());
    // A cluster of eight cabinets. The GetList below checks that count and gives their UIDs to the
    // changer thread.
    const std::uint64_t cluster = scene.array(8, { 0.0, 0.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);
    const Reply listed = setup.call(clusterSubject, sceneLoudspeaker, CommandId::GetList,
                                    [&](Params& p) { p.add("UID", cluster); });
    const auto cabinets = listed.value<std::vector<std::uint64_t>>("UIDs");
    ASSERT_EQ(cabinets.size(), 8u);

    // `running` lets the run stop the changer once its reply has arrived. `unanswered` counts a
    // failed connect or a zero result. `changes` counts the rounds that completed both calls.
    std::atomic<bool> running{ true };
    std::atomic<int> unanswered{ 0 };
    std::atomic<int> changes{ 0 };
    std::thread changer([&] {
        TestClient client;
        if (!client.connect(communication::Server::instance().getPort()))
        {
            ++unanswered;
            return;
        }
        CommandSession session(client);
        // Bounded: the run ends long before, and a hang shows as unanswered requests.
        for (int round = 0; round < 400 && running.load(); ++round)
        {
            const std::uint32_t turned = session.call(clusterSubject, sceneOrientation, CommandId::Set, [&](Params& p) {
                p.add("UID", cluster);
                // The Y angle alternates between 2.0 and 0.0, so each round really turns the
                // cluster.
                p.add("Orientation", data::Triplet{ 0.0, round % 2 ? 2.0 : 0.0, 0.0 });
            }).result;
            const std::uint32_t splayed = session.call(6, 30, CommandId::Set, [&](Params& p) {
                // The index 1 + round % 7 cycles over cabinets 1 to 7 and never touches cabinet 0.
                // Splay "5" and "1" alternate.
                p.add("UID", cabinets[1 + round % 7]);
                p.add("Splay", std::string(round % 2 ? "5" : "1"));
            }).result;
            // A result of 0 is taken as no answer; the thread stops at once so the count stays at
            // one.
            if (turned == 0 || splayed == 0)
            {
                ++unanswered;
                return;
            }
            ++changes;
        }
    });

    TestClient runClient;
    ASSERT_TRUE(runClient.connect(communication::Server::instance().getPort()));
    CommandSession runner(runClient);
    // Blocks on its own connection until the auto-splay run replies, while the changer keeps
    // sending.
    const Reply reply = runner.call(clusterSubject, raceAutoSplay, CommandId::Get, [&](Params& p) {
        p.add("UIDs", std::vector<std::uint64_t>{ cluster });
        p.add("TargetLevels", raceTargets());
        p.add("ReferenceIndex", std::uint64_t{ 0 });
        p.add("Grouping", std::vector<std::uint64_t>{ 4, 4 });
    });
    running = false;
    // Joining before the checks makes the atomic counts final and keeps the thread from outliving
    // the test.
    changer.join();

    EXPECT_EQ(unanswered.load(), 0) << "a request got no answer";
    EXPECT_GT(changes.load(), 0) << "the cluster was changed during the run";
    ASSERT_NE(reply.result, 0u) << "the run got no answer";
    data::PropertyTable states;
    ASSERT_TRUE(reply.params().getValue("CalculationResults", states));
    std::int32_t state = -1;
    ASSERT_TRUE(states.getCell(0, "CalculationResult", state));
    // Two final states are accepted, and the reply's result must follow them: 1 for state 1, 4 for
    // the other.
    EXPECT_TRUE(state == 1 || state == 31) << "state " << state;
    EXPECT_EQ(reply.result, state == 1 ? 1u : 4u);
    // The test has no fixture TearDown, so it clears what it built through the setup session here.
    setup.call(simulation, reset, CommandId::Remove);
}

} // namespace
} // namespace velmora::test
