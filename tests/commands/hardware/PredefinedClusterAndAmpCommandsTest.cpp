// Predefined clusters and amplifiers added from two connections at once, and an amplifier taken
// out of its rack while linked to two loudspeakers, with the commands called in this process.

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "commands/factory/PathCommands.h"
#include "commands/factory/PredefinedClustersCommands.h"
#include "commands/hardware/AmpRackAmpCommands.h"
#include "commands/hardware/AmpRackLoudspeakerCommands.h"
#include "engine/EngineFactory.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/Loudspeaker.h"
#include "tests/hardware/database/ChildProcess.h"

#include <gtest/gtest.h>

// The generated hardware folders.
#include "tests/hardware/database/GeneratedFiles.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

using test_support::filesDir;

// The database folders load once per process: every case that loads them runs alone.
using test_support::runAlone;

// Sets both the hardware library folder and the predefined cluster folder in one request.
void loadFolders()
{
    commands::factory::PathCommands path;
    data::Properties request;
    data::Properties response;
    request.add("HardwarePath", filesDir + "/library");
    request.add("PredefinedClustersPath", filesDir + "/predefined-load");
    ASSERT_EQ(path.executeSet(request, response), ResultCodes::Ok);
}

// Adds the named predefined cluster and returns the UIDs from the reply, empty if none came back;
// the result code is passed out through result.
std::vector<uint64_t> addCluster(commands::factory::PredefinedClustersCommands& command, const std::string& name,
                                 ResultCodes& result)
{
    data::Properties request;
    data::Properties response;
    request.add("Name", name);
    result = command.executeAdd(request, response);
    std::vector<uint64_t> uids;
    response.getValue("UIDs", uids);
    return uids;
}

// Adds one Orvel-M amplifier to the rack; a zero UID means the reply carried none.
uint64_t addAmp(commands::hardware::AmpRackAmpCommands& command, uint64_t rack, ResultCodes& result)
{
    data::Properties request;
    data::Properties response;
    request.add("AmpRackUID", rack);
    request.add("AmpName", std::string("Orvel-M"));
    result = command.executeAdd(request, response);
    uint64_t uid = 0;
    response.getValue("AmpUID", uid);
    return uid;
}

// Returns the row count of the connected-loudspeakers table; the test below expects one row per
// linked loudspeaker.
std::size_t linkRows(const commands::hardware::AmpRackLoudspeakerCommands& command)
{
    data::Properties none;
    data::Properties response;
    EXPECT_EQ(command.executeGetList(none, response), ResultCodes::Ok);
    data::PropertyTable table;
    EXPECT_TRUE(response.getValue("ConnectedLoudspeakersTable", table));
    return table.getRowCount();
}

} // namespace

TEST(PredefinedClusterAndAmpCommands, TwoConnectionsAddClustersAndAmplifiersAtOnce)
{
    runAlone([] {
        loadFolders();
        const auto engine = EngineFactory::GetEngine();
        ASSERT_TRUE(engine);
        const uint64_t rack = engine->CreateAmpRack();
        // One command object per key, shared by the connections, as the server has it.
        commands::factory::PredefinedClustersCommands clusters;
        commands::hardware::AmpRackAmpCommands amps;
        commands::hardware::AmpRackLoudspeakerCommands links;
        constexpr int rounds = 4;
        // Each connection writes only its own slot in made and failures, so the vectors need no
        // lock.
        std::vector<std::vector<uint64_t>> made(2);
        std::vector<int> failures(2, 0);
        auto connection = [&](int index) {
            for (int round = 0; round < rounds; ++round)
            {
                ResultCodes result{};
                const auto uids = addCluster(clusters, index == 0 ? "Single Box" : "Lumo Grid 3", result);
                // A failure counts when the code is not Ok or the add did not give exactly one
                // cluster UID; each bool adds 0 or 1.
                failures[index] += result != ResultCodes::Ok || uids.size() != 1;
                made[index].insert(made[index].end(), uids.begin(), uids.end());
                failures[index] += addAmp(amps, rack, result) == 0 || result != ResultCodes::Ok;
                // The table read runs between adds so the link listing races the amplifier
                // changes; its count is not checked.
                linkRows(links);
            }
        };
        std::thread first(connection, 0);
        std::thread second(connection, 1);
        first.join();
        second.join();
        EXPECT_EQ(failures, (std::vector<int>{ 0, 0 }));
        // Four rounds on each of two connections give eight clusters and eight amplifiers.
        EXPECT_EQ(engine->GetClusterList().size(), 2u * rounds);
        EXPECT_EQ(engine->GetAmpRack(rack)->getAmpIds().size(), 2u * rounds);
        // Every Lumo Grid 3 added by the second connection must hold four components.
        for (const uint64_t uid : made[1])
            EXPECT_EQ(engine->GetCluster(uid)->getNumComponents(), 4u);
    });
}

TEST(PredefinedClusterAndAmpCommands, TakingOutAnAmplifierUnlinksItsLoudspeakers)
{
    runAlone([] {
        loadFolders();
        const auto engine = EngineFactory::GetEngine();
        ASSERT_TRUE(engine);
        const uint64_t rack = engine->CreateAmpRack();
        commands::factory::PredefinedClustersCommands clusters;
        commands::hardware::AmpRackAmpCommands amps;
        commands::hardware::AmpRackLoudspeakerCommands links;
        ResultCodes result{};
        const auto uids = addCluster(clusters, "Lumo Grid 3", result);
        ASSERT_EQ(uids.size(), 1u);
        const uint64_t amp = addAmp(amps, rack, result);
        ASSERT_EQ(result, ResultCodes::Ok);
        // The Lumo Grid 3 cluster holds three loudspeakers; the first two are linked to the new
        // amplifier.
        const auto speakers = engine->GetCluster(uids[0])->getChildren<hardware::Loudspeaker>();
        ASSERT_EQ(speakers.size(), 3u);
        ASSERT_TRUE(speakers[0]->setConnectedAmp(amp, true));
        ASSERT_TRUE(speakers[1]->setConnectedAmp(amp, true));
        EXPECT_EQ(linkRows(links), 2u);

        data::Properties request;
        data::Properties response;
        request.add("AmpRackUID", rack);
        request.add("AmpUID", amp);
        // Removing the amplifier resets the link on both loudspeakers to 0 and empties the link
        // table.
        EXPECT_EQ(amps.executeRemove(request, response), ResultCodes::Ok);
        EXPECT_EQ(speakers[0]->getConnectedAmpId(), 0u);
        EXPECT_EQ(speakers[1]->getConnectedAmpId(), 0u);
        EXPECT_EQ(linkRows(links), 0u);
        // A second removal finds the amplifier in no rack and answers NotFound.
        EXPECT_EQ(amps.executeRemove(request, response), ResultCodes::NotFound) << "gone from every rack";
    });
}
