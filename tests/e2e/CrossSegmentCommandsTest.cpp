// The cross-segment command over TCP on the generated "auto-splay" set: the cuts of the audience
// by a cluster's vertical plane as the optimiser's coverage line holds them, and the codes of the
// command.

#include "AutoSplayScene.h"
#include "RunnerSuite.h"

#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// This property is sent under clusterSubject with CommandId::Get.
constexpr std::uint32_t crossSegmentProperty = 59;

// numbers holds every column except SurfaceType, in header order. surfaceType stays -1 when the
// column is absent.
struct CrossRow
{
    std::vector<double> numbers;
    std::int32_t surfaceType = -1;
};

// code stays 0 when no reply came. keys lets an error reply be checked for an empty body, and
// hasTable tells a missing table apart from an empty one.
struct CrossAnswer
{
    std::uint32_t code = 0;
    std::size_t keys = 0;
    bool hasTable = false;
    std::vector<std::string> header;
    std::vector<CrossRow> rows;
};

// A failing ASSERT returns only from this helper. Cells must match within 1e-9.
void expectCrossRows(const CrossAnswer& got, const std::vector<CrossRow>& expected, const std::string& what)
{
    ASSERT_EQ(got.rows.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(got.rows[i].numbers.size(), expected[i].numbers.size()) << what << " row " << i;
        for (std::size_t k = 0; k < expected[i].numbers.size(); ++k)
            EXPECT_NEAR(got.rows[i].numbers[k], expected[i].numbers[k], 1e-9) << what << " row " << i << " cell " << k;
        EXPECT_EQ(got.rows[i].surfaceType, expected[i].surfaceType) << what << " row " << i;
    }
}

class CrossSegmentCommand : public RunnerSuite<CrossSegmentCommand>
{
protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        // A runner that failed to start leaves no server for the scene to open against.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(scene.open());
    }

    // Decodes AreaCrossSegments cell by cell, using the column names from the table's own header.
    CrossAnswer ask(const std::function<void(Params&)>& fill)
    {
        const Reply reply = session.call(clusterSubject, crossSegmentProperty, CommandId::Get, fill);
        CrossAnswer out;
        out.code = reply.result;
        if (!reply.message)
            return out;
        out.keys = reply.params().size();
        data::PropertyTable table;
        if (!reply.params().getValue("AreaCrossSegments", table))
            return out;
        out.hasTable = true;
        table.getHeader(out.header);
        for (std::size_t r = 0; r < table.getRowCount(); ++r)
        {
            CrossRow row;
            for (const auto& name : out.header)
            {
                double number = 0.0;
                // SurfaceType is read as an int32, and every other column as a double.
                if (name == "SurfaceType")
                    EXPECT_TRUE(table.getCell(r, name, row.surfaceType)) << "row " << r;
                else
                {
                    EXPECT_TRUE(table.getCell(r, name, number)) << name;
                    row.numbers.push_back(number);
                }
            }
            out.rows.push_back(row);
        }
        return out;
    }

    // Without global, no GlobalFlag key is sent at all.
    CrossAnswer askFor(std::uint64_t uid, std::optional<bool> global = std::nullopt)
    {
        return ask([&](Params& p) {
            p.add("UID", uid);
            if (global)
                p.add("GlobalFlag", *global);
        });
    }

    // The floor and a platform of the brief's scene, ahead of a cluster at 10 m.
    void floorAndPlatform()
    {
        // The expected rows read these two decks as a floor line at height 1.2 from x 5 to 40 and
        // a platform top at 3.0 from x 10 to 15.
        scene.deck(5.0, 40.0, -5.0, 5.0, 0.0, 1.2);
        scene.deck(10.0, 15.0, -5.0, 5.0, 1.8, 1.2);
    }

    // session is declared before scene, so it is constructed first and scene can hold it.
    CommandSession session{ client };
    AutoSplayScene scene{ session };
};

const std::vector<std::string> planeColumns{ "X1", "Z1", "X2", "Z2", "SurfaceType" };
const std::vector<std::string> worldColumns{ "X1", "Y1", "Z1", "X2", "Y2", "Z2", "SurfaceType" };
constexpr double nearShadow = 12.571428571428571, farShadow = 18.857142857142858;

