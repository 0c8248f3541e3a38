// The cluster commands over TCP against the "cluster-commands" folder of the hardware generator:
// composition, levels, rigging, hanging at rest, loads, safety and placement.

#include "ClusterCommandsFixture.h"
#include "RunnerProcess.h"
#include "tests/cluster/model/rigging/RestScan.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"
#include "core/math/Matrix4x4T.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::test::cluster_commands {
namespace {

using hangcheck::belowLine;
using hangcheck::offVerticalPlane;

// ---- composition --------------------------------------------------------------------------------

TEST(ClusterCommandsBeforeFolder, AddAnswersNotReadyEvenForAnUnknownCluster)
{
    // The test starts its own server process instead of using the ClusterCommands fixture. No
    // HardwarePath has been set, which is the state before the hardware folder is chosen.
    RunnerProcess runner;
    ASSERT_TRUE(runner.isServing());
    TestClient client;
    ASSERT_TRUE(client.connect(runner.getPort()));
    CommandSession session(client);
    // Adding a cluster to the model has to succeed without the folder, so that there is a real
    // cluster UID to aim the component commands at.
    const Reply cluster = session.call(modelSubject, clusterProperty, CommandId::Add, [](Params& p) {
        p.add("Vertex", data::Triplet{ 0.0, 0.0, 0.0 });
        p.add("ConfigurationName", std::string("Flown"));
    });
    ASSERT_EQ(cluster.result, 1u);
    const std::uint64_t uid = cluster.value<std::uint64_t>("UID");
    // Both the cluster just made and a UID 100000 above it must answer NotReady. The missing
    // folder is therefore reported whether or not the target names a cluster.
    for (const std::uint64_t target : { uid, uid + 100000 })
    {
        EXPECT_EQ(session.call(clusterSubject, prop(P::Loudspeaker), CommandId::Add, [&](Params& p) {
                             p.add("UID", target);
                             p.add("LoudspeakerName", std::string("Rig-Box"));
                         }).result,
                  code(ResultCodes::NotReady));
        EXPECT_EQ(session.call(clusterSubject, prop(P::Accessory), CommandId::Add, [&](Params& p) {
                             p.add("UID", target);
                             p.add("AccessoryName", std::string("Rig-Grid"));
                         }).result,
                  code(ResultCodes::NotReady));
    }
    // Two refused adds per target must leave the server process running, not just return codes.
    EXPECT_TRUE(runner.isAlive());
}

TEST_F(ClusterCommands, Composition_AppendsAtDestinationsAndDryRunsWithoutChange)
{
    Uids parts;
    // The build helper routes Rig-Grid through the accessory command and Rig-Box through the
    // loudspeaker command. `parts` then holds four UIDs in append order: grid, box, box, box.
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Box", "Rig-Box" }, &parts);
    ASSERT_EQ(parts.size(), 4u);
    // Hardware lists every component in append order. Loudspeaker keeps only the boxes (parts 1 to
    // 3), and Accessory keeps only the grid (part 0).
    EXPECT_EQ(list(P::Hardware, cluster), parts);
    EXPECT_EQ(list(P::Loudspeaker, cluster), Uids(parts.begin() + 1, parts.end()));
    EXPECT_EQ(list(P::Accessory, cluster), Uids{ parts[0] });

    // A dry run answers 1 and echoes DryRun true. It carries no UID, and the hardware list
    // afterwards must equal `parts` exactly.
    const Reply dry = add(cluster, "Rig-Box", [](Params& p) { p.add("DryRun", true); });
    EXPECT_EQ(dry.result, 1u);
    EXPECT_TRUE(dry.value<bool>("DryRun"));
    EXPECT_FALSE(dry.has("UID"));
    EXPECT_EQ(list(P::Hardware, cluster), parts) << "a dry run changes nothing";

    // Destination and Position are sent together, with Position as a std::uint64_t. The new
    // Rig-Dry must then show up last in the hardware list under the UID the reply returned.
    const Reply joined = add(cluster, "Rig-Dry", [&](Params& p) {
        p.add("Destination", parts.back());
        p.add("Position", std::uint64_t(2));
    });
    ASSERT_EQ(joined.result, 1u);
    EXPECT_EQ(list(P::Hardware, cluster).back(), joined.value<std::uint64_t>("UID"));

    // An unknown model fails outright. As a dry run the same request answers 1 and reports the
    // outcome in the DryRun flag instead, here false.
    EXPECT_EQ(add(cluster, "No-Such-Model").result, code(ResultCodes::Failed));
    const Reply unknownDry = add(cluster, "No-Such-Model", [](Params& p) { p.add("DryRun", true); });
    EXPECT_EQ(unknownDry.result, 1u);
    EXPECT_FALSE(unknownDry.value<bool>("DryRun"));
    // Position without a Destination is refused. So is Position sent as std::int32_t even with a
    // valid Destination, which shows that the parameter's type is checked, not only its value.
    EXPECT_EQ(add(cluster, "Rig-Box", [](Params& p) { p.add("Position", std::uint64_t(2)); }).result,
              code(ResultCodes::InvalidArgument));
    EXPECT_EQ(add(cluster, "Rig-Box", [&](Params& p) {
                  p.add("Destination", parts.back());
                  p.add("Position", std::int32_t(2));
              }).result,
              code(ResultCodes::InvalidArgument));
    // The destination is the grid of another cluster. It answers NotFound, and the reply carries
    // no DryRun key even though one was asked for.
    const std::uint64_t other = build("Flown", { "Rig-Grid" });
    const Reply foreign = add(cluster, "Rig-Box", [&](Params& p) {
        p.add("Destination", list(P::Hardware, other).at(0));
        p.add("Position", std::uint64_t(2));
        p.add("DryRun", true);
    });
    EXPECT_EQ(foreign.result, code(ResultCodes::NotFound));
    EXPECT_FALSE(foreign.has("DryRun"));
    // The cluster's own UID is not accepted as a destination: only its components are.
    EXPECT_EQ(add(cluster, "Rig-Grid", [&](Params& p) {
                  p.add("Destination", cluster);
                  p.add("Position", std::uint64_t(2));
              }).result,
              code(ResultCodes::NotFound));
    // A non-empty callback that adds nothing leaves a plain append, which still succeeds after all
    // the refused requests above.
    EXPECT_EQ(add(cluster, "Rig-Box", [](Params&) {}).result, 1u);
}

TEST_F(ClusterCommands, Composition_RemoveRefusesTablesOtherThanTwoColumns)
{
    Uids parts;
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Box" }, &parts);
    // Eight columns shaped like a connection-option listing. Remove must refuse this table even as
    // a dry run, because only a two-column table is accepted.
    data::PropertyTable eight;
    eight.addHeader({ "Position", "ConnectionOption", "Name", "Id", "Friendly", "Required", "Default", "Splay" });
    eight.addRow({ std::uint64_t(2), std::string(), std::string("n"), std::string("i"), std::string("f"), false,
                   std::string(), true });
    // Every removal targets parts[1], the first box, and differs only in the table and the dry-run
    // flag.
    const auto removal = [&](const data::PropertyTable& table, bool dry) {
        return call(P::Loudspeaker, CommandId::Remove, [&](Params& p) {
            p.add("UID", cluster);
            p.add("UIDComponent", parts[1]);
            p.add("ConnectionOptionTable", table);
            if (dry)
                p.add("DryRun", true);
        });
    };
    EXPECT_EQ(removal(eight, true).result, code(ResultCodes::InvalidArgument));
    data::PropertyTable two;
    two.addHeader({ "Position", "ConnectionOption" });
    two.addRow({ std::uint64_t(2), std::string() });
    // The two-column dry run answers 1 and echoes DryRun, yet the hardware list must still equal
    // `parts`.
    const Reply dry = removal(two, true);
    EXPECT_EQ(dry.result, 1u);
    EXPECT_TRUE(dry.has("DryRun"));
    EXPECT_EQ(list(P::Hardware, cluster), parts);
    // parts[2] is a Rig-Box, added as a loudspeaker, yet the Accessory remove command takes it
    // away. The test expects the grid and the first box to remain, in that order.
    const Reply removed = call(P::Accessory, CommandId::Remove, [&](Params& p) {
        p.add("UID", cluster);
        p.add("UIDComponent", parts[2]);
    });
    EXPECT_EQ(removed.result, 1u);
    EXPECT_EQ(list(P::Hardware, cluster), (Uids{ parts[0], parts[1] })) << "an accessory command removes a loudspeaker";
}

// ---- levels -------------------------------------------------------------------------------------

TEST_F(ClusterCommands, Gain_FloorsAtMinus60AndDryBoxesKeep60Headroom)
{
    Uids parts;
    // One grid and two loudspeakers, so the gain table has one row per loudspeaker and none for
    // the grid.
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Dry" }, &parts);
    // A gain of -80 answers 1 rather than Failed, unlike an out-of-range delay. The stored value
    // is raised to the -60 floor checked in the loop below.
    const Reply set = call(P::Gain, CommandId::Set, [&](Params& p) {
        p.add("UID", cluster);
        p.add("Gain", -80.0);
    });
    ASSERT_EQ(set.result, 1u);
    const auto table = set.value<data::PropertyTable>("GainTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "ClusterUID", "LoudspeakerUID", "Gain", "Headroom" }));
    ASSERT_EQ(table.getRowCount(), 2u);
    for (std::size_t row = 0; row < 2; ++row)
    {
        EXPECT_EQ(cell<std::uint64_t>(table, row, "ClusterUID"), cluster);
        // `row + 1` skips parts[0], the grid: table row 0 is parts[1] (Rig-Box) and row 1 is
        // parts[2] (Rig-Dry).
        EXPECT_EQ(cell<std::uint64_t>(table, row, "LoudspeakerUID"), parts[row + 1]);
        EXPECT_DOUBLE_EQ(cell<double>(table, row, "Gain"), -60.0);
    }
    // Row 1 is the Rig-Dry, whose headroom is expected to be exactly 60.
    EXPECT_EQ(cell<double>(table, 1, "Headroom"), 60.0) << "a loudspeaker without amp channels";
    EXPECT_DOUBLE_EQ(call(P::Gain, CommandId::Get, uid(cluster)).value<double>("Gain"), -60.0);
}

TEST_F(ClusterCommands, Gain_WithAStimulusRaisingTheGainLowersEveryHeadroom)
{
    // The last stimulus the simulation lists is made active, so that headroom is computed against
    // a stimulus rather than with none.
    const auto stimuli = session.call(simulation, stimulus, CommandId::GetList).value<std::vector<std::string>>("Stimuli");
    ASSERT_FALSE(stimuli.empty());
    ASSERT_EQ(session.call(simulation, stimulus, CommandId::Set, [&](Params& p) { p.add("ActiveStimulus", stimuli.back()); })
                  .result,
              1u);
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Box" });
    // Sets the gain through the "UIDs" list form and collects the Headroom column, one entry per
    // loudspeaker in table order.
    const auto headrooms = [&](double gain) {
        const Reply reply = call(P::Gain, CommandId::Set, [&](Params& p) {
            p.add("UIDs", Uids{ cluster });
            p.add("Gain", gain);
        });
        EXPECT_EQ(reply.result, 1u);
        std::vector<double> out;
        const auto table = reply.value<data::PropertyTable>("GainTable");
        for (std::size_t row = 0; row < table.getRowCount(); ++row)
            out.push_back(cell<double>(table, row, "Headroom"));
        return out;
    };
    const auto before = headrooms(0.0);
    const auto after = headrooms(6.0);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    // Each headroom must drop by the gain raised: a box with 20 dB of headroom at 0 dB gain must
    // show 14 dB at 6 dB.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_NEAR(after[i], before[i] - 6.0, 1e-9);
}

TEST_F(ClusterCommands, Gain_GroupsAndMixedListsRepeatRowsInListOrder)
{
    const std::uint64_t a = build("Flown", { "Rig-Grid", "Rig-Box" });
    const std::uint64_t b = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Dry" });
    // A group whose only member is b. It is given in the UID list below, where it must expand to
    // b's loudspeakers.
    const std::uint64_t both = newGroup({ b });
    const Reply reply = call(P::Gain, CommandId::GetList, [&](Params& p) {
        // The list holds cluster a, an unknown UID, the group and a again. The unknown UID yields
        // no row. a has one loudspeaker and b has two (Rig-Box, Rig-Dry), giving 1 + 2 + 1 = 4
        // rows, with cluster UIDs a, b, b, a.
        p.add("UIDs", Uids{ a, 999999999, both, a });
    });
    ASSERT_EQ(reply.result, 1u);
    const auto table = reply.value<data::PropertyTable>("GainTable");
    ASSERT_EQ(table.getRowCount(), 4u);
    const Uids clusters{ cell<std::uint64_t>(table, 0, "ClusterUID"), cell<std::uint64_t>(table, 1, "ClusterUID"),
                         cell<std::uint64_t>(table, 2, "ClusterUID"), cell<std::uint64_t>(table, 3, "ClusterUID") };
    EXPECT_EQ(clusters, (Uids{ a, b, b, a }));
    // GetList accepts the group through a single "UID" too. Get answers NotFound for the group, so
    // only the list form resolves groups.
    EXPECT_EQ(call(P::Gain, CommandId::GetList, [&](Params& p) { p.add("UID", both); }).result, 1u);
    EXPECT_EQ(call(P::Gain, CommandId::Get, uid(both)).result, code(ResultCodes::NotFound));
}

TEST_F(ClusterCommands, DelayAndMute_ClampAndRoundTrip)
{
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box" });
    // Out of range, Set answers Failed and returns the bound it stored in "Delay": 10000 above the
    // range and 0 below it.
    const Reply high = setDelay(cluster, 12000.0);
    EXPECT_EQ(high.result, code(ResultCodes::Failed));
    EXPECT_EQ(high.value<double>("Delay"), 10000.0);
    const Reply low = setDelay(cluster, -1.0);
    EXPECT_EQ(low.result, code(ResultCodes::Failed));
    EXPECT_EQ(low.value<double>("Delay"), 0.0);
    // Exactly 10000 is inside the range, so the reply is 1 and carries no Delay key.
    const Reply edge = setDelay(cluster, 10000.0);
    EXPECT_EQ(edge.result, 1u);
    EXPECT_FALSE(edge.has("Delay"));
    EXPECT_DOUBLE_EQ(call(P::Delay, CommandId::Get, uid(cluster)).value<double>("Delay"), 10000.0);
    EXPECT_EQ(call(P::Delay, CommandId::GetMax, uid(cluster)).value<double>("Delay"), 10000.0);
    EXPECT_EQ(call(P::Delay, CommandId::GetMin, uid(cluster)).value<double>("Delay"), 0.0);

    // A fresh cluster is not muted. After Set with true, Get must report true.
    EXPECT_FALSE(call(P::Mute, CommandId::Get, uid(cluster)).value<bool>("Mute"));
    EXPECT_EQ(call(P::Mute, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("Mute", true);
              }).result,
              1u);
    EXPECT_TRUE(call(P::Mute, CommandId::Get, uid(cluster)).value<bool>("Mute"));
}

// A delay that is not finite is refused and leaves the delay as it was; a finite one outside
// 0 ... 10000 ms is stored as the nearer bound and answered Failed with that bound.
TEST_F(ClusterCommands, Delay_NonFiniteIsRefusedAndFiniteIsClamped)
{
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box" });
    struct Case
    {
        double value;
        ResultCodes expected;
        std::optional<double> answered; // "Delay" in the reply
        double stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        { std::nan(""), ResultCodes::InvalidArgument, std::nullopt, 12.5 },
        { inf, ResultCodes::InvalidArgument, std::nullopt, 12.5 },
        { -inf, ResultCodes::InvalidArgument, std::nullopt, 12.5 },
        { 20000.0, ResultCodes::Failed, 10000.0, 10000.0 },
        { -5.0, ResultCodes::Failed, 0.0, 0.0 },
        { 10000.0, ResultCodes::Ok, std::nullopt, 10000.0 },
        { 0.0, ResultCodes::Ok, std::nullopt, 0.0 },
        { 250.0, ResultCodes::Ok, std::nullopt, 250.0 },
    };
    for (const Case& c : cases)
    {
        // Each case starts from 12.5 ms, so "stored" separates the outcomes. A refused value
        // leaves 12.5, a clamped one leaves its bound, and an accepted one leaves itself. For
        // example, 20000 gives Failed, answered 10000 and stored 10000.
        ASSERT_EQ(setDelay(cluster, 12.5).result, 1u);
        const Reply reply = setDelay(cluster, c.value);
        EXPECT_EQ(reply.result, code(c.expected)) << c.value;
        // Whether the reply carries Delay must match the case, so an unexpected bound in an Ok or
        // InvalidArgument reply also fails.
        EXPECT_EQ(reply.has("Delay"), c.answered.has_value()) << c.value;
        // The value is compared only when both sides have it; a missing key has already failed on
        // the line above.
        if (c.answered && reply.has("Delay"))
            EXPECT_EQ(reply.value<double>("Delay"), *c.answered) << c.value;
        EXPECT_DOUBLE_EQ(call(P::Delay, CommandId::Get, uid(cluster)).value<double>("Delay"), c.stored) << c.value;
    }
}

TEST_F(ClusterCommands, NonFiniteValuesAreRefusedAndChangeNothing)
{
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box" });
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The gain of the fresh cluster, read first so that it can be shown unchanged after the three
    // refusals.
    const double gain = call(P::Gain, CommandId::Get, uid(cluster)).value<double>("Gain");
    // 10000 is finite, yet a gain that size is refused with InvalidArgument rather than clamped as
    // -80 was.
    for (const double value : { nan, inf, 10000.0 })
        EXPECT_EQ(call(P::Gain, CommandId::Set, [&](Params& p) {
                      p.add("UID", cluster);
                      p.add("Gain", value);
                  }).result,
                  code(ResultCodes::InvalidArgument))
            << value;
    EXPECT_EQ(call(P::Gain, CommandId::Get, uid(cluster)).value<double>("Gain"), gain);

    EXPECT_EQ(call(P::Delay, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("Delay", nan);
              }).result,
              code(ResultCodes::InvalidArgument));
    // The refused NaN must leave the fresh cluster's delay at 0.
    EXPECT_EQ(call(P::Delay, CommandId::Get, uid(cluster)).value<double>("Delay"), 0.0);

