// The auto-splay command: its result tables and how it reads and refuses a request. The model
// has a floor and no line array, so every request that passes the command ends in the engine's
// checks.

#include "tests/commands/utils/CommandTestSupport.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "commands/cluster/AutoSplayCommands.h"
#include "engine/Polygon.h"
#include "optimization/AutoSplayResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using commands::cluster::AutoSplayCommands;
using Uids = std::vector<uint64_t>;

// Returns the table's column names in header order, for comparison with an expected list.
std::vector<std::string> columnsOf(const data::PropertyTable& table)
{
    std::vector<std::string> names;
    table.getHeader(names);
    return names;
}

// Builds a table from a header and rows, keeping each cell's type as passed. This is what lets a
// case send floats where doubles are expected.
data::PropertyTable targetTable(std::initializer_list<std::string_view> header, std::vector<data::PropertyTable::Row> rows)
{
    data::PropertyTable table;
    table.addHeader(header);
    for (const auto& row : rows)
        table.addRow(row);
    return table;
}

data::PropertyTable threeTargets()
{
    // The standard valid targets: x at 5, 15 and 25, all at height 0, with levels falling 3 dB per
    // step from 0 to -6.
    return targetTable({ "LocX", "LocZ", "Level_dB" }, { { 5.0, 0.0, 0.0 }, { 15.0, 0.0, -3.0 }, { 25.0, 0.0, -6.0 } });
}

TEST(AutoSplayTables, PitchInDegreesAndOneRowPerCabinet)
{
    optimization::AutoSplayResult result;
    result.setClusterUid(77);
    // Pitch is set in radians: -0.1 times 180/π gives the -5.729577951308232 degrees expected
    // below.
    result.setPitch(-0.1);
    // The second cabinet carries the splay "2.5" and the gain -3.0 read back below; the first has
    // an empty splay.
    result.setCabinets({ { 11, "", 0.0, 0.0 }, { 12, "2.5", 0.04, -3.0 } });

    const auto pitch = AutoSplayCommands::getClusterPitchResult(result);
    EXPECT_EQ(columnsOf(pitch), (std::vector<std::string>{ "UID", "Pitch" }));
    double degrees = 0.0;
    uint64_t uid = 0;
    ASSERT_TRUE(pitch.getCell(0, "Pitch", degrees));
    ASSERT_TRUE(pitch.getCell(0, "UID", uid));
    EXPECT_DOUBLE_EQ(degrees, -5.729577951308232);
    EXPECT_EQ(uid, 77u);

    const auto splays = AutoSplayCommands::getSplaysTableResult(result);
    EXPECT_EQ(columnsOf(splays), (std::vector<std::string>{ "UID", "SplayAngle" }));
    ASSERT_EQ(splays.getRowCount(), 2u);
    std::string splay;
    // The splay comes back as the string that was given, not as a number.
    ASSERT_TRUE(splays.getCell(1, "SplayAngle", splay));
    EXPECT_EQ(splay, "2.5");

    const auto gains = AutoSplayCommands::getCabinetGainsResult(result);
    EXPECT_EQ(columnsOf(gains), (std::vector<std::string>{ "UID", "Gain" }));
    double gain = 0.0;
    ASSERT_TRUE(gains.getCell(1, "Gain", gain));
    EXPECT_EQ(gain, -3.0);
    ASSERT_TRUE(gains.getCell(0, "UID", uid));
    EXPECT_EQ(uid, 11u);
}

TEST(AutoSplayTables, NoCabinetGivesHeadersOnly)
{
    const optimization::AutoSplayResult none;
    EXPECT_EQ(AutoSplayCommands::getSplaysTableResult(none).getRowCount(), 0u);
    EXPECT_EQ(columnsOf(AutoSplayCommands::getSplaysTableResult(none)).size(), 2u);
    EXPECT_EQ(AutoSplayCommands::getCabinetGainsResult(none).getRowCount(), 0u);
    EXPECT_EQ(columnsOf(AutoSplayCommands::getCabinetGainsResult(none)).size(), 2u);
    // With no cabinets, the pitch table still has its one cluster row, while the splay and gain
    // tables have no rows but keep their two columns.
    EXPECT_EQ(AutoSplayCommands::getClusterPitchResult(none).getRowCount(), 1u);
}

