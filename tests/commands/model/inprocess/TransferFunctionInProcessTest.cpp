// Transfer functions sent over TCP to a server hosted in this process: the filter a loudspeaker
// keeps and the arrivals of its cluster are read from the engine itself. The cluster holds one
// Rig-Box of the generated "cluster-commands" folder (amp channels "LF" and "HF").

#include "CommandSession.h"
#include "InProcessServer.h"
#include "RigBoxScene.h"
#include "TestClient.h"

#include "api/communication/Server.h"
#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPoint.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/UniversalFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

using acoustics::CepstralBasis;
using Row = data::PropertyTable::Row;

constexpr std::uint32_t modelSubject = 7, simulation = 9, transferFunction = 58, reset = 62;

// Builds a one-row filter table in the column order of its header: preset "Custom", zero delay and
// polarity false, with only scope, type and gain chosen by the caller. A row that does not fit the
// header fails the current test through EXPECT_TRUE, but the table is still returned.
data::PropertyTable oneRow(const std::string& scope, const std::string& type, double gainDb)
{
    data::PropertyTable table;
    table.addHeader({ "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" });
    EXPECT_TRUE(table.addRow({ scope, type, std::string("Custom"), gainDb, 0.0, false }));
    return table;
}

// Turns one band's gain into decibels according to the basis's unit. A magnitude of 2 gives
// 20·log10(2) ≈ 6.02 dB and a power of 4 gives 10·log10(4) ≈ 6.02 dB. Any other unit is returned
// unchanged, taken as already in decibels. Only the magnitude case takes the absolute value first.
double decibels(const CepstralBasis& basis, std::size_t band)
{
    const double g = basis.getGains()[band];
    switch (basis.getGainUnit())
    {
    case CepstralBasis::magnitude:
        return 20.0 * std::log10(std::fabs(g));
    case CepstralBasis::power:
        return 10.0 * std::log10(g);
    default:
        return g;
    }
}

// The server runs in this process, so the fixture can send commands over TCP and then inspect the
// very engine objects those commands changed. SetUp must finish before any helper is used, because
// the helpers read the UIDs and pointers it fills in.
class TransferFunctionsInProcess : public InProcessServerSuite
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE stops SetUp as soon as a helper fails fatally, so no later step
        // runs on a missing connection or scene.
        ASSERT_NO_FATAL_FAILURE(connectToServer(client));
        RigBoxScene scene;
        ASSERT_NO_FATAL_FAILURE(buildRigBoxScene(session, HWDB_FILES_DIR, scene));
        clusterUid = scene.cluster;
        speakerUid = scene.speaker;

        // The cluster and loudspeaker are looked up by the UIDs the scene reported.
        // dynamic_pointer_cast yields null if the engine holds another type, and the two
        // ASSERT_TRUE lines then stop the test.
        const auto engine = EngineFactory::GetEngine();
        cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(clusterUid));
        speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(engine->GetLoudspeakerFromClusters(speakerUid));
        ASSERT_TRUE(cluster);
        ASSERT_TRUE(speaker);
    }
    // After every test a Remove is sent to the reset command on the simulation subject. Its reply
    // is not checked.
    void TearDown() override { session.call(simulation, reset, CommandId::Remove); }

    // Sends Add on the transfer-function command with the table and the loudspeaker's UID. The
    // session is a parameter, so a caller can choose which connection sends it.
    Reply addToSpeaker(CommandSession& on, const data::PropertyTable& table)
    {
        return on.call(modelSubject, transferFunction, CommandId::Add, [&](Params& p) {
            p.add("UniversalFilterTable", table);
            p.add("UID", speakerUid);
        });
    }

    // Every arrival at a point in front of the cabinet.
    model::LoudspeakerClusterImpl::ArrivalList arrivals() const
    {
        const std::vector<simulation::FieldPoint> points{ simulation::FieldPoint(12.0, 1.0, 6.0, 0) };
        // getArrivals returns one slot per field point, and a slot may be null. The first slot is
        // checked before it is dereferenced, and an empty list is returned in place of a crash.
        const auto slots = cluster->getArrivals(points, std::make_shared<std::atomic<bool>>(false));
        if (slots.empty() || !slots[0])
            return {};
        return *slots[0];
    }

    TestClient client;
    // session holds a reference to client, so client must be declared, and therefore constructed,
    // before it.
    CommandSession session{ client };
    std::uint64_t clusterUid = 0;
    std::uint64_t speakerUid = 0;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
};