    const auto orientation = call(P::Orientation, CommandId::Get, uid(cluster)).value<data::Triplet>("Orientation");
    EXPECT_EQ(call(P::Orientation, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("Orientation", data::Triplet{ 0.0, nan, 0.0 });
              }).result,
              code(ResultCodes::InvalidArgument));
    // Only the pitch component is poisoned, so only y is compared against the value read before.
    EXPECT_EQ(call(P::Orientation, CommandId::Get, uid(cluster)).value<data::Triplet>("Orientation").y, orientation.y);

    EXPECT_EQ(call(P::Origin, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("Vertex", data::Triplet{ inf, 0.0, 0.0 });
              }).result,
              code(ResultCodes::InvalidArgument));
    // Triplet components are variants, so the expected 0.0 is wrapped in PrimitiveVariant for the
    // comparison.
    EXPECT_EQ(call(P::Origin, CommandId::Get, uid(cluster)).value<data::Triplet>("Vertex").x, PrimitiveVariant(0.0));

    // A NaN pitch in a configuration update answers BadRequest, a different code from the
    // InvalidArgument the other setters give.
    EXPECT_EQ(call(P::Configuration, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("ConfigurationAction", std::int64_t(3));
                  p.add("Pitch", nan);
              }).result,
              code(ResultCodes::BadRequest));
    // The check also covers creation: a model cluster whose vertex has -inf in y is refused.
    EXPECT_EQ(session.call(modelSubject, clusterProperty, CommandId::Add, [&](Params& p) {
                         p.add("Vertex", data::Triplet{ 0.0, -inf, 0.0 });
                         p.add("ConfigurationName", std::string("Flown"));
                     }).result,
              code(ResultCodes::InvalidArgument));
}

