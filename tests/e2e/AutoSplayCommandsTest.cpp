// The auto-splay command over TCP against the "cluster-commands" folder: the order of its own
// checks and of the engine's, each answered with its code and state table.

#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"

#include "api/data/PropertyTable.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using Uids = std::vector<std::uint64_t>;

// Property ids passed to session.call for the splay command and for adding accessories,
// loudspeakers, clusters and surfaces.
constexpr std::uint32_t splayCommandProperty = 48, splayAccessoryProperty = 7, splaySpeakerProperty = 9,
                        splayClusterProperty = 31, splaySurfaceProperty = 32;

// Hardware folder loaded in SetUp; the grid and loudspeaker names that hang adds must resolve
// against it.
const std::string autoSplayRigFolder = std::string(HWDB_FILES_DIR) + "/cluster-commands";

// Builds a target table: the header first, then each row in order.
data::PropertyTable splayTargets(std::initializer_list<std::string_view> header, std::vector<data::PropertyTable::Row> rows)
{
    data::PropertyTable table;
    table.addHeader(header);
    for (const auto& row : rows)
        table.addRow(row);
    return table;
}

data::PropertyTable threeSplayTargets()
{
    // Three targets at x = 5, 15 and 25, all at z = 0, with levels 0, -3 and -6 dB.
    return splayTargets({ "LocX", "LocZ", "Level_dB" }, { { 5.0, 0.0, 0.0 }, { 15.0, 0.0, -3.0 }, { 25.0, 0.0, -6.0 } });
}

// A splay reply reduced to the fields the cases compare. The defaults act as sentinels, so a field
// the reply never filled stays recognizable.
struct SplayAnswer
{
    std::uint32_t code = 0;
    std::string table; // the key of the state table, "" for none
    // 99 and -1 differ from every value the cases expect, so an unset field fails the comparison.
    std::uint64_t uid = 99;
    std::int32_t state = -1;
    // Number of top-level parameters in the reply.
    std::size_t keys = 0;
};

class AutoSplayCommand : public RunnerSuite<AutoSplayCommand>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        // Stops if the base setup already failed, before any command is sent.
        if (HasFatalFailure())
            return;
        // Points the factory at the rig folder and then sends Remove to the simulation's reset
        // property; both calls must answer 1.
        ASSERT_EQ(session.call(factory, pathProperty, CommandId::Set,
                               [](Params& p) { p.add("HardwarePath", autoSplayRigFolder); })
                      .result,
                  1u);
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    // A flown cluster under a grid with the named loudspeakers, top first.
    std::uint64_t hang(const std::vector<std::string>& speakers)
    {
        // The cluster is created at height 8 with the Flown configuration. Its UID is read back,
        // or 0 if the reply has none, so the later calls still run and fail visibly.
        const Reply made = session.call(modelSubject, splayClusterProperty, CommandId::Add, [](Params& p) {
            p.add("Vertex", data::Triplet{ 0.0, 0.0, 8.0 });
            p.add("ConfigurationName", std::string("Flown"));
        });
        EXPECT_EQ(made.result, 1u);
        const auto cluster = made.has("UID") ? made.value<std::uint64_t>("UID") : 0;
        // The grid is added before any loudspeaker. Loudspeakers are then appended in the given
        // order, so the first one ends up on top.
        EXPECT_EQ(session.call(clusterSubject, splayAccessoryProperty, CommandId::Add, [&](Params& p) {
                      p.add("UID", cluster);
                      p.add("AccessoryName", std::string("Rig-Grid"));
                  }).result,
                  1u);
        for (const auto& name : speakers)
            EXPECT_EQ(session.call(clusterSubject, splaySpeakerProperty, CommandId::Add, [&](Params& p) {
                          p.add("UID", cluster);
                          p.add("LoudspeakerName", name);
                      }).result,
                      1u)
                << name;
        return cluster;
    }

    void addFloor()
    {
        // A 40 by 20 rectangle at z = 0 that spans x from 0 to 40, so all three targets lie over
        // it.
        const std::vector<data::Triplet> corners{ { 0.0, -10.0, 0.0 }, { 40.0, -10.0, 0.0 }, { 40.0, 10.0, 0.0 },
                                                  { 0.0, 10.0, 0.0 } };
        ASSERT_EQ(session.call(modelSubject, splaySurfaceProperty, CommandId::Add, [&](Params& p) {
                      p.add("Vertices", corners);
                      p.add("Vertex", data::Triplet{ 0.0, 0.0, 0.0 });
                      p.add("Orientation", data::Triplet{ 0.0, 0.0, 0.0 });
                  }).result,
                  1u);
    }


    // Sends the splay command as a Get on the cluster subject with the parameters that fill adds,
    // then reduces the reply to a SplayAnswer.
    SplayAnswer run(const std::function<void(Params&)>& fill)
    {
        const Reply reply = session.call(clusterSubject, splayCommandProperty, CommandId::Get, fill);
        SplayAnswer out;
        out.code = reply.result;
        // A reply without a message carries only its result code; keys, table, uid and state keep
        // their defaults.
        if (!reply.message)
            return out;
        out.keys = reply.params().size();
        // Both spellings are checked. The cases expect CalculationResult for the command's own
        // refusals and CalculationResults for the engine's answers.
        for (const char* key : { "CalculationResult", "CalculationResults" })
            if (reply.has(key))
            {
                const auto table = reply.value<data::PropertyTable>(key);
                out.table = key;
                // Only row 0 is read: its UID and its state code.
                table.getCell(0, "UID", out.uid);
                table.getCell(0, "CalculationResult", out.state);
            }
        return out;
    }

    // Wraps a valid request around uids, which are copied into the closure so it stays usable
    // after this call returns.
    static std::function<void(Params&)> request(Uids uids, const std::function<void(Params&)>& more = {})
    {
        return [uids, more](Params& p) {
            // A key that more adds therefore replaces the default below it, as twoRows does for
            // TargetLevels.
            if (more)
                more(p); // first: add never overwrites
            p.add("UIDs", uids);
            p.add("TargetLevels", threeSplayTargets());
            // ReferenceIndex is an unsigned 64-bit value; the signed form is refused by the
            // command.
            p.add("ReferenceIndex", std::uint64_t{ 1 });
        };
    }

    // One session over client carries every call of a test.
    CommandSession session{ client };
};

