// Predefined clusters added to the model, their EQ presets, amplifiers in racks, and the
// description, faces and pictures of model components, over TCP against AVORunner with the
// generated library and predefined-cluster folders.

#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerProcess.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/data/Face.h"
#include "api/data/PropertyTable.h"

#include "tests/hardware/database/GeneratedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using Uids = std::vector<std::uint64_t>;

// Subject and property numbers used as they are in requests, next to those that come from
// CommandKeys.h.
constexpr std::uint32_t loudspeakerSubject = 6, accessorySubject = 12, ampRackSubject = 14;
constexpr std::uint32_t hardwareProperty = 71, eqPreset = 29, description = 22, faces = 23, componentView = 66,
                        ampProperty = 76, loudspeakerProperty = 9;

using test_support::filesDir;

// Both database folders are fixed once per process: every test starts its own server.
class PredefinedAndDevices : public RunnerPerTest
{
protected:
    // Uses the session's default timeout; AThousandCopiesAreAnswered calls the session directly to
    // pass a longer one.
    Reply call(std::uint32_t subject, std::uint32_t property, CommandId verb,
               const std::function<void(Params&)>& fill = {})
    {
        return session.call(subject, property, verb, fill);
    }
    // Points the factory at the library and predefined-load folders under filesDir. Predefined Add
    // before this answers NotReady, so tests that add clusters call it first, and a failed Set
    // stops the test.
    void loadFolders()
    {
        const Reply set = call(factory, pathProperty, CommandId::Set, [](Params& p) {
            p.add("HardwarePath", filesDir + "/library");
            p.add("PredefinedClustersPath", filesDir + "/predefined-load");
        });
        ASSERT_EQ(set.result, 1u);
    }
    Reply addNames(const std::vector<std::string>& names)
    {
        return call(factory, predefined, CommandId::Add, [&](Params& p) { p.add("Names", names); });
    }
    // Expects exactly one UID for the name. It returns 0 when there is none, so later lookups fail
    // instead of indexing an empty list.
    std::uint64_t addOne(const std::string& name)
    {
        const Reply reply = call(factory, predefined, CommandId::Add, [&](Params& p) { p.add("Name", name); });
        EXPECT_EQ(reply.result, 1u) << name;
        const auto uids = reply.value<Uids>("UIDs");
        EXPECT_EQ(uids.size(), 1u) << name;
        return uids.empty() ? 0 : uids.front();
    }
    // Lists a cluster's hardware UIDs in stack order. For "Lumo Grid 3" there are four: the grid,
    // then three boxes.
    Uids components(std::uint64_t cluster)
    {
        const Reply reply = call(clusterSubject, hardwareProperty, CommandId::GetList, [&](Params& p) { p.add("UID", cluster); });
        EXPECT_EQ(reply.result, 1u);
        return reply.value<Uids>("UIDs");
    }
    // Lists the model's clusters. Tests compare this list before and after a request to see
    // whether the request added anything.
    Uids modelClusters()
    {
        const Reply reply = call(modelSubject, 31, CommandId::GetList);
        EXPECT_EQ(reply.result, 1u);
        return reply.value<Uids>("UIDs");
    }

    CommandSession session{ client };
};

// Reads the named column from every row as a string, in row order. An empty table gives an empty
// vector.
std::vector<std::string> column(const data::PropertyTable& table, const char* name)
{
    std::vector<std::string> out;
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
        out.push_back(cell<std::string>(table, row, name));
    return out;
}

// Each row must hold at least three strings, read as Scope, Type and Name in that order. An empty
// rows list still sends a table that has only the header.
void addPresetRows(Params& p, const std::vector<std::vector<std::string>>& rows)
{
    data::PropertyTable table;
    table.addHeader({ "Scope", "Type", "Name" });
    for (const auto& row : rows)
        table.addRow({ row[0], row[1], row[2] });
    p.add("EQPresets", table);
}

// ------------------------------------------------------------------------------------------
// Predefined cluster Add (3,69)

