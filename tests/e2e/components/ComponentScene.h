#pragma once

// A server inside the test process and a model composed from the generated component-commands
// folder: a flown cluster of the grid Grid-L and five Lumo-A1 boxes, a cluster holding only the
// point-less NoPoints, and one amp rack with two Orvel-M amplifiers (each drives up to four Lumo-A1)
// and one Orvel-N (which drives none). Components come from the hardware database and join the
// clusters through the cluster model; clusters and the rack are made over the wire.

#include "CommandSession.h"
#include "InProcessServer.h"
#include "SceneRequests.h"
#include "TestClient.h"

#include "api/communication/Server.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/Loudspeaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

namespace wire {
// (the cluster subject, 5, is SceneRequests' wire::clusterSubject)
constexpr std::uint32_t factorySubject = 3, hardware = 4, loudspeaker = 6, amplifier = 13, ampRackSubject = 14;
constexpr std::uint32_t path = 6, loudspeakerProperty = 9, mute = 15, depth = 21, height = 24, weight = 25, width = 26,
                        bounds = 28, splay = 30, transform = 45, transformInv = 46, controls = 61, coverage = 63,
                        point = 64, ampResolution = 65, connectionOption = 70, details = 72, option = 73, amp = 76,
                        ampRack = 77;
} // namespace wire

inline void startServerOnce()
{
    static const bool started = startServerInProcess();
    ASSERT_TRUE(started);
}

struct ComponentScene
{
    std::shared_ptr<model::LoudspeakerCluster> flown;
    std::shared_ptr<hardware::HardwareComponent> grid;
    std::vector<std::shared_ptr<hardware::Loudspeaker>> boxes; // top to bottom
    std::shared_ptr<model::LoudspeakerCluster> bare;
    std::shared_ptr<hardware::HardwareComponent> noPoints;
    std::shared_ptr<hardware::AmpRack> rack;
    std::shared_ptr<hardware::Amplifier> ampA, ampB, ampN;

    uint64_t uidOf(const std::shared_ptr<hardware::HardwareComponent>& c) const { return c->getUid(); }
    uint64_t flownUid() const { return flown->Node::getUid(); }
    uint64_t box(std::size_t i) const { return boxes.at(i)->getUid(); }

    // Builds the scene; ASSERTs on the way (call through ASSERT_NO_FATAL_FAILURE).
    void build(CommandSession& session)
    {
        SceneRequests scene(session);
        ASSERT_EQ(scene.reset(), 1u);
        ASSERT_EQ(session.call(wire::factorySubject, wire::path, CommandId::Set, [](Params& p) {
                      p.add("HardwarePath", std::string(HWDB_FILES_DIR) + "/component-commands");
                  }).result,
                  1u);
        const auto engine = EngineFactory::GetEngine();
        auto& factory = hardware::HardwareComponentFactory::instance();

        flown = engine->GetCluster(scene.addCluster());
        ASSERT_TRUE(flown);
        grid = factory.getHardwareComponent("Grid-L", true);
        ASSERT_TRUE(grid);
        ASSERT_TRUE(flown->addComponent(grid));
        for (int i = 0; i < 5; ++i)
        {
            auto speaker = factory.getLoudspeaker("Lumo-A1", true);
            ASSERT_TRUE(speaker);
            ASSERT_TRUE(flown->addComponent(std::dynamic_pointer_cast<hardware::HardwareComponent>(speaker)))
                << "box " << i;
            boxes.push_back(std::dynamic_pointer_cast<hardware::Loudspeaker>(speaker));
        }

        bare = engine->GetCluster(scene.addCluster());
        ASSERT_TRUE(bare);
        noPoints = factory.getHardwareComponent("NoPoints", true);
        ASSERT_TRUE(noPoints);
        ASSERT_TRUE(bare->addComponent(noPoints));

        const Reply added = session.call(7, wire::ampRack, CommandId::Add);
        ASSERT_EQ(added.result, 1u);
        rack = engine->GetAmpRack(added.value<uint64_t>("AmpRackUID"));
        ASSERT_TRUE(rack);
        ampA = factory.getAmp("Orvel-M", true);
        ampB = factory.getAmp("Orvel-M", true);
        ampN = factory.getAmp("Orvel-N", true);
        for (const auto& amp : { ampA, ampB, ampN })
        {
            ASSERT_TRUE(amp);
            ASSERT_TRUE(rack->addAmp(amp));
        }
    }
};

// What the workers of runOnConnections got back.
struct RoundResults
{
    int unanswered = 0; // workers stopped by a request without answer, or that could not connect
    int ok = 0;         // rounds answered Ok (1)
    int refused = 0;    // rounds answered with another code
};

using ConnectionWork = std::function<std::uint32_t(CommandSession&, int)>;

// Runs each worker on a connection of its own to the in-process server, every worker for the
// given rounds or until the deadline; a worker stops at its first request left without answer (0).
inline RoundResults runOnConnections(const std::vector<ConnectionWork>& workers, int rounds,
                                     std::chrono::steady_clock::time_point deadline =
                                         std::chrono::steady_clock::time_point::max())
{
    std::atomic<int> unanswered{ 0 }, ok{ 0 }, refused{ 0 };
    std::vector<std::thread> threads;
    for (const auto& work : workers)
        threads.emplace_back([&, work] {
            TestClient client;
            if (!client.connect(communication::Server::instance().getPort()))
            {
                ++unanswered;
                return;
            }
            CommandSession session(client);
            for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round)
            {
                const std::uint32_t result = work(session, round);
                if (result == 0)
                {
                    ++unanswered;
                    return;
                }
                ++(result == 1u ? ok : refused);
            }
        });
    for (auto& thread : threads)
        thread.join();
    return { unanswered.load(), ok.load(), refused.load() };
}

// Request fillers.
inline std::function<void(Params&)> withUid(PropertyVariant uid)
{
    return [uid](Params& p) { p.add("UID", uid); };
}

inline std::vector<std::string> header(const data::PropertyTable& table)
{
    std::vector<std::string> out;
    table.getHeader(out);
    return out;
}

} // namespace velmora::test