TEST_F(CrossSegmentCommand, TheFloorAndAPlatformGiveTheLineTheOptimiserSees)
{
    const std::uint64_t cluster = scene.cluster({ 0.0, 0.0, 10.0 });
    floorAndPlatform();

    const CrossAnswer plane = askFor(cluster, false);
    EXPECT_EQ(plane.code, 1u);
    EXPECT_EQ(plane.header, planeColumns);
    // The rows alternate between types 1 and 2. The type-2 rows run from the floor up to the
    // platform and back down between the two points where the line reaches the floor.
    expectCrossRows(plane,
                    { { { 5.0, 1.2, nearShadow, 1.2 }, 1 },
                      { { nearShadow, 1.2, 10.0, 3.0 }, 2 },
                      { { 10.0, 3.0, 15.0, 3.0 }, 1 },
                      { { 15.0, 3.0, farShadow, 1.2 }, 2 },
                      { { farShadow, 1.2, 40.0, 1.2 }, 1 } },
                    "in the plane");

    const CrossAnswer world = askFor(cluster, true);
    EXPECT_EQ(world.code, 1u);
    EXPECT_EQ(world.header, worldColumns);
    std::vector<CrossRow> expected;
    // The cluster stands at y 0 and is not turned, so each world row is the plane row with Y set
    // to 0.
    for (const auto& row : plane.rows)
        expected.push_back({ { row.numbers[0], 0.0, row.numbers[1], row.numbers[2], 0.0, row.numbers[3] }, row.surfaceType });
    expectCrossRows(world, expected, "in the world");

    EXPECT_EQ(askFor(cluster).header, planeColumns) << "no flag";
    const CrossAnswer wrongFlag = ask([&](Params& p) {
        p.add("UID", cluster);
        p.add("GlobalFlag", std::int32_t{ 1 });
    });
    // Only a bool GlobalFlag selects world coordinates, so this reply keeps the five plane rows.
    EXPECT_EQ(wrongFlag.header, planeColumns) << "a flag of int32 counts as false";
    EXPECT_EQ(wrongFlag.rows.size(), 5u);
}

TEST_F(CrossSegmentCommand, AFloorBehindTheClusterHasNegativeX)
{
    const std::uint64_t cluster = scene.cluster({ 0.0, 0.0, 10.0 });
    scene.deck(-20.0, -5.0, -5.0, 5.0, 0.0, 1.2);
    const CrossAnswer got = askFor(cluster);
    EXPECT_EQ(got.code, 1u);
    ASSERT_FALSE(got.rows.empty());
    for (const auto& row : got.rows)
    {
        // Both ends of every segment lie behind the cluster, at x below -4.9.
        EXPECT_LT(row.numbers[0], -4.9);
        EXPECT_LT(row.numbers[2], -4.9);
    }
}

TEST_F(CrossSegmentCommand, TurnedTheClusterSeesTheFloorAheadOfItWhateverTurnNamesTheBearing)
{
    const std::uint64_t cluster = scene.cluster({ 0.0, 0.0, 10.0 });
    scene.deck(-40.0, -5.0, -5.0, 5.0, 0.0, 1.2);
    // 180 and -180 name the same bearing, so both must turn the floor behind the cluster into x 5
    // to 40 in the plane.
    for (const double yaw : { 180.0, -180.0 })
    {
        ASSERT_TRUE(scene.turn(cluster, yaw));
        const CrossAnswer got = askFor(cluster);
        expectCrossRows(got, { { { 5.0, 1.2, 40.0, 1.2 }, 1 } }, "yaw " + std::to_string(yaw));
    }

    // The reset clears the scene before a floor is placed along negative y for the turns of 270
    // and -90.
    ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    const std::uint64_t turned = scene.cluster({ 0.0, 0.0, 10.0 });
    scene.deck(-5.0, 5.0, -40.0, -5.0, 0.0, 1.2);
    for (const double yaw : { 270.0, -90.0 })
    {
        ASSERT_TRUE(scene.turn(turned, yaw));
        const CrossAnswer got = askFor(turned);
        expectCrossRows(got, { { { 5.0, 1.2, 40.0, 1.2 }, 1 } }, "yaw " + std::to_string(yaw));
    }
}

TEST_F(CrossSegmentCommand, CodesAndEmptyTables)
{
    const std::uint64_t cluster = scene.cluster({ 0.0, 0.0, 10.0 });
    // The wire carries a table without rows as a bare count, header or not.
    const CrossAnswer bare = askFor(cluster);
    // Code 1 with an empty table is the answer for a cluster in a model without surfaces.
    EXPECT_EQ(bare.code, 1u) << "a cluster in a model without surfaces";
    EXPECT_TRUE(bare.hasTable);
    EXPECT_TRUE(bare.rows.empty());

    floorAndPlatform();
    // The amp rack gives a UID that exists but is not a cluster.
    const Reply rack = session.call(modelSubject, ampRack, CommandId::Add);
    ASSERT_EQ(rack.result, 1u);
    const std::uint64_t rackUid = rack.value<std::uint64_t>("AmpRackUID");
    struct Case
    {
        const char* what;
        std::function<void(Params&)> fill;
    };
    const std::vector<Case> cases{
        { "UID 0", [](Params& p) { p.add("UID", std::uint64_t{ 0 }); } },
        { "an unknown UID", [](Params& p) { p.add("UID", std::uint64_t{ 987654321 }); } },
        { "an amp rack", [&](Params& p) { p.add("UID", rackUid); } },
        { "a UID of int32", [&](Params& p) { p.add("UID", static_cast<std::int32_t>(cluster)); } },
    };
    for (const auto& c : cases)
    {
        const CrossAnswer got = ask(c.fill);
        EXPECT_EQ(got.code, 1u) << c.what;
        EXPECT_TRUE(got.hasTable) << c.what;
        EXPECT_TRUE(got.header.empty()) << c.what;
        EXPECT_TRUE(got.rows.empty()) << c.what;
    }

    // With no UID at all, the call fails with 400 and carries no keys.
    const CrossAnswer none = ask([](Params& p) { p.add("GlobalFlag", true); });
    EXPECT_EQ(none.code, 400u);
    EXPECT_EQ(none.keys, 0u);
}

} // namespace
} // namespace velmora::test