TEST_F(PredefinedAndDevices, AddBeforeTheFolderIsNamedIsNotReady)
{
    // Before the folders are set, both the Name and the Names forms answer NotReady, even with an
    // empty Names. A request with neither answers BadRequest.
    EXPECT_EQ(call(factory, predefined, CommandId::Add, [](Params& p) { p.add("Name", std::string("Lumo Grid 3")); }).result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(factory, predefined, CommandId::Add, [](Params& p) { p.add("Names", std::vector<std::string>{}); })
                  .result,
              code(ResultCodes::NotReady));
    EXPECT_EQ(call(factory, predefined, CommandId::Add).result, code(ResultCodes::BadRequest)) << "arguments come first";
}

TEST_F(PredefinedAndDevices, AddPredefinedClusters)
{
    loadFolders();
    // A grid with three line-array boxes: one UID, the four components in stack order.
    const std::uint64_t grid = addOne("Lumo Grid 3");
    ASSERT_NE(grid, 0u);
    const Uids stack = components(grid);
    ASSERT_EQ(stack.size(), 4u);
    const auto describe = [&](std::uint64_t uid) {
        return call(accessorySubject, description, CommandId::Get, [&](Params& p) { p.add("UID", uid); })
            .value<std::string>("Description");
    };
    // The grid component at stack[0] has exactly one face.
    EXPECT_EQ(call(accessorySubject, faces, CommandId::Get, [&](Params& p) { p.add("UID", stack[0]); })
                  .value<std::vector<data::Face>>("Faces")
                  .size(),
              1u)
        << "the grid's outline comes first";
    // Components 1 to 3 are the boxes, and each describes itself as a Lumo-A1 element.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(describe(stack[i]), "Line array element Lumo-A1");

    // A known and an unknown name: Failed, the known one's cluster kept.
    const Uids before = modelClusters();
    // One unknown name makes the whole request Failed. UIDs still lists the cluster made for the
    // known name, and the model grows by exactly that one.
    const Reply mixed = addNames({ "Single Box", "Nope" });
    EXPECT_EQ(mixed.result, code(ResultCodes::Failed));
    const Uids made = mixed.value<Uids>("UIDs");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(modelClusters().size(), before.size() + 1);
    EXPECT_EQ(components(made[0]).size(), 1u);

    // An empty list, a repeated name, nothing readable.
    const Reply none = addNames({});
    EXPECT_EQ(none.result, 1u);
    EXPECT_TRUE(none.value<Uids>("UIDs").empty());
    const Reply twice = addNames({ "Single Box", "Single Box" });
    EXPECT_EQ(twice.result, 1u);
    const Uids two = twice.value<Uids>("UIDs");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0], two[1]);
    // This snapshot is compared at the end to show that the three refused requests that follow
    // added no cluster.
    const Uids kept = modelClusters();
    EXPECT_EQ(call(factory, predefined, CommandId::Add).result, code(ResultCodes::BadRequest));
    EXPECT_EQ(call(factory, predefined, CommandId::Add, [](Params& p) { p.add("Name", std::int64_t(3)); }).result,
              code(ResultCodes::BadRequest))
        << "a Name of another type falls back to Names, which is absent";

    // The listing shows the padded name trimmed; Add with that text finds nothing.
    const Reply listed = call(factory, predefined, CommandId::GetList);
    ASSERT_EQ(listed.result, 1u);
    // The listing must contain "Padded Name" as shown. Adding that same text then gives Failed
    // with no UIDs, so the lookup does not match the listed text.
    const auto names = column(listed.value<data::PropertyTable>("PredefinedClusterTable"), "Name");
    EXPECT_NE(std::find(names.begin(), names.end(), "Padded Name"), names.end());
    const Reply padded = call(factory, predefined, CommandId::Add, [](Params& p) { p.add("Name", std::string("Padded Name")); });
    EXPECT_EQ(padded.result, code(ResultCodes::Failed));
    EXPECT_TRUE(padded.value<Uids>("UIDs").empty());
    EXPECT_EQ(modelClusters(), kept) << "refused requests leave the model as it was";
}

