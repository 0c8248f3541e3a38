// Races a client can start with a few connections: each round of these tests once hung the whole
// model for good (a cluster waiting on its component's broadcaster, a loudspeaker announcing under
// its own lock, an option asking the model root for its cluster under the cluster's lock). Every
// request must be answered within the session's deadline (20 s), which fails the test where a
// request waits; ThreadSanitizer reports any lock-order inversion on the way. The last test mixes
// every kind of change at random on eight threads.

#include "ComponentScene.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/IChangeListener.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

namespace command {
constexpr std::uint32_t cluster = 31, eqPreset = 29, transferFunction = 58, gain = 20, reset = 62;
constexpr std::uint32_t model = 7, simulation = 9;
} // namespace command

const std::string libraryFolder = std::string(HWDB_FILES_DIR) + "/library";

// Each worker runs on a connection of its own for a bounded number of rounds; a request without
// an answer (0) stops that worker and fails the test.
class ModelRaces : public testing::Test
{
protected:
    using Work = ConnectionWork;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startServerOnce());
        ASSERT_TRUE(setupClient.connect(communication::Server::instance().getPort()));
        ASSERT_EQ(setup.call(command::simulation, command::reset, CommandId::Remove).result, 1u);
        ASSERT_EQ(setup.call(wire::factorySubject, wire::path, CommandId::Set, [](Params& p) {
                      p.add("HardwarePath", libraryFolder);
                  }).result,
                  1u);
    }
    void TearDown() override { setup.call(command::simulation, command::reset, CommandId::Remove); }

    // Returns how many rounds answered Ok (1), for the tests to check that the races ran.
    int runTogether(const std::vector<Work>& workers, int rounds)
    {
        const RoundResults results = runOnConnections(workers, rounds);
        EXPECT_EQ(results.unanswered, 0) << "a request got no answer: the server hangs";
        RecordProperty("ok", results.ok);
        return results.ok;
    }

    static std::uint64_t newCluster(CommandSession& s, const char* configuration)
    {
        const Reply made = s.call(command::model, command::cluster, CommandId::Add, [&](Params& p) {
            p.add("Vertex", data::Triplet{ 0.0, 0.0, 8.0 });
            p.add("ConfigurationName", std::string(configuration));
        });
        return made.result == 1u ? made.value<std::uint64_t>("UID") : 0;
    }
    static Reply addPart(CommandSession& s, std::uint64_t cluster, const std::string& name, bool speaker)
    {
        return s.call(wire::clusterSubject, speaker ? 9 : 7, CommandId::Add, [&](Params& p) {
            p.add("UID", cluster);
            p.add(speaker ? "LoudspeakerName" : "AccessoryName", name);
        });
    }
    static std::uint32_t removePart(CommandSession& s, std::uint64_t cluster, std::uint64_t part)
    {
        return s.call(wire::clusterSubject, 9, CommandId::Remove, [&](Params& p) {
                    p.add("UID", cluster);
                    p.add("UIDComponent", part);
                })
            .result;
    }
    static std::uint32_t setSplay(CommandSession& s, std::uint64_t box, int round)
    {
        return s.call(wire::hardware, wire::splay, CommandId::Set, [&](Params& p) {
                    p.add("UID", box);
                    p.add("Splay", std::string(round % 2 ? "5" : "0"));
                })
            .result;
    }
    static std::uint32_t tilt(CommandSession& s, std::uint64_t speaker, bool on)
    {
        data::PropertyTable table;
        table.addHeader({ "Scope", "Type", "Name" });
        table.addRow({ std::string("Loudspeaker"), std::string(), std::string("Tilt") });
        return s.call(wire::loudspeaker, command::eqPreset, on ? CommandId::Set : CommandId::Remove, [&](Params& p) {
                    p.add("UID", speaker);
                    p.add("EQPresets", table);
                })
            .result;
    }
    static std::uint32_t transferFunction(CommandSession& s, std::uint64_t owner, const char* scope, bool add)
    {
        if (!add)
            return s.call(command::model, command::transferFunction, CommandId::Remove, [&](Params& p) {
                        p.add("UID", owner);
                        p.add("Scope", std::string(scope));
                        p.add("Type", std::string("Client"));
                    })
                .result;
        data::PropertyTable table;
        table.addHeader({ "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" });
        table.addRow({ std::string(scope), std::string("Client"), std::string("P"), -3.0, 0.0, false });
        return s.call(command::model, command::transferFunction, CommandId::Add, [&](Params& p) {
                    p.add("UID", owner);
                    p.add("UniversalFilterTable", table);
                })
            .result;
    }
    static std::uint32_t cardioid(CommandSession& s, std::uint64_t sub, int round)
    {
        return s.call(wire::hardware, wire::option, CommandId::Set, [&](Params& p) {
                    p.add("UID", sub);
                    p.add("OptionPath", std::string("hardware/cardioidorientation"));
                    p.add("Name", std::string(round % 2 ? "backward" : "forward"));
                })
            .result;
    }

    TestClient setupClient;
    CommandSession setup{ setupClient };
};