// ---- rigging ------------------------------------------------------------------------------------

TEST_F(ClusterCommands, Rigging_ActionsOnPickPointsReadFromTheList)
{
    Uids parts;
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box", "Rig-Box" }, &parts);
    // The pick points available on the stack. Only the grid has any, so there is one row with its
    // names joined by ",".
    const Reply available = call(P::Pickpoint, CommandId::GetList, uid(cluster));
    ASSERT_EQ(available.result, 1u);
    const auto table = available.value<data::PropertyTable>("PickPointTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "UIDComponent", "PickPoints" }));
    ASSERT_EQ(table.getRowCount(), 1u);
    EXPECT_EQ(cell<std::uint64_t>(table, 0, "UIDComponent"), parts[0]);
    EXPECT_EQ(cell<std::string>(table, 0, "PickPoints"), "A,B,c");

    data::PropertyTable chosen;
    chosen.addHeader({ "UIDComponent", "PickPoints" });
    chosen.addRow({ parts[0], std::string("A") });
    // Every action sends Pitch 0. Only action 2 is given the chosen table here; actions 1, 3 and 4
    // run without one.
    const auto action = [&](std::int64_t number, bool withTable) {
        return call(P::Configuration, CommandId::Set, [&](Params& p) {
                   p.add("UID", cluster);
                   p.add("ConfigurationAction", number);
                   p.add("Pitch", 0.0);
                   if (withTable)
                       p.add("PickPointTable", chosen);
               })
            .result;
    };
    // Action 2 with a table naming only "A" must leave "A" as the sole active pick point.
    EXPECT_EQ(action(2, true), 1u);
    const auto active = call(P::Pickpoint, CommandId::Get, uid(cluster)).value<data::PropertyTable>("PickPointTable");
    ASSERT_EQ(active.getRowCount(), 1u);
    EXPECT_EQ(cell<std::string>(active, 0, "PickPoints"), "A");
    EXPECT_EQ(action(1, false), 1u);
    EXPECT_EQ(action(3, false), 1u);
    EXPECT_EQ(action(4, false), 1u);
    // None of the actions changes the configuration name the cluster was created with.
    EXPECT_EQ(call(P::Configuration, CommandId::Get, uid(cluster)).value<std::string>("ConfigurationName"), "Flown");
}

TEST_F(ClusterCommands, Rigging_LimitsOfGridsAndStacks)
{
    const auto limits = [&](std::uint64_t cluster) { return call(P::ConfigurationLimits, CommandId::Get, uid(cluster)); };
    // A Default cluster answers NotFound for limits. Flown or Ground clusters that lack what the
    // limits need answer NotReady: a Flown one without a grid, or a Ground one with no component
    // at all.
    EXPECT_EQ(limits(build("Default", { "Rig-Box" })).result, code(ResultCodes::NotFound));
    EXPECT_EQ(limits(build("Flown", {})).result, code(ResultCodes::NotReady)) << "no grid";
    // With Rig-Plain at the top the stack may pitch from -145 to 45 degrees with one unique model.
    // With Rig-Grid the range is -20 to 30 with two, plus a MaxSpkrCount key.
    const Reply plain = limits(build("Flown", { "Rig-Plain", "Rig-Box" }));
    ASSERT_EQ(plain.result, 1u);
    EXPECT_NEAR(plain.value<double>("MinSystemPitch"), -145.0, 1e-9);
    EXPECT_NEAR(plain.value<double>("MaxSystemPitch"), 45.0, 1e-9);
    EXPECT_EQ(plain.value<std::uint64_t>("MaxUniqueCount"), 1u);
    const Reply grid = limits(build("Flown", { "Rig-Grid", "Rig-Box" }));
    ASSERT_EQ(grid.result, 1u);
    EXPECT_NEAR(grid.value<double>("MinSystemPitch"), -20.0, 1e-9);
    EXPECT_NEAR(grid.value<double>("MaxSystemPitch"), 30.0, 1e-9);
    EXPECT_EQ(grid.value<std::uint64_t>("MaxUniqueCount"), 2u);
    EXPECT_TRUE(grid.has("MaxSpkrCount"));
    EXPECT_EQ(limits(build("Ground", {})).result, code(ResultCodes::NotReady)) << "no component";
    // On the ground a lone Rig-Box gives tip limits of 10 degrees to every side. With a Rig-Wedge
    // under it, forward is 5 and right is 8.
    const Reply box = limits(build("Ground", { "Rig-Box" }));
    ASSERT_EQ(box.result, 1u);
    for (const char* key : { "MaxTipAngleForward", "MaxTipAngleBackward", "MaxTipAngleLeft", "MaxTipAngleRight" })
        EXPECT_NEAR(box.value<double>(key), 10.0, 1e-9) << key;
    const Reply wedge = limits(build("Ground", { "Rig-Wedge", "Rig-Box" }));
    ASSERT_EQ(wedge.result, 1u);
    EXPECT_NEAR(wedge.value<double>("MaxTipAngleForward"), 5.0, 1e-9);
    EXPECT_NEAR(wedge.value<double>("MaxTipAngleRight"), 8.0, 1e-9);
}

TEST_F(ClusterCommands, Rigging_SplayModeAndAssemblies)
{
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box" });
    EXPECT_EQ(call(P::SplayMode, CommandId::Get, uid(cluster)).value<std::string>("SplayMode"), "compression");
    // The mode is written in capitals and read back in lower case, so Get answers normalised
    // names.
    EXPECT_EQ(call(P::SplayMode, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("SplayMode", std::string("HARDPIN"));
              }).result,
              1u);
    EXPECT_EQ(call(P::SplayMode, CommandId::Get, uid(cluster)).value<std::string>("SplayMode"), "hardpin");
    // The same change on a Flown cluster with no components fails.
    EXPECT_EQ(call(P::SplayMode, CommandId::Set, [&](Params& p) {
                  p.add("UID", build("Flown", {}));
                  p.add("SplayMode", std::string("hardpin"));
              }).result,
              code(ResultCodes::Failed));

    const Reply assemblies = call(P::ClusterAssembly, CommandId::GetList, uid(cluster));
    ASSERT_EQ(assemblies.result, 1u);
    const auto table = assemblies.value<data::PropertyTable>("AssemblyConfigs");
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
        rows.emplace_back(cell<std::string>(table, row, "ConfigurationName"), cell<std::string>(table, row, "AssemblyConfig"));
    // The (Flown, row) pair must be among the assembly configurations offered for this cluster.
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::make_pair(std::string("Flown"), std::string("row"))), rows.end());

    // A cluster created with AssemblyConfig "COLUMN" reports "column". One created without it
    // reports "row".
    const std::uint64_t column = newCluster("Flown", [](Params& p) { p.add("AssemblyConfig", std::string("COLUMN")); });
    EXPECT_EQ(call(P::ClusterAssembly, CommandId::Get, uid(column)).value<std::string>("AssemblyConfig"), "column");
    EXPECT_EQ(call(P::ClusterAssembly, CommandId::Get, uid(cluster)).value<std::string>("AssemblyConfig"), "row");
}