// The largest composition a file may ask for is answered, whole, and the server goes on answering.
TEST_F(PredefinedAndDevices, AThousandCopiesAreAnswered)
{
    // The predefined-copies folder replaces predefined-load for this test only; each test has its
    // own server.
    const Reply set = call(factory, pathProperty, CommandId::Set, [](Params& p) {
        p.add("HardwarePath", filesDir + "/library");
        p.add("PredefinedClustersPath", filesDir + "/predefined-copies");
    });
    ASSERT_EQ(set.result, 1u);
    // Under the sanitizers the load takes seconds; the bound only tells a slow answer from none.
    const Reply added = session.call(
        factory, predefined, CommandId::Add, [](Params& p) { p.add("Name", std::string("Copies 1000")); },
        std::chrono::seconds(120));
    ASSERT_EQ(added.result, 1u);
    const auto made = added.value<Uids>("UIDs");
    ASSERT_EQ(made.size(), 1u);
    const Uids stack = components(made.front());
    // All 1000 components come back in one reply, and the last one is still a Lumo-A1 box. Adding
    // "Copies 2" afterwards shows that the server still answers normally.
    ASSERT_EQ(stack.size(), 1000u);
    EXPECT_EQ(call(accessorySubject, description, CommandId::Get, [&](Params& p) { p.add("UID", stack.back()); })
                  .value<std::string>("Description"),
              "Line array element Lumo-A1");
    EXPECT_EQ(components(addOne("Copies 2")).size(), 2u);
}

// ------------------------------------------------------------------------------------------
// EQ presets (5,29) and (6,29)

TEST_F(PredefinedAndDevices, EqPresetArgumentsAndLookups)
{
    loadFolders();
    const std::uint64_t grid = addOne("Lumo Grid 3");
    const Uids stack = components(grid);
    ASSERT_EQ(stack.size(), 4u);
    // The same cases run under both the cluster and the loudspeaker subject. The failure message
    // names the subject and the case index, so a failure points to one entry.
    for (const std::uint32_t subject : { clusterSubject, loudspeakerSubject })
    {
        struct Case
        {
            CommandId verb;
            std::function<void(Params&)> fill;
            ResultCodes expected;
        };
        // Missing arguments give BadRequest, wrongly typed ones give InvalidArgument, and unknown
        // UIDs give NotFound. A Set with an empty table, or with a row naming no preset, gives
        // InvalidArgument. The last case runs once for each subject and must answer Ok both times.
        const std::vector<Case> cases = {
            { CommandId::Get, {}, ResultCodes::BadRequest },
            { CommandId::Get, [](Params& p) { p.add("UID", std::string("1")); }, ResultCodes::InvalidArgument },
            { CommandId::Get, [](Params& p) { p.add("UID", std::uint64_t(1)); }, ResultCodes::NotFound },
            { CommandId::Get, [&](Params& p) { p.add("UID", stack[0]); }, ResultCodes::NotFound },
            { CommandId::GetList, [](Params& p) { p.add("UID", std::uint64_t(1)); }, ResultCodes::NotFound },
            { CommandId::Set, [&](Params& p) { p.add("UID", grid); }, ResultCodes::BadRequest },
            { CommandId::Set, [&](Params& p) { p.add("UID", grid); p.add("EQPresets", std::string("x")); },
              ResultCodes::InvalidArgument },
            { CommandId::Set, [&](Params& p) { p.add("UID", grid); addPresetRows(p, {}); }, ResultCodes::InvalidArgument },
            { CommandId::Set, [&](Params& p) { p.add("UID", grid); addPresetRows(p, { { "Loudspeaker", "", "Tilt" } }); },
              ResultCodes::InvalidArgument },
            { CommandId::Set, [&](Params& p) { p.add("UID", stack[1]); addPresetRows(p, { { "Loudspeaker", "", "Nope" } }); },
              ResultCodes::InvalidArgument },
            { CommandId::Remove, [&](Params& p) { p.add("UID", std::uint64_t(1)); addPresetRows(p, { { "Cluster", "A", "B" } }); },
              ResultCodes::NotFound },
            { CommandId::Remove, [&](Params& p) { p.add("UID", stack[1]); addPresetRows(p, { { "System", "", "x" } }); },
              ResultCodes::InvalidArgument },
            { CommandId::Remove, [&](Params& p) { p.add("UID", stack[0]); addPresetRows(p, { { "Loudspeaker", "", "x" } }); },
              ResultCodes::InternalError },
            { CommandId::Remove, [&](Params& p) { p.add("UID", grid); addPresetRows(p, { { "Cluster", "Array", "Short" } }); },
              ResultCodes::Ok },
        };
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(call(subject, eqPreset, cases[i].verb, cases[i].fill).result, code(cases[i].expected))
                << "subject " << subject << " case " << i;
    }

    // A cluster without loudspeakers: result 0 with a reply (not a missing reply), and no key.
    const std::uint64_t bare = addOne("Only Hardware");
    const Reply empty = call(clusterSubject, eqPreset, CommandId::GetList, [&](Params& p) { p.add("UID", bare); });
    ASSERT_NE(empty.message, nullptr) << "a reply came";
    EXPECT_EQ(empty.result, 0u);
    EXPECT_FALSE(empty.has("EQPresets"));
    const Reply setBare = call(clusterSubject, eqPreset, CommandId::Set, [&](Params& p) {
        p.add("UID", bare);
        addPresetRows(p, { { "Cluster", "Array", "Long" } });
    });
    ASSERT_NE(setBare.message, nullptr);
    EXPECT_EQ(setBare.result, 0u);

    // A grid in a cluster: an empty table.
    const Reply gridList = call(loudspeakerSubject, eqPreset, CommandId::GetList, [&](Params& p) { p.add("UID", stack[0]); });
    EXPECT_EQ(gridList.result, 1u);
    EXPECT_EQ(gridList.value<data::PropertyTable>("EQPresets").getRowCount(), 0u);
}