// One case: the request filler plus the expected code, state table key ("" for none) and state.
struct ExpectedSplayAnswer
{
    const char* name;
    std::function<void(Params&)> fill;
    std::uint32_t code;
    const char* table;
    std::int32_t state;
};

void expectSplayAnswers(const std::vector<ExpectedSplayAnswer>& cases,
                   const std::function<SplayAnswer(const std::function<void(Params&)>&)>& ask)
{
    for (const auto& c : cases)
    {
        const auto got = ask(c.fill);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.table, c.table) << c.name;
        EXPECT_EQ(got.state, c.state) << c.name;
        // With a state table, the reply must hold that table alone, with a UID cell of 0. Without
        // one, the reply must carry no parameters at all.
        if (*c.table)
        {
            EXPECT_EQ(got.uid, 0u) << c.name;
            EXPECT_EQ(got.keys, 1u) << c.name << ": the state table alone";
        }
        else
            EXPECT_EQ(got.keys, 0u) << c.name << ": an empty reply";
    }
}

TEST_F(AutoSplayCommand, TheCommandRefusesMissingKeysAndUnreadableArguments)
{
    // Adds only the named keys, with valid values, so each case leaves out exactly one key;
    // ReferenceIndex is 0 here.
    const auto only = [](std::vector<const char*> keys) {
        return [keys](Params& p) {
            for (const std::string key : keys)
            {
                if (key == "UIDs")
                    p.add("UIDs", Uids{ 1 });
                if (key == "TargetLevels")
                    p.add("TargetLevels", threeSplayTargets());
                if (key == "ReferenceIndex")
                    p.add("ReferenceIndex", std::uint64_t{ 0 });
            }
        };
    };
    // A NaN in one target cell is refused like a value of the wrong type.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Replaces the default target table, because it is added before that table.
    const auto table = [](data::PropertyTable t) { return [t](Params& p) { p.add("TargetLevels", t); }; };
    // Missing keys give 400 with no table. Keys that are present but unreadable give 400 with
    // state 10 in CalculationResult. A well-formed request reaches the engine, which answers 4
    // with CalculationResults, here with state 13 because no surface exists yet.
    expectSplayAnswers(
        {
            { "no UIDs", only({ "TargetLevels", "ReferenceIndex" }), 400, "", -1 },
            { "no TargetLevels", only({ "UIDs", "ReferenceIndex" }), 400, "", -1 },
            { "no ReferenceIndex", only({ "UIDs", "TargetLevels" }), 400, "", -1 },
            { "three UIDs", request({ 1, 2, 3 }), 400, "CalculationResult", 10 },
            { "no UID", request({}), 400, "CalculationResult", 10 },
            { "UIDs as one number", request({ 1 }, [](Params& p) { p.add("UIDs", std::uint64_t{ 1 }); }), 400,
              "CalculationResult", 10 },
            { "two columns", request({ 1 }, table(splayTargets({ "LocX", "LocZ" }, { { 1.0, 2.0 } }))), 400,
              "CalculationResult", 10 },
            { "no rows", request({ 1 }, table(splayTargets({ "LocX", "LocZ", "Level_dB" }, {}))), 400, "CalculationResult", 10 },
            { "floats", request({ 1 }, table(splayTargets({ "LocX", "LocZ", "Level_dB" }, { { 1.0f, 2.0f, 3.0f } }))), 400,
              "CalculationResult", 10 },
            { "a NaN cell",
              request({ 1 }, table(splayTargets({ "LocX", "LocZ", "Level_dB" },
                                          { { 5.0, 0.0, 0.0 }, { nan, 0.0, -3.0 }, { 25.0, 0.0, -6.0 } }))),
              400, "CalculationResult", 10 },
            { "ReferenceIndex as a signed number",
              request({ 1 }, [](Params& p) { p.add("ReferenceIndex", std::int64_t{ 1 }); }), 400, "CalculationResult", 10 },
            { "no surface yet", request({ 1 }), 4, "CalculationResults", 13 },
        },
        [this](const auto& fill) { return run(fill); });
}