class AutoSplayRequests : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A flat floor at z 0 covering x from 0 to 30 and y from -5 to 5, which spans the x
        // positions of the standard targets.
        engine->AddSurface(std::make_shared<model::Polygon>(
            math::Vector3T<double>{}, Orientation{}, 0.0,
            std::vector<math::Vector3T<double>>{ { 0, -5, 0 }, { 30, -5, 0 }, { 30, 5, 0 }, { 0, 5, 0 } }));
    }

    // The answer and the one row of the state table the reply holds under key.
    struct Outcome
    {
        ResultCodes code;
        std::string key; // "" when the reply is empty
        // -1 stays when no state table was read.
        int32_t state = -1;
    };

    static Outcome ask(const std::function<void(data::Properties&)>& fill)
    {
        AutoSplayCommands command;
        data::Properties request;
        data::Properties response;
        fill(request);
        // The key starts empty and is set only when a state table is found, so cases that expect
        // no table compare it against "".
        Outcome out{ command.executeGet(request, response), "" };
        // In the cases below, BadRequest answers carry the table under CalculationResult and
        // Failed answers under CalculationResults, so both spellings are tried and the one found
        // is recorded.
        for (const char* key : { "CalculationResult", "CalculationResults" })
        {
            data::PropertyTable table;
            if (response.getValue(key, table))
            {
                out.key = key;
                // Starting at 99 makes a missing UID cell fail the check. The state row must carry
                // UID 0, whatever UIDs were requested.
                uint64_t uid = 99;
                table.getCell(0, "CalculationResult", out.state);
                table.getCell(0, "UID", uid);
                EXPECT_EQ(uid, 0u) << key;
            }
        }
        // When there is no state table, the response must hold nothing at all.
        if (out.key.empty())
            EXPECT_EQ(response.size(), 0u);
        return out;
    }
};