TEST_F(PredefinedAndDevices, EqPresetsRoundTrip)
{
    loadFolders();
    const std::uint64_t grid = addOne("Lumo Grid 3");
    const Uids stack = components(grid);
    ASSERT_EQ(stack.size(), 4u);
    // The second of the three boxes.
    const std::uint64_t box = stack[2];
    // Get returns the active presets as a table; every lookup here must succeed.
    const auto active = [&](std::uint32_t subject, std::uint64_t uid) {
        const Reply reply = call(subject, eqPreset, CommandId::Get, [&](Params& p) { p.add("UID", uid); });
        EXPECT_EQ(reply.result, 1u);
        return reply.value<data::PropertyTable>("EQPresets");
    };

    // The catalogue of the cluster: its first loudspeaker's cluster presets, with size ranges.
    const Reply list = call(clusterSubject, eqPreset, CommandId::GetList, [&](Params& p) { p.add("UID", grid); });
    ASSERT_EQ(list.result, 1u);
    const auto catalogue = list.value<data::PropertyTable>("EQPresets");
    std::vector<std::string> header;
    catalogue.getHeader(header);
    // The column names must match exactly as the server sends them, spelling included.
    EXPECT_EQ(header, (std::vector<std::string>{ "Scope", "Type", "Name", "MinClusterSizeRecommendation",
                                                 "MaxClusterSizeRecomendation", "IsCardioid", "CardioidToggleFilterName" }));
    // The catalogue lists Long, Short and Zero in that order. Row 0 recommends sizes 4 to 8 and is
    // cardioid, and row 2's maximum is -1.
    EXPECT_EQ(column(catalogue, "Name"), (std::vector<std::string>{ "Long", "Short", "Zero" }));
    EXPECT_EQ(cell<std::int64_t>(catalogue, 0, "MinClusterSizeRecommendation"), 4);
    EXPECT_EQ(cell<std::int64_t>(catalogue, 0, "MaxClusterSizeRecomendation"), 8);
    EXPECT_TRUE(cell<bool>(catalogue, 0, "IsCardioid"));
    EXPECT_EQ(cell<std::int64_t>(catalogue, 2, "MaxClusterSizeRecomendation"), -1);

    // The file's cluster preset is active after the load; Set replaces it (one per type).
    EXPECT_EQ(column(active(clusterSubject, grid), "Name"), std::vector<std::string>{ "Long" });
    // The Set rows are lower case and the Remove rows upper case, yet both match the "Long" and
    // "Short" presets, so matching ignores case. Afterwards Short is the only active cluster
    // preset, and the Remove leaves none.
    EXPECT_EQ(call(clusterSubject, eqPreset, CommandId::Set, [&](Params& p) {
                  p.add("UID", grid);
                  addPresetRows(p, { { "cluster", "array", "short" } });
              }).result,
              1u);
    EXPECT_EQ(column(active(clusterSubject, grid), "Name"), std::vector<std::string>{ "Short" });
    EXPECT_EQ(call(clusterSubject, eqPreset, CommandId::Remove, [&](Params& p) {
                  p.add("UID", grid);
                  addPresetRows(p, { { "Cluster", "ARRAY", "SHORT" } });
              }).result,
              1u);
    EXPECT_EQ(active(clusterSubject, grid).getRowCount(), 0u);

    // A loudspeaker: its own preset from the file, then the channels' (the default presets are
    // active on a new instance: Flat on LF, Boost on HF).
    const auto initial = active(loudspeakerSubject, box);
    // Three active presets in this order: the loudspeaker's Tilt (empty Type), Flat on LF and
    // Boost on HF.
    EXPECT_EQ(column(initial, "Name"), (std::vector<std::string>{ "Tilt", "Flat", "Boost" }));
    EXPECT_EQ(column(initial, "Type"), (std::vector<std::string>{ "", "LF", "HF" }));
    // The second row is unknown and the request fails, yet the first row is already applied: HF
    // now has Flat. Tilt is still there.
    const Reply three = call(loudspeakerSubject, eqPreset, CommandId::Set, [&](Params& p) {
        p.add("UID", box);
        addPresetRows(p, { { "AmpChannel", "HF", "Flat" }, { "AmpChannel", "HF", "Nope" }, { "Loudspeaker", "", "x" } });
    });
    EXPECT_EQ(three.result, code(ResultCodes::InvalidArgument)) << "the second row is unknown";
    const auto afterSet = active(loudspeakerSubject, box);
    EXPECT_EQ(column(afterSet, "Name"), (std::vector<std::string>{ "Tilt", "Flat", "Flat" }))
        << "the first row stays applied: Flat replaced Boost on the HF channel";
    EXPECT_EQ(column(afterSet, "Type"), (std::vector<std::string>{ "", "LF", "HF" }));
    EXPECT_EQ(column(afterSet, "Scope"), (std::vector<std::string>{ "Loudspeaker", "AmpChannel", "AmpChannel" }));
    // Removing Boost, which is not active on HF any more, still answers 1, and all three active
    // rows remain.
    EXPECT_EQ(call(loudspeakerSubject, eqPreset, CommandId::Remove, [&](Params& p) {
                  p.add("UID", box);
                  addPresetRows(p, { { "AmpChannel", "HF", "Boost" } });
              }).result,
              1u)
        << "removing an inactive preset";
    EXPECT_EQ(active(loudspeakerSubject, box).getRowCount(), 3u);
    // Removing the three active rows, one of them in mixed case, leaves none.
    EXPECT_EQ(call(loudspeakerSubject, eqPreset, CommandId::Remove, [&](Params& p) {
                  p.add("UID", box);
                  addPresetRows(p, { { "AmpChannel", "HF", "Flat" }, { "AmpChannel", "LF", "Flat" }, { "loudspeaker", "", "TILT" } });
              }).result,
              1u);
    EXPECT_EQ(active(loudspeakerSubject, box).getRowCount(), 0u);

    // The loudspeaker's catalogue: Loudspeaker presets, then AmpChannel presets.
    const Reply boxList = call(loudspeakerSubject, eqPreset, CommandId::GetList, [&](Params& p) { p.add("UID", box); });
    ASSERT_EQ(boxList.result, 1u);
    const auto scopes = column(boxList.value<data::PropertyTable>("EQPresets"), "Scope");
    ASSERT_FALSE(scopes.empty());
    EXPECT_EQ(scopes.front(), "Loudspeaker");
    EXPECT_EQ(scopes.back(), "AmpChannel");
}