TEST_F(TransferFunctionsInProcess, SixDecibelRowRaisesEveryBandOfTheFilterAndOfTheArrivals)
{
    // The arrivals are captured before the filter is added, so each one can later be compared with
    // its own earlier response.
    const auto before = arrivals();
    // Without this check an empty list would let the per-arrival loop below pass with nothing
    // compared.
    ASSERT_FALSE(before.empty()) << "the cabinet radiates";

    // A reply result of 1 is what these tests take as success.
    ASSERT_EQ(addToSpeaker(session, oneRow("Loudspeaker", "Trim", 6.0)).result, 1u);

    const auto eqs = speaker->getActiveEQs();
    ASSERT_EQ(eqs.size(), 1u);
    const CepstralBasis filter = eqs[0]->getFilter();
    ASSERT_EQ(filter.getBandCount(), 28u);
    for (std::size_t k = 0; k < filter.getBandCount(); ++k)
        EXPECT_NEAR(decibels(filter, k), 6.0, 1e-9) << "filter band " << k;

    const auto after = arrivals();
    // Arrivals are paired by index, so the two lists must have the same length.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t a = 0; a < after.size(); ++a)
    {
        const CepstralBasis& was = before[a]->getResponse();
        const CepstralBasis& now = after[a]->getResponse();
        ASSERT_EQ(now.getBandCount(), was.getBandCount());
        ASSERT_EQ(now.getGainUnit(), was.getGainUnit());
        for (std::size_t k = 0; k < now.getBandCount(); ++k)
            EXPECT_NEAR(decibels(now, k) - decibels(was, k), 6.0, 1e-9) << "arrival " << a << " band " << k;
    }
}

// One connection adds and removes a loudspeaker filter while another lists the loudspeaker's
// filters and those of its "HF" channel: every answer is whole.
TEST_F(TransferFunctionsInProcess, AddAndRemoveBesideListsOfTheSameOwner)
{
    // A second connection to the same server port, so that lists and writes travel on separate
    // sockets at the same time.
    TestClient other;
    ASSERT_TRUE(other.connect(communication::Server::instance().getPort()));
    CommandSession lister(other);
    constexpr int rounds = 60;
    std::atomic<bool> writing{ true };
    std::atomic<int> badLists{ 0 };

    // Until writing is cleared, the reader lists the loudspeaker scope and the amp-channel scope.
    // It uses connection "hf", while the writer uses "HF" and "Hf", and type "Trim" and "trim".
    // The test therefore expects the server to match these names without regard to case.
    std::thread reader([&] {
        while (writing.load())
        {
            for (const char* scope : { "Loudspeaker", "AmpChannel" })
            {
                const Reply reply = lister.call(modelSubject, transferFunction, CommandId::GetList, [&](Params& p) {
                    p.add("Scope", std::string(scope));
                    p.add("UID", speakerUid);
                    p.add("Connection", std::string("hf"));
                });
                data::PropertyTable table;
                // A list is counted as bad if it fails, has no table, has a table that cannot be
                // read, or has more than one row. Each round removes what it added, so at most one
                // filter per owner should ever be seen.
                if (reply.result != 1u || !reply.has("UniversalFilterTable") ||
                    !reply.params().getValue("UniversalFilterTable", table) || table.getRowCount() > 1)
                    ++badLists;
            }
        }
    });
    // Each round adds a loudspeaker trim with gain i % 12, from 0 to 11 dB (round 13 gives 1 dB).
    // It then adds a -3 dB filter to the "HF" channel and removes both again.
    for (int i = 0; i < rounds; ++i)
    {
        EXPECT_EQ(addToSpeaker(session, oneRow("Loudspeaker", "Trim", i % 12)).result, 1u);
        EXPECT_EQ(session.call(modelSubject, transferFunction, CommandId::Add, [&](Params& p) {
                         p.add("UniversalFilterTable", oneRow("AmpChannel", "HF", -3.0));
                         p.add("UID", speakerUid);
                         p.add("Connection", std::string("HF"));
                     }).result,
                  1u);
        EXPECT_EQ(session.call(modelSubject, transferFunction, CommandId::Remove, [&](Params& p) {
                         p.add("Scope", std::string("Loudspeaker"));
                         p.add("Type", std::string("trim"));
                         p.add("UID", speakerUid);
                     }).result,
                  1u);
        EXPECT_EQ(session.call(modelSubject, transferFunction, CommandId::Remove, [&](Params& p) {
                         p.add("Scope", std::string("AmpChannel"));
                         p.add("Type", std::string("HF"));
                         p.add("UID", speakerUid);
                         p.add("Connection", std::string("Hf"));
                     }).result,
                  1u);
    }
    // The flag is cleared before join. Otherwise the reader's loop would never end and join would
    // block.
    writing = false;
    reader.join();
    EXPECT_EQ(badLists.load(), 0);
    // Every add was matched by a remove, so no filter may remain on the loudspeaker.
    EXPECT_TRUE(speaker->listFilters().empty());
}

} // namespace
} // namespace velmora::test
