/*
 * Exercises the amp-rack model commands against the engine that EngineTest supplies. Add creates a
 * rack and answers its UID under AmpRackUID, GetList reports rack UIDs under AmpRackUIDs in
 * creation order, and Remove deletes one rack by UID. The fixture helpers seed each reply with a
 * stale entry, so the tests show that Add and GetList replace what the reply held. Clusters added
 * straight to the engine serve as the other node kind, showing that the rack commands neither list
 * nor remove them.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "cluster/model/LoudspeakerCluster.h"
#include "commands/model/AmpRackCommands.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

using commands::model::AmpRackCommands;
using Uids = std::vector<uint64_t>;

class AmpRacks : public EngineTest
{
protected:
    // Calls Add with an empty request and returns the UID the reply carries under AmpRackUID; the
    // Stale key put in beforehand must be gone afterwards.
    uint64_t add()
    {
        data::Properties request;
        data::Properties response;
        response.add("Stale", true);
        EXPECT_EQ(command.executeAdd(request, response), ResultCodes::Ok);
        EXPECT_FALSE(response.contains({ "Stale" })) << "Add empties the reply";
        uint64_t uid = 0;
        EXPECT_TRUE(response.getValue("AmpRackUID", uid));
        return uid;
    }

    Uids list()
    {
        data::Properties request;
        data::Properties response;
        // A stale list of another element type: reading it back as uint64 values below only works
        // if GetList overwrote it.
        response.add("AmpRackUIDs", std::vector<std::string>{ "stale" });
        EXPECT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
        // Starts non-empty, so an empty list read back proves the value came from the reply.
        Uids uids{ 1 };
        EXPECT_TRUE(response.getValue("AmpRackUIDs", uids));
        return uids;
    }

    AmpRackCommands command;
};

TEST_F(AmpRacks, AddTwice_GivesTwoRacksListedInOrderAndNoCluster)
{
    // The engine starts with no racks, and creating racks adds no cluster.
    EXPECT_EQ(list(), Uids{});
    const uint64_t first = add();
    const uint64_t second = add();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(list(), (Uids{ first, second }));
    EXPECT_EQ(engine->GetClusterList(), Uids{});
}

TEST_F(AmpRacks, GetList_ListsNoCluster)
{
    const auto cluster = model::LoudspeakerCluster::create();
    engine->AddCluster(cluster);
    ASSERT_EQ(engine->GetClusterList().size(), 1u);
    EXPECT_EQ(list(), Uids{});
}

TEST_F(AmpRacks, Remove_ChecksInOrderAndEmptiesTheReply)
{
    const uint64_t rack = add();
    const uint64_t other = add();
    const auto cluster = model::LoudspeakerCluster::create();
    engine->AddCluster(cluster);
    const uint64_t clusterUid = cluster->Node::getUid();

    // Cases run in order on one engine, so "rack again" meets the rack that "rack" already
    // removed. An int64 value or the key UID is refused just as a missing key is, and a cluster's
    // UID gives NotFound like an unknown one.
    const std::vector<RequestCase> cases{
        // A missing key answers like a key of another type.
        { "missing", [](data::Properties&) {}, ResultCodes::InvalidArgument },
        { "UID instead", [rack](data::Properties& p) { p.add("UID", rack); }, ResultCodes::InvalidArgument },
        { "int64", [rack](data::Properties& p) { p.add("AmpRackUID", int64_t(rack)); }, ResultCodes::InvalidArgument },
        { "unknown", [](data::Properties& p) { p.add("AmpRackUID", uint64_t(0)); }, ResultCodes::NotFound },
        { "cluster", [clusterUid](data::Properties& p) { p.add("AmpRackUID", clusterUid); }, ResultCodes::NotFound },
        { "rack", [rack](data::Properties& p) { p.add("AmpRackUID", rack); }, ResultCodes::Ok },
        { "rack again", [rack](data::Properties& p) { p.add("AmpRackUID", rack); }, ResultCodes::NotFound },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        c.fill(request);
        data::Properties response;
        response.add("Stale", true);
        EXPECT_EQ(command.executeRemove(request, response), c.expected) << c.name;
        EXPECT_FALSE(response.contains({ "Stale" })) << c.name << ": Remove empties the reply";
    }
    EXPECT_EQ(list(), Uids{ other });
    EXPECT_EQ(engine->GetClusterList(), Uids{ clusterUid }) << "the cluster is not touched";
}

TEST_F(AmpRacks, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    // Get, Set and GetMax answer NotImplemented even to an empty request.
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMax(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