// ------------------------------------------------------------------------------------------
// Amplifiers in racks (14,76) and (14,9)

TEST_F(PredefinedAndDevices, AmpAddBeforeTheDatabaseIsNotReady)
{
    // Without the database, amp Add answers NotReady with or without arguments. The
    // connected-loudspeakers list still answers 1, with an empty table.
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::Add).result, code(ResultCodes::NotReady));
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::Add, [](Params& p) {
                  p.add("AmpRackUID", std::uint64_t(1));
                  p.add("AmpName", std::string("Orvel-M"));
              }).result,
              code(ResultCodes::NotReady));
    const Reply all = call(ampRackSubject, loudspeakerProperty, CommandId::GetList);
    EXPECT_EQ(all.result, 1u);
    EXPECT_EQ(all.value<data::PropertyTable>("ConnectedLoudspeakersTable").getRowCount(), 0u);
}

TEST_F(PredefinedAndDevices, AmplifiersInRacks)
{
    loadFolders();
    // Each call adds a fresh rack to the model and returns its AmpRackUID.
    const auto newRack = [&] {
        return call(modelSubject, ampRack, CommandId::Add).value<std::uint64_t>("AmpRackUID");
    };
    const std::uint64_t rack = newRack();
    const std::uint64_t other = newRack();
    const auto add = [&](std::uint64_t into, const std::string& name) {
        return call(ampRackSubject, ampProperty, CommandId::Add, [&](Params& p) {
            p.add("AmpRackUID", into);
            p.add("AmpName", name);
        });
    };
    const auto list = [&](std::uint64_t of) {
        const Reply reply = call(ampRackSubject, ampProperty, CommandId::GetList, [&](Params& p) { p.add("AmpRackUID", of); });
        EXPECT_EQ(reply.result, 1u);
        return reply.value<Uids>("AmpUIDs");
    };
    const auto remove = [&](std::uint64_t from, std::uint64_t amp) {
        return call(ampRackSubject, ampProperty, CommandId::Remove, [&](Params& p) {
            p.add("AmpRackUID", from);
            p.add("AmpUID", amp);
        });
    };

    // The 24 Adds alternate between Orvel-N (even i) and Orvel-M (odd i). The 25th Add is refused
    // with Failed and no AmpUID.
    Uids added;
    for (int i = 0; i < 24; ++i)
    {
        const Reply reply = add(rack, i % 2 ? "Orvel-M" : "Orvel-N");
        ASSERT_EQ(reply.result, 1u) << i;
        added.push_back(reply.value<std::uint64_t>("AmpUID"));
    }
    EXPECT_EQ(list(rack), added) << "in the order added";
    const Reply full = add(rack, "Orvel-M");
    EXPECT_EQ(full.result, code(ResultCodes::Failed));
    EXPECT_FALSE(full.has("AmpUID"));
    EXPECT_EQ(list(rack), added) << "a refused Add leaves the rack as it was";

    // An unknown amp name or rack gives NotFound, a missing rack gives BadRequest, and a
    // non-string AmpName gives InvalidArgument. GetList also needs an AmpRackUID.
    EXPECT_EQ(add(rack, "Nope").result, code(ResultCodes::NotFound));
    EXPECT_EQ(add(123456789, "Orvel-M").result, code(ResultCodes::NotFound));
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::Add, [](Params& p) { p.add("AmpName", std::string("Orvel-M")); }).result,
              code(ResultCodes::BadRequest));
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::Add, [&](Params& p) {
                  p.add("AmpRackUID", rack);
                  p.add("AmpName", std::int64_t(4));
              }).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::GetList).result, code(ResultCodes::BadRequest));
    EXPECT_EQ(call(ampRackSubject, ampProperty, CommandId::GetList, [](Params& p) { p.add("AmpRackUID", std::uint64_t(5)); }).result,
              code(ResultCodes::NotFound));

    // Another rack's amplifier is not taken out; after a Remove there is room again.
    const std::uint64_t elsewhere = add(other, "Orvel-M").value<std::uint64_t>("AmpUID");
    EXPECT_EQ(remove(rack, elsewhere).result, code(ResultCodes::Failed));
    EXPECT_EQ(list(other), Uids{ elsewhere });
    EXPECT_EQ(remove(rack, 987654321).result, code(ResultCodes::NotFound));
    // Taking out the fourth amp keeps the others in order and frees a slot, so the next Add
    // succeeds.
    EXPECT_EQ(remove(rack, added[3]).result, 1u);
    added.erase(added.begin() + 3);
    EXPECT_EQ(list(rack), added);
    const Reply again = add(rack, "Orvel-N");
    EXPECT_EQ(again.result, 1u);
    EXPECT_TRUE(again.has("AmpUID"));

    // No links: the header only, for all racks and for a UID that names no rack.
    for (const auto& fill : std::vector<std::function<void(Params&)>>{
             {}, [&](Params& p) { p.add("AmpRackUID", std::uint64_t(42)); }, [&](Params& p) { p.add("AmpRackUID", rack); } })
    {
        const Reply links = call(ampRackSubject, loudspeakerProperty, CommandId::GetList, fill);
        EXPECT_EQ(links.result, 1u);
        EXPECT_EQ(links.value<data::PropertyTable>("ConnectedLoudspeakersTable").getRowCount(), 0u);
    }
    EXPECT_EQ(call(ampRackSubject, loudspeakerProperty, CommandId::GetList, [](Params& p) {
                  p.add("AmpRackUID", std::string("1"));
              }).result,
              code(ResultCodes::InvalidArgument));
}