TEST_F(AutoSplayRequests, ChecksInOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto valid = [](data::Properties& p) {
        p.add("UIDs", Uids{ 424242 });
        p.add("TargetLevels", threeTargets());
        p.add("ReferenceIndex", uint64_t{ 1 });
    };
    // Wraps a change so that it runs before the valid fields are added.
    const auto but = [valid](std::function<void(data::Properties&)> change) {
        return [valid, change](data::Properties& p) {
            change(p);
            valid(p); // add never overwrites, so the change wins
        };
    };
    // Builds the valid request minus the one named key, for the three missing-key cases.
    const auto withoutKey = [](const char* missing) {
        return [missing](data::Properties& p) {
            if (std::string(missing) != "UIDs")
                p.add("UIDs", Uids{ 424242 });
            if (std::string(missing) != "TargetLevels")
                p.add("TargetLevels", threeTargets());
            if (std::string(missing) != "ReferenceIndex")
                p.add("ReferenceIndex", uint64_t{ 1 });
        };
    };
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes code;
        const char* key;
        int32_t state;
    };
    // Missing keys are refused with BadRequest before any state table is written, hence the empty
    // key and the state -1. Malformed values are refused with BadRequest and a CalculationResult
    // table whose state is 10 in every such case. Only requests that pass end Failed under
    // CalculationResults.
    const Case cases[] = {
        { "no UIDs", withoutKey("UIDs"), ResultCodes::BadRequest, "", -1 },
        { "no TargetLevels", withoutKey("TargetLevels"), ResultCodes::BadRequest, "", -1 },
        { "no ReferenceIndex", withoutKey("ReferenceIndex"), ResultCodes::BadRequest, "", -1 },
        { "three UIDs", but([](auto& p) { p.add("UIDs", Uids{ 1, 2, 3 }); }), ResultCodes::BadRequest,
          "CalculationResult", 10 },
        { "empty UIDs", but([](auto& p) { p.add("UIDs", Uids{}); }), ResultCodes::BadRequest, "CalculationResult", 10 },
        { "one UID as a number", but([](auto& p) { p.add("UIDs", uint64_t{ 5 }); }), ResultCodes::BadRequest,
          "CalculationResult", 10 },
        { "two columns", but([](auto& p) { p.add("TargetLevels", targetTable({ "LocX", "LocZ" }, { { 1.0, 2.0 } })); }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "no Level_dB", but([](auto& p) {
              // A Level_dB column is required; a column named Level does not stand in for it.
              p.add("TargetLevels", targetTable({ "LocX", "LocZ", "Level" }, { { 1.0, 2.0, 3.0 } }));
          }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "no rows", but([](auto& p) { p.add("TargetLevels", targetTable({ "LocX", "LocZ", "Level_dB" }, {})); }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "floats", but([](auto& p) {
              // Single-precision cells are refused, so the target columns must hold doubles.
              p.add("TargetLevels", targetTable({ "LocX", "LocZ", "Level_dB" }, { { 1.0f, 2.0f, 3.0f } }));
          }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "a NaN level", but([nan](auto& p) {
              p.add("TargetLevels",
                    targetTable({ "LocX", "LocZ", "Level_dB" }, { { 5.0, 0.0, 0.0 }, { 15.0, 0.0, nan }, { 25.0, 0.0, -6.0 } }));
          }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "an infinite height", but([](auto& p) {
              // Every target cell must be finite: a NaN level or an infinite height is refused by
              // the command itself, before the engine runs.
              p.add("TargetLevels", targetTable({ "LocX", "LocZ", "Level_dB" },
                                                { { 5.0, std::numeric_limits<double>::infinity(), 0.0 } }));
          }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "ReferenceIndex not uint64", but([](auto& p) { p.add("ReferenceIndex", int64_t{ 1 }); }),
          ResultCodes::BadRequest, "CalculationResult", 10 },
        { "other letter case, more columns, other order", but([](auto& p) {
              // Columns are matched regardless of letter case and position, and an extra column is
              // tolerated. This request therefore passes the command and ends like the valid one,
              // with state 22.
              p.add("TargetLevels", targetTable({ "level_db", "Note", "LOCZ", "locx" },
                                                { { 0.0, 1.0, 0.0, 5.0 }, { -3.0, 1.0, 0.0, 15.0 }, { -6.0, 1.0, 0.0, 25.0 } }));
          }),
          ResultCodes::Failed, "CalculationResults", 22 },
        { "two rows reach the engine", but([](auto& p) {
              // Two targets pass the command's checks. The engine then answers 15 here, against 22
              // for the three standard targets.
              p.add("TargetLevels", targetTable({ "LocX", "LocZ", "Level_dB" }, { { 5.0, 0.0, 0.0 }, { 9.0, 0.0, 1.0 } }));
          }),
          ResultCodes::Failed, "CalculationResults", 15 },
        { "overshoot 0.2", but([](auto& p) { p.add("TopOvershootCabinets", 0.2); }), ResultCodes::Failed,
          "CalculationResults", 14 },
        { "overshoot 0.2 with the top locked", but([](auto& p) {
              // Locking the top brings the outcome back to the valid request's 22, while the
              // overshoot alone gives 14.
              p.add("TopOvershootCabinets", 0.2);
              p.add("LockTopOfCluster", true);
          }),
          ResultCodes::Failed, "CalculationResults", 22 },
        { "overshoot as a float is ignored", but([](auto& p) { p.add("TopOvershootCabinets", 0.2f); }),
          ResultCodes::Failed, "CalculationResults", 22 },
        { "equal UIDs", but([](auto& p) { p.add("UIDs", Uids{ 8, 8 }); }), ResultCodes::Failed, "CalculationResults", 10 },
        { "unknown cluster", valid, ResultCodes::Failed, "CalculationResults", 22 },
    };
    for (const Case& c : cases)
    {
        const Outcome got = ask(c.fill);
        EXPECT_EQ(got.code, c.code) << c.name;
        EXPECT_EQ(got.key, c.key) << c.name;
        EXPECT_EQ(got.state, c.state) << c.name;
    }
}

TEST(AutoSplayWithoutSurfaces, EveryRunPassingTheCommandEndsWithNoSurfaces)
{
    // Clear empties the shared engine, so this run has none of the fixture's floor, and the engine
    // answers with state 13.
    const auto engine = EngineFactory::GetEngine();
    ASSERT_TRUE(engine);
    engine->Clear();
    AutoSplayCommands command;
    data::Properties request;
    data::Properties response;
    request.add("UIDs", Uids{ 5 });
    request.add("TargetLevels", threeTargets());
    request.add("ReferenceIndex", uint64_t{ 0 });
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::Failed);
    data::PropertyTable states;
    ASSERT_TRUE(response.getValue("CalculationResults", states));
    int32_t state = 0;
    ASSERT_TRUE(states.getCell(0, "CalculationResult", state));
    EXPECT_EQ(state, 13);
    // The failed run adds no splay angles to the response.
    EXPECT_FALSE(response.contains({ "SplayAngles" }));
}

} // namespace
} // namespace velmora::test