// ---- loads --------------------------------------------------------------------------------------

struct ExpectedLoad
{
    // The reply table the row belongs to, or "Pitch" and "AppliedLoad" for rows that only set up
    // the case.
    std::string table;
    // Index into the stack as built, which selects the component UID from `parts`.
    std::size_t position;
    // Pick point or entry name, or for AppliedLoad the axis, "x" or otherwise z.
    std::string name;
    // The expected value: kgf for loads, degrees for Pitch.
    double load;
};

// Reads whitespace-separated lines of case name, table, position, name and value, and groups them
// by case name in file order.
std::map<std::string, std::vector<ExpectedLoad>> referenceLoads()
{
    std::map<std::string, std::vector<ExpectedLoad>> out;
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/cluster_loads_reference.txt");
    // A missing file only records a failure here. The map comes back empty, and the test then
    // stops on its assertion that each case has reference rows.
    EXPECT_TRUE(in) << "reference table";
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::string name;
        ExpectedLoad load;
        fields >> name >> load.table >> load.position >> load.name >> load.load;
        out[name].push_back(load);
    }
    return out;
}

TEST_F(ClusterCommands, Loads_MatchTheReferenceAndBalanceEachModule)
{
    const auto reference = referenceLoads();
    struct Case
    {
        std::vector<std::string> stack;
        // Each pair names a stack position and the pick point to activate on that component.
        std::vector<std::pair<std::size_t, std::string>> picks; // stack position, pick point
    };
    const std::map<std::string, Case> cases{
        { "three-boxes", { { "Rig-Grid", "Rig-Box", "Rig-Box", "Rig-Box" }, { { 0, "A" } } } },
        { "bolt-circle", { { "Rig-Grid", "Rig-Box", "Rig-Bolt" }, { { 0, "A" } } } },
        { "pullback-strap", { { "Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap" }, { { 0, "A" }, { 3, "P" } } } },
        // The strap's expected force at three pitches (its points once mixed two frames).
        { "strap-pitch-0", { { "Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap" }, { { 0, "A" }, { 4, "P" } } } },
        { "strap-pitch-3", { { "Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap" }, { { 0, "A" }, { 4, "P" } } } },
        { "strap-pitch-10", { { "Rig-Hook", "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Pull", "Rig-Strap" }, { { 0, "A" }, { 4, "P" } } } },
    };
    for (const auto& [name, spec] : cases)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reference.count(name)) << "no reference for the case";
        std::optional<double> pitch;
        std::map<std::size_t, std::pair<double, double>> applied; // stack position -> (x, z) kgf
        // One pass over the reference rows of a case picks out the pitch to hang at and the
        // external load applied to each module.
        for (const ExpectedLoad& line : reference.at(name))
        {
            // The strap cases hang at the pitch they name, level ones included.
            if (line.table == "Pitch" && (line.load != 0.0 || name.rfind("strap-pitch", 0) == 0))
                pitch = line.load;
            if (line.table == "AppliedLoad")
                (line.name == "x" ? applied[line.position].first : applied[line.position].second) = line.load;
        }
        Uids parts;
        const std::uint64_t cluster = build("Flown", spec.stack, &parts);
        ASSERT_EQ(parts.size(), spec.stack.size());
        data::PropertyTable picks;
        picks.addHeader({ "UIDComponent", "PickPoints" });
        for (const auto& [position, point] : spec.picks)
            picks.addRow({ parts[position], point });
        // Action 2 hangs the stack from the chosen points, at the reference pitch when there is
        // one.
        ASSERT_EQ(call(P::Configuration, CommandId::Set, [&](Params& p) {
                      p.add("UID", cluster);
                      p.add("ConfigurationAction", std::int64_t(2));
                      if (pitch)
                          p.add("Pitch", *pitch);
                      p.add("PickPointTable", picks);
                  }).result,
                  1u);
        const Reply loads = call(P::Loading, CommandId::Get, uid(cluster));
        ASSERT_EQ(loads.result, 1u);
        std::map<std::string, std::vector<std::tuple<std::uint64_t, std::string, double>>> got;
        // All three tables are read. The header is checked only when a table has rows, since an
        // empty table may carry none.
        for (const char* key : { "PickPointLoading", "FlownAccessoryLoading", "ComponentLoading" })
        {
            const auto table = loads.value<data::PropertyTable>(key);
            if (table.getRowCount() > 0)
                EXPECT_EQ(header(table), (std::vector<std::string>{ "UID", "Name", "Load" })) << key;
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
                got[key].emplace_back(cell<std::uint64_t>(table, row, "UID"), cell<std::string>(table, row, "Name"),
                                      cell<double>(table, row, "Load"));
        }
        // Reference rows must appear in each table in the same order. `next` counts how many rows
        // of each table have been matched, so the second ComponentLoading reference row is
        // compared with row 1.
        std::map<std::string, std::size_t> next;
        for (const ExpectedLoad& expected : reference.at(name))
        {
            if (expected.table == "Pitch" || expected.table == "AppliedLoad")
                continue;
            auto& rows = got[expected.table];
            const std::size_t index = next[expected.table]++;
            ASSERT_LT(index, rows.size()) << expected.table << " " << expected.name;
            EXPECT_EQ(std::get<0>(rows[index]), parts.at(expected.position)) << expected.name;
            EXPECT_EQ(std::get<1>(rows[index]), expected.name);
            EXPECT_NEAR(std::get<2>(rows[index]), expected.load, 1e-9) << expected.table << " " << expected.name;
        }
        // Every row the server returned must have been consumed, so extra rows in any table fail
        // too.
        for (const auto& [table, rows] : got)
            EXPECT_EQ(rows.size(), next[table]) << table;
        // Each straight module's two entries balance the load it carries: the rear link pulls
        // along the module's axis (the cluster's pitch), so front = -(applied + rear) for one sign
        // of the rear force.
        const double angle = pitch.value_or(0.0) * std::acos(-1.0) / 180.0;
        // The front entry must equal the length of the applied load plus the rear force along the
        // module axis. For example, at pitch 0 with applied (0, 60) and rear 20, UF must be
        // hypot(0, 80) = 80 or hypot(0, 40) = 40.
        for (const auto& [module, load] : applied)
        {
            std::map<std::string, double> entries;
            for (const auto& [owner, point, value] : got["ComponentLoading"])
                if (owner == parts.at(module))
                    entries[point] = value;
            // Modules lacking either a UF or a UR entry are left out of the balance check.
            if (!entries.count("UF") || !entries.count("UR"))
                continue;
            const double rear = entries["UR"];
            double miss = std::numeric_limits<double>::infinity();
            for (const double sign : { 1.0, -1.0 })
                miss = std::min(miss, std::fabs(entries["UF"] - std::hypot(load.first + sign * rear * std::sin(angle),
                                                                           load.second + sign * rear * std::cos(angle))));
            EXPECT_LT(miss, 1e-9) << "module " << module;
        }
        // Hung straight, the two vertical entries of each box add up to the mass it holds up.
        if (name == "three-boxes")
            for (std::size_t module = 1; module <= 3; ++module)
            {
                double sum = 0.0;
                for (const auto& [owner, point, load] : got["ComponentLoading"])
                    if (owner == parts[module])
                        sum += load;
                // The box at position m carries itself and those below it, 30 kg each: 90, 60 and
                // 30 for positions 1 to 3.
                EXPECT_NEAR(sum, 30.0 * double(4 - module), 1e-9) << "module " << module;
            }
    }
}