// A box added and removed again and again while other connections set its splay: a removed box
// must no longer announce into its former cluster.
TEST_F(ModelRaces, RemovingABoxWhileOthersSetItsSplay)
{
    const std::uint64_t cluster = newCluster(setup, "Flown");
    ASSERT_NE(cluster, 0u);
    ASSERT_EQ(addPart(setup, cluster, "Grid-L", false).result, 1u);
    ASSERT_EQ(addPart(setup, cluster, "Lumo-A1", true).result, 1u);
    std::atomic<std::uint64_t> box{ 0 };
    const Work churn = [&](CommandSession& s, int) -> std::uint32_t {
        const Reply added = addPart(s, cluster, "Lumo-A1", true);
        if (added.result != 1u)
            return added.result;
        box = added.value<std::uint64_t>("UID");
        return removePart(s, cluster, box.load());
    };
    const Work splay = [&](CommandSession& s, int round) -> std::uint32_t {
        const std::uint64_t target = box.load();
        return target == 0 ? 1u : setSplay(s, target, round);
    };
    EXPECT_GT(runTogether({ churn, splay, splay }, 150), 150);
}

// EQ preset changes and splay changes of one clustered loudspeaker on two connections, and the
// same with a transfer function of loudspeaker scope.
TEST_F(ModelRaces, EqPresetsAndTransferFunctionsBesideSplayOfOneLoudspeaker)
{
    const std::uint64_t cluster = newCluster(setup, "Flown");
    ASSERT_NE(cluster, 0u);
    ASSERT_EQ(addPart(setup, cluster, "Grid-L", false).result, 1u);
    ASSERT_EQ(addPart(setup, cluster, "Lumo-A1", true).result, 1u);
    const Reply second = addPart(setup, cluster, "Lumo-A1", true);
    ASSERT_EQ(second.result, 1u);
    const std::uint64_t speaker = second.value<std::uint64_t>("UID");
    EXPECT_GT(runTogether({ [&](CommandSession& s, int round) { return tilt(s, speaker, round % 2 == 0); },
                            [&](CommandSession& s, int round) {
                                return transferFunction(s, speaker, "Loudspeaker", round % 2 == 0);
                            },
                            [&](CommandSession& s, int round) { return setSplay(s, speaker, round); } },
                           150),
              300);
}

// The cardioid option of a sub in a ground cluster set while another connection removes the
// cluster (and builds the next one).
TEST_F(ModelRaces, CardioidOptionWhileItsClusterIsRemoved)
{
    std::atomic<std::uint64_t> sub{ 0 };
    const Work rebuild = [&](CommandSession& s, int) -> std::uint32_t {
        const std::uint64_t cluster = newCluster(s, "Ground");
        if (cluster == 0)
            return 4u;
        const Reply first = addPart(s, cluster, "Fenn-A", true);
        if (first.result != 1u)
            return first.result;
        addPart(s, cluster, "Fenn-A", true);
        sub = first.value<std::uint64_t>("UID");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return s.call(command::model, command::cluster, CommandId::Remove, [&](Params& p) { p.add("UID", cluster); })
            .result;
    };
    const Work orient = [&](CommandSession& s, int round) -> std::uint32_t {
        const std::uint64_t target = sub.load();
        return target == 0 ? 1u : cardioid(s, target, round);
    };
    EXPECT_GT(runTogether({ rebuild, orient, orient }, 100), 100);
}

