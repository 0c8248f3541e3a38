// The cluster commands beside other threads: gain tables stored while arrivals read the channel
// factors, and safety read from two threads at once.

#include "ClusterCommandTest.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/GainCommands.h"
#include "commands/cluster/IsItSafeCommands.h"
#include "commands/cluster/SafetyCommands.h"
#include "engine/FieldPoint.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <atomic>
#include <thread>

namespace velmora::test {
namespace {

using Uids = std::vector<uint64_t>;

// One cluster whose first cabinet has an electro-acoustic map with data set "SetA" selected, plus
// a second line array. The ASSERTs stop SetUp if either step fails.
class GainTables : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        cluster = velmora::testing::newCluster("Default");
        speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(velmora::testing::lineArray());
        speaker->setElectroAcousticMap(velmora::testing::twoDataSets(false));
        ASSERT_TRUE(speaker->setElectroAcousticData("SetA"));
        ASSERT_TRUE(velmora::testing::addAll(*cluster, { speaker, velmora::testing::lineArray() }));
        engine->AddCluster(cluster);
    }

    void set(double gain)
    {
        data::Properties request;
        // Gain is sent through the UIDs list holding the cluster's UID, and each call must return
        // Ok.
        request.add("UIDs", Uids{ cluster->Node::getUid() });
        request.add("Gain", gain);
        data::Properties response;
        EXPECT_EQ(command.executeSet(request, response), ResultCodes::Ok);
    }

    commands::cluster::GainCommands command;
    velmora::testing::ClusterPtr cluster;
    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
};

TEST_F(GainTables, GainSetsWhileArrivalsReadTheChannelFactors)
{
    // done ends the reader early once the writer has finished; otherwise the reader stops after
    // 200 rounds.
    std::atomic<bool> done{ false };
    std::thread calculation([&] {
        const simulation::FieldPoint point(5, 0, 0, 0);
        const auto running = std::make_shared<std::atomic<bool>>(false);
        for (int round = 0; round < 200 && !done; ++round)
            cluster->getArrivals(point, running);
    });
    for (int round = 0; round < 50; ++round)
        set(-10.0 + round % 7);
    done = true;
    // Joined before the test returns, so the thread has ended before the fixture is torn down.
    calculation.join();
}

// Two threads send Get to IsItSafeCommands and SafetyCommands for the flown cluster. Meanwhile the
// main thread checks each Safety reply against an evaluation made directly on the cluster.
TEST_F(ClusterModel, SafetyGetsFromTwoConnectionsReadOneEvaluation)
{
    commands::cluster::SafetyCommands safety;
    commands::cluster::IsItSafeCommands isItSafe;
    std::atomic<bool> done{ false };
    const auto ask = [&](const Command& command, int rounds) {
        for (int round = 0; round < rounds && !done; ++round)
        {
            data::Properties request;
            request.add("UID", ids.flown);
            data::Properties response;
            EXPECT_EQ(command.executeGet(request, response), ResultCodes::Ok);
        }
    };
    std::thread other([&] { ask(isItSafe, 200); });
    std::thread second([&] { ask(safety, 100); });
    const model::LoudspeakerClusterImpl::SafetyResult expected = flown->evaluateSafety();
    for (int round = 0; round < 100; ++round)
    {
        data::Properties request;
        request.add("UID", ids.flown);
        data::Properties response;
        ASSERT_EQ(safety.executeGet(request, response), ResultCodes::Ok);
        data::PropertyTable level;
        ASSERT_TRUE(response.getValue("SafetyTable", level));
        int64_t value = -1;
        ASSERT_TRUE(level.getCell(0, "Safety", value));
        EXPECT_EQ(value, expected.level);
        data::PropertyTable warnings;
        // The warnings table must be present exactly when the evaluation has warnings, and its row
        // count must match their number.
        EXPECT_EQ(response.getValue("SafetyWarningsTable", warnings), !expected.warnings.empty());
        EXPECT_EQ(warnings.getRowCount(), expected.warnings.size());
    }
    // Stops the other threads' remaining rounds so the joins return promptly.
    done = true;
    other.join();
    second.join();
}

} // namespace
} // namespace velmora::test