TEST_F(ClusterCommands, Loads_DefaultClusterFailsWithThreeEmptyTables)
{
    // A Default stack cannot be loaded. The reply is Failed yet still carries all three tables,
    // each empty.
    const Reply loads = call(P::Loading, CommandId::Get, uid(build("Default", { "Rig-Box", "Rig-Box" })));
    EXPECT_EQ(loads.result, code(ResultCodes::Failed));
    for (const char* key : { "PickPointLoading", "FlownAccessoryLoading", "ComponentLoading" })
    {
        const auto table = loads.value<data::PropertyTable>(key);
        EXPECT_EQ(table.getRowCount(), 0u) << key;
    }
}

// ---- hanging at rest ----------------------------------------------------------------------------

TEST_F(ClusterHangAtRest, ChangesToAFlownStackLeaveItHangingAsIfBuiltSo)
{
    Uids parts;
    // Grid, then four Rig-Side boxes. The stack weighs 40 + 4 × 30 = 160 kg.
    const std::uint64_t cluster = build("Flown", { "Rig-Wide", "Rig-Side", "Rig-Side", "Rig-Side", "Rig-Side" }, &parts);
    ASSERT_EQ(parts.size(), 5u);
    const std::uint64_t grid = parts[0];

    // Hung from the single point "M", the stack must both roll and pitch by more than 0.1 degree,
    // because its centre of gravity lies off the centre line and ahead of M.
    ASSERT_EQ(configure(cluster, 2, { { grid, "M" } }), 1u);
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 4 * boxMass)) << "from M";
    const auto fromM = rollAndPitch(cluster);
    EXPECT_GT(std::fabs(fromM.first), 0.1) << "the centre of gravity beside the centre line rolls the stack";
    EXPECT_GT(std::fabs(fromM.second), 0.1) << "the centre of gravity ahead of M pitches the stack";

    // Asking for "S" activates its mirror as well. The pair must share the load evenly and keep
    // the roll that M gave.
    ASSERT_EQ(configure(cluster, 2, { { grid, "S" } }), 1u);
    EXPECT_EQ(activePickPoints(cluster), (std::map<std::uint64_t, std::string>{ { grid, "S,SNegative" } }));
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 4 * boxMass)) << "from the pair S";
    expectTwinsAlike(cluster, grid, gridMass + 4 * boxMass, "from the pair S");
    const auto fromS = rollAndPitch(cluster);
    EXPECT_NEAR(fromS.first, fromM.first, 1e-9) << "a lateral pair keeps the roll";

    // A fifth box makes 190 kg. The stack must then hang exactly as one built with five boxes and
    // hung the same way: first from M, then from S.
    const Reply added = add(cluster, "Rig-Side");
    ASSERT_EQ(added.result, 1u);
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 5 * boxMass)) << "a box added";
    expectTwinsAlike(cluster, grid, gridMass + 5 * boxMass, "a box added");
    Uids fiveParts;
    const std::uint64_t inOneGo =
        build("Flown", { "Rig-Wide", "Rig-Side", "Rig-Side", "Rig-Side", "Rig-Side", "Rig-Side" }, &fiveParts);
    ASSERT_EQ(fiveParts.size(), 6u);
    ASSERT_EQ(configure(inOneGo, 2, { { fiveParts[0], "M" } }), 1u);
    ASSERT_EQ(configure(inOneGo, 2, { { fiveParts[0], "S" } }), 1u);
    const auto builtSo = rollAndPitch(inOneGo);
    expectSameHang(rollAndPitch(cluster), builtSo, "a box added against five boxes built in one go");
    // The comparison with fromS shows that the added box really moved the rest, so the equality
    // above is not met trivially.
    EXPECT_GT(std::fabs(builtSo.first - fromS.first), 1e-6) << "a fifth box changes the resting roll";

    // Removing one box must bring back both the 160 kg and the hang the four-box stack had from
    // the pair.
    ASSERT_EQ(call(P::Loudspeaker, CommandId::Remove, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("UIDComponent", parts[2]);
              }).result,
              1u);
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 4 * boxMass)) << "a box removed";
    expectSameHang(rollAndPitch(cluster), fromS, "four boxes again");

    // The mirror is listed straight after "S", ahead of "M".
    ASSERT_EQ(configure(cluster, 2, { { grid, "S,M" } }), 1u);
    EXPECT_EQ(activePickPoints(cluster), (std::map<std::uint64_t, std::string>{ { grid, "S,SNegative,M" } }));
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 4 * boxMass)) << "from the pair S and M in its row";
    // "M" lies in the pair's row: one row still, which hangs the stack as the pair did.
    expectSameHang(rollAndPitch(cluster), fromS, "the pair S and M in its row");
}