// Boxes linked to one amplifier while they leave the model by a component Remove or with their
// cluster, beside links and unlinks from the amplifier's side: in the end the amplifier lists only
// loudspeakers still in the model, each linked back to it.
TEST_F(ModelRaces, LinksWhileTheirLoudspeakersLeave)
{
    const Reply rack = setup.call(command::model, wire::ampRack, CommandId::Add);
    ASSERT_EQ(rack.result, 1u);
    const Reply added = setup.call(wire::ampRackSubject, wire::amp, CommandId::Add, [&](Params& p) {
        p.add("AmpRackUID", rack.value<std::uint64_t>("AmpRackUID"));
        p.add("AmpName", std::string("Orvel-M"));
    });
    ASSERT_EQ(added.result, 1u);
    const auto amp = added.value<std::uint64_t>("AmpUID");
    const std::uint64_t flown = newCluster(setup, "Flown");
    ASSERT_NE(flown, 0u);
    ASSERT_EQ(addPart(setup, flown, "Grid-L", false).result, 1u);
    const Reply kept = addPart(setup, flown, "Lumo-A1", true);
    ASSERT_EQ(kept.result, 1u);
    const auto keptBox = kept.value<std::uint64_t>("UID");

    const auto link = [amp](CommandSession& s, std::uint64_t box, std::uint32_t subject, CommandId verb) {
        return s.call(subject, subject == wire::loudspeaker ? wire::amp : wire::loudspeakerProperty, verb,
                      [&](Params& p) {
                          p.add("LoudspeakerUID", box);
                          p.add("AmpUID", amp);
                      })
            .result;
    };
    const Work boxLeaves = [&](CommandSession& s, int) -> std::uint32_t {
        const Reply box = addPart(s, flown, "Lumo-A1", true);
        if (box.result != 1u)
            return box.result;
        link(s, box.value<std::uint64_t>("UID"), wire::loudspeaker, CommandId::Set); // refused when full
        return removePart(s, flown, box.value<std::uint64_t>("UID"));
    };
    const Work clusterLeaves = [&](CommandSession& s, int) -> std::uint32_t {
        const std::uint64_t cluster = newCluster(s, "Flown");
        const Reply box = addPart(s, cluster, "Lumo-A1", true);
        if (box.result != 1u)
            return box.result;
        link(s, box.value<std::uint64_t>("UID"), wire::amplifier, CommandId::Set);
        return s.call(command::model, command::cluster, CommandId::Remove, [&](Params& p) { p.add("UID", cluster); })
            .result;
    };
    const Work fromTheAmplifier = [&](CommandSession& s, int round) -> std::uint32_t {
        const std::uint32_t result = link(s, keptBox, wire::amplifier, round % 2 ? CommandId::Remove : CommandId::Set);
        return result == code(ResultCodes::InvalidArgument) ? 1u : result; // a full amplifier refuses
    };
    EXPECT_GT(runTogether({ boxLeaves, boxLeaves, clusterLeaves, fromTheAmplifier }, 60), 200);

    const auto engine = EngineFactory::GetEngine();
    const auto amplifier = engine->GetAmpFromRacks(amp);
    ASSERT_TRUE(amplifier);
    for (const auto uid : amplifier->getConnectedLoudspeakers())
    {
        const auto speaker = engine->GetLoudspeakerFromClusters(uid);
        ASSERT_TRUE(speaker) << "the amplifier lists loudspeaker " << uid << ", which has left the model";
        EXPECT_EQ(speaker->getConnectedAmpId(), amp) << uid;
    }
}

// Counts what it hears; subscribed to clusters and components by a thread of the test.
struct CountingListener : IChangeListener
{
    std::atomic<int> heard{ 0 };
    void OnChangeMsg(ChangeMsg*) override { ++heard; }
};