// ------------------------------------------------------------------------------------------
// Description, faces and pictures (6|12, 22/23/66)

TEST_F(PredefinedAndDevices, DescriptionFacesAndViews)
{
    loadFolders();
    const Uids stack = components(addOne("Lumo Grid 3"));
    ASSERT_EQ(stack.size(), 4u);
    // The first box. The loudspeaker and accessory subjects must answer alike for it.
    const std::uint64_t box = stack[1];
    for (const std::uint32_t subject : { loudspeakerSubject, accessorySubject })
    {
        SCOPED_TRACE(subject);
        const Reply text = call(subject, description, CommandId::Get, [&](Params& p) { p.add("UID", box); });
        ASSERT_EQ(text.result, 1u);
        EXPECT_EQ(text.value<std::string>("Description"), "Line array element Lumo-A1");

        const Reply outline = call(subject, faces, CommandId::Get, [&](Params& p) { p.add("UID", box); });
        ASSERT_EQ(outline.result, 1u);
        const auto list = outline.value<std::vector<data::Face>>("Faces");
        ASSERT_EQ(list.size(), 3u);
        // The three faces come in file order with masks 7, 9 and 11, and each has four corners
        // whose coordinates hold the double alternative.
        EXPECT_EQ(list[0].mask, 7u);
        EXPECT_EQ(list[1].mask, 9u);
        EXPECT_EQ(list[2].mask, 11u);
        for (const auto& face : list)
            EXPECT_EQ(face.vertices.size(), 4u);
        EXPECT_EQ(std::get<double>(list[0].vertices[1].x), 1.0);
        EXPECT_EQ(std::get<double>(list[0].vertices[2].y), 1.0) << "corners as doubles";

        // Pictures of the box: front (0x100), front and left (0x110), one with no side.
        const auto view = [&](const std::function<void(Params&)>& fill) {
            return call(subject, componentView, CommandId::Get, [&](Params& p) {
                p.add("UID", box);
                fill(p);
            });
        };
        const auto views = [&](const std::function<void(Params&)>& fill) {
            return call(subject, componentView, CommandId::GetList, [&](Params& p) {
                p.add("UID", box);
                fill(p);
            });
        };
        // With no arguments, Index 0 picks the front picture and Index 1 the side picture. Index 2
        // equals the selection's size and is rejected. A signed Index is InvalidArgument, and
        // Strict without View is BadRequest.
        const Reply first = view([](Params&) {});
        ASSERT_EQ(first.result, 1u);
        EXPECT_NE(first.value<std::string>("ComponentView").find("front.svg"), std::string::npos);
        EXPECT_NE(view([](Params& p) { p.add("Index", std::uint64_t(1)); }).value<std::string>("ComponentView").find("side.svg"),
                  std::string::npos);
        EXPECT_EQ(view([](Params& p) { p.add("Index", std::uint64_t(2)); }).result, code(ResultCodes::ValueRejected))
            << "Index equal to the selection's size";
        EXPECT_EQ(view([](Params& p) { p.add("Index", std::int64_t(0)); }).result, code(ResultCodes::InvalidArgument));
        EXPECT_EQ(view([](Params& p) { p.add("Strict", true); }).result, code(ResultCodes::BadRequest));
        EXPECT_EQ(view([](Params& p) {
                      p.add("Strict", true);
                      p.add("Index", std::uint64_t(5));
                  }).result,
                  code(ResultCodes::ValueRejected));
        // A string View is InvalidArgument. With View front and Index 2, ValueRejected comes back
        // instead, so the Index check is met first.
        EXPECT_EQ(view([](Params& p) { p.add("View", std::string("front")); }).result, code(ResultCodes::InvalidArgument));
        EXPECT_EQ(view([](Params& p) {
                      p.add("View", std::string("front"));
                      p.add("Index", std::uint64_t(2));
                  }).result,
                  code(ResultCodes::ValueRejected));
        // With Strict, View 0x100 selects only that exact picture, so Index 1 is out of range.
        // Without Strict, GetList also returns 0x110.
        const auto strictFront = [](Params& p) {
            p.add("View", std::uint64_t(0x100));
            p.add("Strict", true);
        };
        EXPECT_NE(view(strictFront).value<std::string>("ComponentView").find("front.svg"), std::string::npos);
        EXPECT_EQ(view([&](Params& p) {
                      strictFront(p);
                      p.add("Index", std::uint64_t(1));
                  }).result,
                  code(ResultCodes::ValueRejected));
        // A View that matches no picture still answers 1 on Get, with an empty ComponentView.
        // GetList for 0x200 likewise answers 1 with no views.
        const Reply nothing = view([](Params& p) { p.add("View", std::uint64_t(0x2)); });
        EXPECT_EQ(nothing.result, 1u);
        EXPECT_EQ(nothing.value<std::string>("ComponentView"), "");

        EXPECT_EQ(views([](Params& p) { p.add("View", std::uint64_t(0x100)); }).value<Uids>("Views"), (Uids{ 0x100, 0x110 }));
        EXPECT_EQ(views(strictFront).value<Uids>("Views"), Uids{ 0x100 });
        EXPECT_EQ(views([](Params& p) { p.add("Strict", false); }).result, code(ResultCodes::BadRequest));
        EXPECT_EQ(views([](Params& p) { p.add("View", true); }).result, code(ResultCodes::InvalidArgument));
        const Reply none = views([](Params& p) { p.add("View", std::uint64_t(0x200)); });
        EXPECT_EQ(none.result, 1u);
        EXPECT_TRUE(none.value<Uids>("Views").empty());

        // UID rules, alike under both subjects.
        const auto withUid = [](PropertyVariant uid) { return [uid](Params& p) { p.add("UID", uid); }; };
        for (const auto property : { description, faces })
        {
            EXPECT_EQ(call(subject, property, CommandId::Get, withUid(std::string("1"))).result,
                      code(ResultCodes::InvalidArgument));
            EXPECT_EQ(call(subject, property, CommandId::Get).result, code(ResultCodes::BadRequest));
            EXPECT_EQ(call(subject, property, CommandId::Get, withUid(std::uint64_t(1))).result, code(ResultCodes::NotFound));
        }
        // Under componentView a string UID gives BadRequest, while description and faces answer
        // InvalidArgument for the same argument.
        for (const auto verb : { CommandId::Get, CommandId::GetList })
        {
            EXPECT_EQ(call(subject, componentView, verb, withUid(std::string("1"))).result, code(ResultCodes::BadRequest));
            EXPECT_EQ(call(subject, componentView, verb, withUid(std::uint64_t(1))).result, code(ResultCodes::NotFound));
        }
    }
    // The grid: one face; a cluster's own UID is no component.
    EXPECT_EQ(call(accessorySubject, faces, CommandId::Get, [&](Params& p) { p.add("UID", stack[0]); })
                  .value<std::vector<data::Face>>("Faces")
                  .front()
                  .mask,
              1u);
    // A sub without an outline: an empty list.
    const Uids subs = components(addOne("Ground Stack Text"));
    // The only component of "Ground Stack Text" has no outline, so Faces comes back as an empty
    // list with result 1.
    ASSERT_EQ(subs.size(), 1u);
    const Reply bare = call(loudspeakerSubject, faces, CommandId::Get, [&](Params& p) { p.add("UID", subs[0]); });
    EXPECT_EQ(bare.result, 1u);
    EXPECT_TRUE(bare.value<std::vector<data::Face>>("Faces").empty());
}

} // namespace
} // namespace velmora::test