TEST_F(ClusterHangAtRest, UpdatingThePitchOfABarePairHangsItAtRestAgain)
{
    Uids parts;
    // Grid and three boxes, 40 + 3 × 30 = 130 kg, hung first from M to give the roll, then from
    // the pair.
    const std::uint64_t cluster = build("Flown", { "Rig-Wide", "Rig-Side", "Rig-Side", "Rig-Side" }, &parts);
    ASSERT_EQ(parts.size(), 4u);
    ASSERT_EQ(configure(cluster, 2, { { parts[0], "M" } }), 1u);
    ASSERT_EQ(configure(cluster, 2, { { parts[0], "S" } }), 1u);
    const auto fromS = rollAndPitch(cluster);
    const auto pair = activePickPoints(cluster);
    ASSERT_EQ(pair, (std::map<std::uint64_t, std::string>{ { parts[0], "S,SNegative" } }));

    // The only point at the pair's lateral offset is "S" again: whatever pitch is asked, the
    // stack swings back to where it rests from the pair.
    EXPECT_EQ(configure(cluster, 3, {}, 12.0), 1u);
    EXPECT_EQ(activePickPoints(cluster), pair);
    expectSameHang(rollAndPitch(cluster), fromS, "the pitch of a bare pair updated");
    EXPECT_TRUE(carriesItsWeight(cluster, gridMass + 3 * boxMass));
    expectTwinsAlike(cluster, parts[0], gridMass + 3 * boxMass, "the pitch of a bare pair updated");
}

TEST_F(ClusterHangAtRest, UpdatingThePitchOfAPairWithAPullbackKeepsItsPoints)
{
    Uids parts;
    const std::uint64_t cluster = build("Flown", { "Rig-Wide", "Rig-Side", "Rig-Side", "Rig-Side", "Rig-Pull" }, &parts);
    ASSERT_EQ(parts.size(), 5u);
    // The lateral pair together with P on the Rig-Pull forms two rows, which hold the 5 degree
    // pitch asked for.
    ASSERT_EQ(configure(cluster, 2, { { parts[0], "S" }, { parts[4], "P" } }, 5.0), 1u);
    const auto held = activePickPoints(cluster);
    EXPECT_EQ(held, (std::map<std::uint64_t, std::string>{ { parts[0], "S,SNegative" }, { parts[4], "P" } }));
    EXPECT_NEAR(rollAndPitch(cluster).second, 5.0, 1e-9);

    // Two rows hold the pitch they are given.
    EXPECT_EQ(configure(cluster, 3, {}, 8.0), 1u);
    EXPECT_EQ(activePickPoints(cluster), held);
    EXPECT_NEAR(rollAndPitch(cluster).second, 8.0, 1e-9);
}

// A grid point and the pullback point below the stack, two rows on the centre plane, at pitches from
// -10 to 30 degrees: the stack rests about the line through them with its grid upright, its centre
// of gravity in the vertical plane through the line and below it, at the roll nearest 0 that does
// so. Where no upright roll rests it (the centre of gravity would hang above the line, or the only
// rest turns the stack over), the stack hangs level across and its safety says it is not at rest.
// The roll follows from the stack and the pitch alone: a cluster hung at every pitch in turn rolls
// as a fresh one.
TEST_F(ClusterHangAtRest, AGridPointAndThePullbackRestTheStackUprightOrLeaveItUnsafe)
{
    // Counted across all hangs. Both counters must end above zero, so the test reaches both the
    // resting and the unsafe branch.
    int resting = 0;
    int unsafe = 0;
    for (const int modules : { 1, 3 })
        for (const std::string gridPoint : { "R", "F" })
        {
            std::vector<std::string> names{ "Rig-Wide" };
            names.insert(names.end(), modules, "Rig-Side");
            names.push_back("Rig-Pull");
            Uids walkedParts;
            // One cluster per case is hung at every pitch in turn. Its answer and roll must match
            // a fresh cluster hung once at that pitch.
            const std::uint64_t walked = build("Flown", names, &walkedParts);
            // Nine pitches from -10 to 30 in steps of 5. With two stack sizes and two grid points
            // that makes 36 hangs.
            for (int pitch = -10; pitch <= 30; pitch += 5)
            {
                std::ostringstream where;
                where << modules << " modules from " << gridPoint << " and P at " << pitch << " deg";
                Uids parts;
                const std::uint64_t cluster = build("Flown", names, &parts);
                ASSERT_EQ(parts.size(), names.size()) << where.str();
                const std::uint64_t grid = parts.front();
                const std::uint64_t bar = parts.back();
                const std::uint32_t answer = configure(cluster, 2, { { grid, gridPoint }, { bar, "P" } }, pitch);
                const std::uint32_t walkedAnswer =
                    configure(walked, 2, { { walkedParts.front(), gridPoint }, { walkedParts.back(), "P" } }, pitch);
                EXPECT_EQ(walkedAnswer, answer) << where.str() << ", hung at every pitch in turn";
                // Hangs the server refuses are only compared with the walked cluster's answer, not
                // inspected further.
                if (answer != 1u)
                    continue;
                const auto [roll, pitchNow] = rollAndPitch(cluster);
                EXPECT_NEAR(pitchNow, pitch, 1e-9) << where.str();
                EXPECT_TRUE(upright(cluster, grid)) << where.str() << ": roll " << roll << " deg turns the grid over";
                EXPECT_NEAR(rollAndPitch(walked).first, roll, 1e-9) << where.str() << ", hung at every pitch in turn";

                // The scan works in the stack's frame. The pick points go from component to stack
                // frame, and the centre of gravity returns from the model through the inverse of
                // the stack's placement.
                const math::Mat4 toModel = transformOf(cluster);
                const Vec first = transformOf(grid).transformPoint(pickPointOf(grid, gridPoint));
                const Vec second = transformOf(bar).transformPoint(pickPointOf(bar, "P"));
                const Vec cog = cogInModel(cluster);
                const auto rests =
                    hangcheck::uprightRestsByScan(toModel.inverse().transformPoint(cog), first, second, pitch * radiansPerDegree);
                if (rests.empty())
                {
                    // With no upright rest the stack must hang with roll 0, at safety level 2,
                    // with at least one centre-of-gravity warning.
                    ++unsafe;
                    EXPECT_NEAR(roll, 0.0, 1e-12) << where.str() << ": no upright rest, level across";
                    const auto [level, warnings] = safetyOf(cluster);
                    EXPECT_EQ(level, 2) << where.str() << ": not at rest";
                    EXPECT_TRUE(hasCentreOfGravityWarning(warnings)) << where.str() << ": not at rest";
                    continue;
                }
                ++resting;
                // Picks the candidate of smallest magnitude: of rests -0.3 and 0.1 the roll must
                // be 0.1 radians.
                const double nearest = *std::min_element(rests.begin(), rests.end(), [](double a, double b) {
                    return std::fabs(a) < std::fabs(b);
                });
                EXPECT_NEAR(roll * radiansPerDegree, nearest, 1e-9)
                    << where.str() << ": the upright rest nearest roll 0";
                // The two points are carried on into the model frame to match the centre of
                // gravity, which the COG command reports in model coordinates.
                const Vec a = toModel.transformPoint(first);
                const Vec b = toModel.transformPoint(second);
                EXPECT_LT(offVerticalPlane(cog, a, b), 1e-9) << where.str();
                EXPECT_TRUE(belowLine(cog, a, b)) << where.str() << ": the centre of gravity above the line";
            }
        }
    EXPECT_GT(resting, 0) << "no hang found an upright rest";
    EXPECT_GT(unsafe, 0) << "every hang found an upright rest: the table misses the other branch";
}