// Eight threads change clustered components at random (splay, gain, mute, EQ presets, filters,
// options), add and remove components and clusters, switch rigging configurations and subscribe
// and unsubscribe listeners, a few thousand operations in all.
TEST_F(ModelRaces, RandomChangesOnEightThreads)
{
    constexpr int clusters = 2;
    std::vector<std::uint64_t> flown;
    std::vector<std::vector<std::uint64_t>> boxes(clusters);
    for (int c = 0; c < clusters; ++c)
    {
        flown.push_back(newCluster(setup, "Flown"));
        ASSERT_NE(flown.back(), 0u);
        ASSERT_EQ(addPart(setup, flown.back(), "Grid-L", false).result, 1u);
        for (int b = 0; b < 3; ++b)
        {
            const Reply box = addPart(setup, flown.back(), "Lumo-A1", true);
            ASSERT_EQ(box.result, 1u);
            boxes[c].push_back(box.value<std::uint64_t>("UID"));
        }
    }
    const auto engine = EngineFactory::GetEngine();
    std::atomic<std::uint64_t> groundSub{ 0 };

    // Six connections: the commands a client sends, picked at random per round.
    const auto randomCommands = [&](unsigned seed) -> Work {
        auto random = std::make_shared<std::mt19937>(seed);
        return [&, random](CommandSession& s, int round) -> std::uint32_t {
            const int c = static_cast<int>((*random)() % clusters);
            const std::uint64_t cluster = flown[static_cast<std::size_t>(c)];
            const std::uint64_t box = boxes[static_cast<std::size_t>(c)][(*random)() % 3];
            switch ((*random)() % 10)
            {
            case 0: return setSplay(s, box, round);
            case 1:
                return s.call(wire::clusterSubject, command::gain, CommandId::Set, [&](Params& p) {
                            p.add("UID", cluster);
                            p.add("Gain", -1.0 * (round % 7));
                        })
                    .result;
            case 2:
                return s.call(wire::loudspeaker, wire::mute, CommandId::Set, [&](Params& p) {
                            p.add("UID", box);
                            p.add("Mute", round % 2 == 0);
                        })
                    .result;
            case 3: return tilt(s, box, round % 2 == 0);
            case 4: return transferFunction(s, box, "Loudspeaker", round % 2 == 0);
            case 5: return transferFunction(s, cluster, "Cluster", round % 2 == 0);
            case 6: return cardioid(s, box, round);
            case 7: {
                const Reply added = addPart(s, cluster, "Lumo-A1", true);
                if (added.result != 1u)
                    return added.result;
                return removePart(s, cluster, added.value<std::uint64_t>("UID"));
            }
            case 8: {
                const std::uint64_t ground = newCluster(s, "Ground");
                const Reply sub = addPart(s, ground, "Fenn-A", true);
                if (sub.result == 1u)
                    groundSub = sub.value<std::uint64_t>("UID");
                return s.call(command::model, command::cluster, CommandId::Remove, [&](Params& p) {
                            p.add("UID", ground);
                        })
                    .result;
            }
            default: {
                const std::uint64_t sub = groundSub.load();
                return sub == 0 ? 1u : cardioid(s, sub, round);
            }
            }
        };
    };
    // One thread switches rigging configurations through the model itself.
    const Work configurations = [&](CommandSession&, int round) -> std::uint32_t {
        const char* const names[] = { "Ground", "Default", "Flown" };
        const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(
            engine->GetCluster(flown[static_cast<std::size_t>(round) % clusters]));
        if (cluster)
            cluster->setConfigurationName(names[round % 3]);
        return 1u;
    };
    // One thread subscribes listeners to clusters and components and drops them again.
    const Work listeners = [&](CommandSession&, int round) -> std::uint32_t {
        const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(
            engine->GetCluster(flown[static_cast<std::size_t>(round) % clusters]));
        if (!cluster)
            return 1u;
        auto listener = std::make_unique<CountingListener>();
        const auto parts = cluster->getChildren<hardware::HardwareComponentImpl>();
        cluster->AddListener(listener.get(), ChangeAspect::DefaultChangeAspect());
        for (const auto& part : parts)
            part->AddListener(listener.get(), ChangeAspect::DefaultChangeAspect());
        std::this_thread::yield();
        for (const auto& part : parts)
            part->RemoveListener(listener.get());
        cluster->RemoveListener(listener.get());
        return 1u;
    };
    std::vector<Work> workers;
    for (unsigned seed = 1; seed <= 6; ++seed)
        workers.push_back(randomCommands(seed));
    workers.push_back(configurations);
    workers.push_back(listeners);
    EXPECT_GT(runTogether(workers, 400), 1600);
}

} // namespace
} // namespace velmora::test