TEST_F(AutoSplayCommand, TheEngineChecksInTheirOrder)
{
    // Three clusters: three identical cabinets, only two cabinets, and Rig-Bolt on top of two
    // cabinets. The floor comes afterwards so that the surface check passes.
    const std::uint64_t line = hang({ "Rig-Box", "Rig-Box", "Rig-Box" });
    const std::uint64_t pair = hang({ "Rig-Box", "Rig-Box" });
    const std::uint64_t subFirst = hang({ "Rig-Bolt", "Rig-Box", "Rig-Box" });
    // Stops the test if the floor was not added, since every engine case below depends on it.
    ASSERT_NO_FATAL_FAILURE(addFloor());
    // A UID that the cases expect to match no cluster.
    const std::uint64_t nowhere = 987654321;
    // Adds TopOvershootCabinets; because it is added first, it is the value the request carries.
    const auto overshoot = [](double cabinets) {
        return [cabinets](Params& p) { p.add("TopOvershootCabinets", cabinets); };
    };
    // Two target rows instead of three, added before the default table so that this table is the
    // one sent.
    const auto twoRows = [](Params& p) {
        p.add("TargetLevels", splayTargets({ "LocX", "LocZ", "Level_dB" }, { { 5.0, 0.0, 0.0 }, { 15.0, 0.0, -3.0 } }));
    };
    // Three UIDs are refused by the command itself even with a bad overshoot, so the argument
    // checks run before the engine's. Each engine case then gets its own state: 14 for the
    // overshoot, 15 for two rows, 10 for equal or zero UIDs, 22 and 23 for an unknown cluster or
    // partner, 16 for two cabinets, 24 for a subwoofer on top. The last four cases pass with 0.
    expectSplayAnswers(
        {
            { "overshoot 0.49, before the UID check", request({ 1, 2, 3 }, overshoot(0.49)), 400, "CalculationResult", 10 },
            { "overshoot 0.49", request({ line }, overshoot(0.49)), 4, "CalculationResults", 14 },
            { "overshoot NaN", request({ line }, overshoot(std::numeric_limits<double>::quiet_NaN())), 4,
              "CalculationResults", 14 },
            { "overshoot leaving 6 of 90 samples", request({ line }, overshoot(2.8)), 4, "CalculationResults", 14 },
            { "two target rows", request({ line }, twoRows), 4, "CalculationResults", 15 },
            { "equal UIDs", request({ line, line }), 4, "CalculationResults", 10 },
            { "the single UID 0", request({ 0 }), 4, "CalculationResults", 10 },
            { "unknown cluster", request({ nowhere }), 4, "CalculationResults", 22 },
            { "two cabinets", request({ pair }), 4, "CalculationResults", 16 },
            { "a subwoofer on top", request({ subFirst }), 4, "CalculationResults", 24 },
            { "unknown partner", request({ line, nowhere }), 4, "CalculationResults", 23 },
            { "overshoot 0.2 with the top locked",
              request({ line }, [](Params& p) {
                  // With the top locked, an overshoot of 0.2 is accepted. A second UID of 0, in
                  // the next case, is ignored as a partner instead of refused like a lone 0.
                  p.add("LockTopOfCluster", true);
                  p.add("TopOvershootCabinets", 0.2);
              }),
              4, "CalculationResults", 0 },
            { "a second UID 0 is no partner", request({ line, 0 }), 4, "CalculationResults", 0 },
            { "a partner", request({ line, pair }), 4, "CalculationResults", 0 },
            { "passing every check", request({ line }), 4, "CalculationResults", 0 },
        },
        [this](const auto& fill) { return run(fill); });
}

} // namespace
} // namespace velmora::test