// A client turns the stack over, by 180 degrees or by its rest roll and 180, at a pitch of its own;
// hung then from one point, or from the lateral pair, the stack swings upright: its centre of
// gravity straight below the point, or below the pair's line in its vertical plane.
TEST_F(ClusterHangAtRest, AStackAClientTurnedOverHangsBelowItsPointOrPair)
{
    struct Hang
    {
        const char* what;
        std::int64_t action;
        std::string names;
        std::optional<double> pitch;
    };
    // Two hangs name their points with action 2. The middle one, action 1 with pitch 0 and no
    // table, lets the server choose the point.
    const std::vector<Hang> hangs{
        { "from M", 2, "M", std::nullopt },
        { "from the point the search finds for 0 deg", 1, "", 0.0 },
        { "from the pair S", 2, "S", std::nullopt },
    };
    // Two stack sizes, two turn-over rolls and three hangs make 12 runs, each on a fresh cluster.
    for (const int modules : { 1, 3 })
        for (const bool fromRest : { false, true })
            for (const auto& hang : hangs)
            {
                std::ostringstream where;
                where << modules << " modules turned by " << (fromRest ? "the rest roll and " : "") << "180 deg, "
                      << hang.what;
                std::vector<std::string> names{ "Rig-Wide" };
                names.insert(names.end(), modules, "Rig-Side");
                Uids parts;
                const std::uint64_t cluster = build("Flown", names, &parts);
                const std::uint64_t grid = parts.front();
                // Hanging from M first yields the resting roll, which must be non-zero so that
                // "rest roll and 180" differs from plain 180.
                ASSERT_EQ(configure(cluster, 2, { { grid, "M" } }), 1u) << where.str();
                const double rest = rollAndPitch(cluster).first;
                ASSERT_GT(std::fabs(rest), 0.1) << where.str() << ": the stack rests rolled";
                // Rolls the stack over by 180 degrees, or by the rest roll plus 180, and pitches
                // it to 7 degrees before the configuration runs.
                ASSERT_EQ(call(P::Orientation, CommandId::Set, [&](Params& p) {
                              p.add("UID", cluster);
                              p.add("Orientation", data::Triplet{ (fromRest ? rest : 0.0) + 180.0, 7.0, 0.0 });
                          }).result,
                          1u)
                    << where.str();
                ASSERT_EQ(call(P::Configuration, CommandId::Set, [&](Params& p) {
                              p.add("UID", cluster);
                              p.add("ConfigurationAction", hang.action);
                              if (hang.pitch)
                                  p.add("Pitch", *hang.pitch);
                              if (hang.action == 2)
                              {
                                  data::PropertyTable table;
                                  table.addHeader({ "UIDComponent", "PickPoints" });
                                  table.addRow({ grid, hang.names });
                                  p.add("PickPointTable", table);
                              }
                          }).result,
                          1u)
                    << where.str();
                // Whatever the hang, exactly one component, the grid, must hold the active points,
                // parsed from its comma-joined names.
                const auto active = activePickPoints(cluster);
                ASSERT_EQ(active.size(), 1u) << where.str();
                ASSERT_EQ(active.begin()->first, grid) << where.str();
                std::vector<std::string> held;
                std::istringstream split(active.begin()->second);
                for (std::string name; std::getline(split, name, ',');)
                    held.push_back(name);
                const Vec cog = cogInModel(cluster);
                const Vec point = pickPointInModel(cluster, grid, held.front());
                EXPECT_TRUE(upright(cluster, grid)) << where.str();
                // One point: the centre of gravity must lie within 1e-9 of the point horizontally
                // and below it.
                if (held.size() == 1)
                {
                    EXPECT_LT(std::hypot(cog.x - point.x, cog.y - point.y), 1e-9)
                        << where.str() << " (" << held.front() << ")";
                    EXPECT_LT(cog.z, point.z) << where.str() << " (" << held.front() << ")";
                    continue;
                }
                // Two points can only be the lateral pair, in that order.
                ASSERT_EQ(held, (std::vector<std::string>{ "S", "SNegative" })) << where.str();
                // The twin is the point's mirror across the grid's centre plane.
                const Vec local = pickPointOf(grid, "S");
                // The twin is "S" with y negated in the grid's frame, carried into the model by
                // the stack and grid transforms.
                const Vec twin =
                    (transformOf(cluster) * transformOf(grid)).transformPoint({ local.x, -local.y, local.z });
                EXPECT_LT(offVerticalPlane(cog, point, twin), 1e-9) << where.str();
                EXPECT_TRUE(belowLine(cog, point, twin)) << where.str() << ": the centre of gravity above the pair";
            }
}

// ---- safety, centre of gravity, bill of material ------------------------------------------------

TEST_F(ClusterCommands, Safety_LevelsWarningsAndIsItSafeAgree)
{
    // Reads Safety and IsItSafe together. IsItSafe must be true exactly when the level is 0, and
    // the table's first row must belong to the cluster asked about.
    const auto safety = [&](std::uint64_t cluster) {
        const Reply reply = call(P::Safety, CommandId::Get, uid(cluster));
        EXPECT_EQ(reply.result, 1u);
        const bool safe = call(P::IsItSafe, CommandId::Get, uid(cluster)).value<bool>("IsItSafe");
        const auto level = reply.value<data::PropertyTable>("SafetyTable");
        EXPECT_EQ(cell<std::uint64_t>(level, 0, "UID"), cluster);
        EXPECT_EQ(safe, cell<std::int64_t>(level, 0, "Safety") == 0) << "IsItSafe agrees with Safety";
        std::vector<std::int64_t> warnings;
        if (reply.has("SafetyWarningsTable"))
        {
            const auto table = reply.value<data::PropertyTable>("SafetyWarningsTable");
            for (std::size_t row = 0; row < table.getRowCount(); ++row)
                warnings.push_back(cell<std::int64_t>(table, row, "Warning"));
        }
        return std::make_pair(cell<std::int64_t>(level, 0, "Safety"), warnings);
    };
    // A Default cluster is level 0 yet carries warning 1. A point-source cluster is level 0 with
    // no warnings at all.
    EXPECT_EQ(safety(build("Default", { "Rig-Box" })), std::make_pair(std::int64_t(0), std::vector<std::int64_t>{ 1 }));
    const std::uint64_t point = newCluster("Flown", [](Params& p) { p.add("IsPointSource", true); });
    EXPECT_EQ(safety(point), std::make_pair(std::int64_t(0), std::vector<std::int64_t>{}));
    const auto noGrid = safety(build("Flown", { "Rig-Box" }));
    // A Flown stack with a box but no grid must include warning 128 among its codes.
    EXPECT_NE(std::find(noGrid.second.begin(), noGrid.second.end(), 128), noGrid.second.end());
    // A stack without feet tips sideways; the codes arrive whole, above 32 bits.
    const auto tipping = safety(build("Ground", { "Rig-Wedge", "Rig-Box" }));
    // Level 2, including the two larger tip codes. Every code present must be one of the four tip
    // codes, each beyond 32 bits.
    EXPECT_EQ(tipping.first, 2);
    for (const std::int64_t tip : { 34359738368LL, 68719476736LL })
        EXPECT_NE(std::find(tipping.second.begin(), tipping.second.end(), tip), tipping.second.end()) << tip;
    for (const std::int64_t code : tipping.second)
        EXPECT_TRUE(code == 8589934592LL || code == 17179869184LL || code == 34359738368LL || code == 68719476736LL)
            << code;
    // A wedge alone keeps its centre of gravity at its origin: every tip-over angle is 0, so each
    // positive limit fires, forward and backward included, in that order.
    EXPECT_EQ(safety(build("Ground", { "Rig-Wedge" })),
              std::make_pair(std::int64_t(2),
                             std::vector<std::int64_t>{ 8589934592LL, 17179869184LL, 34359738368LL, 68719476736LL }));
}

TEST_F(ClusterCommands, CentreOfGravityFollowsTheOrigin)
{
    const std::uint64_t cluster = build("Flown", { "Rig-Grid", "Rig-Box" });
    const auto cog = [&] {
        const auto t = call(P::COG, CommandId::Get, uid(cluster)).value<data::Triplet>("COG");
        return std::vector<double>{ std::get<double>(t.x), std::get<double>(t.y), std::get<double>(t.z) };
    };
    const auto before = cog();
    // Moving the origin by (1, -2, 3.5) must move the centre of gravity by the same amounts, so
    // the COG is reported in model coordinates.
    ASSERT_EQ(call(P::Origin, CommandId::Set, [&](Params& p) {
                  p.add("UID", cluster);
                  p.add("Vertex", data::Triplet{ 1.0, -2.0, 3.5 });
              }).result,
              1u);
    const auto after = cog();
    EXPECT_NEAR(after[0] - before[0], 1.0, 1e-9);
    EXPECT_NEAR(after[1] - before[1], -2.0, 1e-9);
    EXPECT_NEAR(after[2] - before[2], 3.5, 1e-9);
}

TEST_F(ClusterCommands, BillOfMaterialMergesEqualLines)
{
    const auto bom = [&](std::uint64_t cluster) { return call(P::BOM, CommandId::Get, uid(cluster)).value<data::PropertyTable>("BOM"); };
    // Four equal boxes merge into one line. Quantity comes back as the text "4", not a number.
    const auto four = bom(build("Default", { "Rig-Box", "Rig-Box", "Rig-Box", "Rig-Box" }));
    EXPECT_EQ(header(four), (std::vector<std::string>{ "Quantity", "SKU", "Name", "Description" }));
    ASSERT_EQ(four.getRowCount(), 1u);
    EXPECT_EQ(cell<std::string>(four, 0, "Quantity"), "4");
    EXPECT_EQ(cell<std::string>(four, 0, "SKU"), "RM-1");
    // Two Rig-Twin components also merge into one line of quantity 4, two per component.
    const auto twins = bom(build("Default", { "Rig-Twin", "Rig-Twin" }));
    ASSERT_EQ(twins.getRowCount(), 1u);
    EXPECT_EQ(cell<std::string>(twins, 0, "Quantity"), "4");
    // A cluster with no components has an empty bill of material.
    EXPECT_EQ(bom(build("Default", {})).getRowCount(), 0u);
}

// ---- placement ----------------------------------------------------------------------------------

TEST_F(ClusterCommands, Placement_RoundTripsAndOrdersDelays)
{
    const std::uint64_t a = build("Flown", { "Rig-Grid", "Rig-Box" });
    const std::uint64_t b = build("Flown", { "Rig-Grid", "Rig-Box" });
    const std::uint64_t empty = build("Flown", {});
    // Pitching to 90 degrees must read back as pitch 90 with roll 0.
    ASSERT_EQ(call(P::Orientation, CommandId::Set, [&](Params& p) {
                  p.add("UID", a);
                  p.add("Orientation", data::Triplet{ 0.0, 90.0, 0.0 });
              }).result,
              1u);
    const auto turned = call(P::Orientation, CommandId::Get, uid(a)).value<data::Triplet>("Orientation");
    EXPECT_NEAR(std::get<double>(turned.y), 90.0, 1e-9);
    EXPECT_NEAR(std::get<double>(turned.x), 0.0, 1e-9);
    // Orientation given as std::int32_t components answers NotFound, and the earlier 90 degree
    // pitch must remain.
    EXPECT_EQ(call(P::Orientation, CommandId::Set, [&](Params& p) {
                  p.add("UID", a);
                  p.add("Orientation", data::Triplet{ std::int32_t(0), std::int32_t(0), std::int32_t(45) });
              }).result,
              code(ResultCodes::NotFound));
    EXPECT_NEAR(std::get<double>(call(P::Orientation, CommandId::Get, uid(a)).value<data::Triplet>("Orientation").y), 90.0, 1e-9);
    // An unknown cluster UID with a float vertex answers InternalError, not NotFound.
    EXPECT_EQ(call(P::Origin, CommandId::Set, [&](Params& p) {
                  p.add("UID", std::uint64_t(999999999));
                  p.add("Vertex", data::Triplet{ 1.0f, 0.0f, 0.0f });
              }).result,
              code(ResultCodes::InternalError));
    ASSERT_EQ(call(P::Origin, CommandId::Set, [&](Params& p) {
                  p.add("UID", b);
                  p.add("Vertex", data::Triplet{ 10.0, 0.0, 0.0 });
              }).result,
              1u);
    EXPECT_EQ(std::get<double>(call(P::Origin, CommandId::Get, uid(b)).value<data::Triplet>("Vertex").x), 10.0);

    // Delays to the point (20, 0, 0) for b, an unknown UID, a, the empty cluster and b again.
    const Reply delays = call(P::PropagationDelay, CommandId::Get, [&](Params& p) {
        p.add("UIDs", Uids{ b, 999999999, a, empty, b });
        p.add("LocX", 20.0);
        p.add("LocY", 0.0);
        p.add("LocZ", 0.0);
    });
    ASSERT_EQ(delays.result, 1u);
    const auto table = delays.value<data::PropertyTable>("PropagationDelayTable");
    EXPECT_EQ(header(table), (std::vector<std::string>{ "ClusterUID", "PropagationDelay" }));
    // The unknown UID drops out and the rest keep list order: b, a, empty, b. The duplicate b
    // keeps both its rows with equal delays, and the empty cluster still gets a finite delay.
    ASSERT_EQ(table.getRowCount(), 4u);
    EXPECT_EQ(cell<std::uint64_t>(table, 0, "ClusterUID"), b);
    EXPECT_EQ(cell<std::uint64_t>(table, 1, "ClusterUID"), a);
    EXPECT_EQ(cell<std::uint64_t>(table, 2, "ClusterUID"), empty);
    EXPECT_EQ(cell<std::uint64_t>(table, 3, "ClusterUID"), b);
    EXPECT_EQ(cell<double>(table, 0, "PropagationDelay"), cell<double>(table, 3, "PropagationDelay"));
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_TRUE(std::isfinite(cell<double>(table, row, "PropagationDelay"))) << row;
}

} // namespace
} // namespace velmora::test::cluster_commands
