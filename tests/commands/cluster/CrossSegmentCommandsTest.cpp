// The cross-segment command in process: the header of its table, which the wire drops for a
// table without rows, and the plane's rows of one deck.

#include "tests/commands/utils/CommandTestSupport.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "commands/cluster/CrossSegmentCommands.h"
#include "engine/ITAVO.h"
#include "engine/Polygon.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using commands::cluster::CrossSegmentCommands;

class CrossSegmentRequests : public EngineTest
{
protected:
    // Registers a new cluster placed at z 10 with the engine and returns its UID for the requests.
    uint64_t addCluster()
    {
        auto cluster = model::LoudspeakerCluster::create();
        cluster->setLocation({ 0.0, 0.0, 10.0 });
        engine->AddCluster(cluster);
        return cluster->getUid();
    }

    // The answer and the table's header and row count; no header for no table.
    struct CrossReply
    {
        ResultCodes code;
        std::optional<std::vector<std::string>> header;
        std::size_t rows = 0;
        // Kept so a test can read the cells, not only the header and the row count.
        data::PropertyTable table;
    };

    CrossReply ask(uint64_t uid, std::optional<bool> global)
    {
        CrossSegmentCommands command;
        data::Properties request;
        data::Properties response;
        request.add("UID", uid);
        // GlobalFlag is sent only when given, so nullopt tests a request without it.
        if (global)
            request.add("GlobalFlag", *global);
        // header stays nullopt unless the response holds an AreaCrossSegments table, which tells a
        // missing table apart from one with an empty header.
        CrossReply out{ command.executeGet(request, response), std::nullopt };
        if (response.getValue("AreaCrossSegments", out.table))
        {
            std::vector<std::string> names;
            out.table.getHeader(names);
            out.header = names;
            out.rows = out.table.getRowCount();
        }
        return out;
    }
};

// Without GlobalFlag the table has the five plane columns; with it true, Y1 and Y2 are added. A
// cluster without surfaces gives no rows either way.
TEST_F(CrossSegmentRequests, AClusterWithoutSurfacesGetsTheHeaderOfItsFlag)
{
    const uint64_t cluster = addCluster();
    const auto plane = ask(cluster, std::nullopt);
    EXPECT_EQ(plane.code, ResultCodes::Ok);
    EXPECT_EQ(plane.header, (std::vector<std::string>{ "X1", "Z1", "X2", "Z2", "SurfaceType" }));
    EXPECT_EQ(plane.rows, 0u);
    const auto world = ask(cluster, true);
    EXPECT_EQ(world.header, (std::vector<std::string>{ "X1", "Y1", "Z1", "X2", "Y2", "Z2", "SurfaceType" }));
    EXPECT_EQ(world.rows, 0u);
}

TEST_F(CrossSegmentRequests, NoClusterGivesATableWithoutHeader)
{
    // A UID naming no cluster still answers Ok, with a table whose header is present but empty.
    const auto none = ask(987654321, true);
    EXPECT_EQ(none.code, ResultCodes::Ok);
    EXPECT_EQ(none.header, std::vector<std::string>{});
    EXPECT_EQ(none.rows, 0u);

    CrossSegmentCommands command;
    data::Properties request;
    data::Properties response;
    request.add("GlobalFlag", true);
    // Without UID the request is refused and nothing is written to the response.
    EXPECT_EQ(command.executeGet(request, response), ResultCodes::BadRequest);
    EXPECT_EQ(response.size(), 0u);
}

TEST_F(CrossSegmentRequests, ADeckAheadIsOneRowOfTheSurfaceType)
{
    const uint64_t cluster = addCluster();
    // The polygon spans x 5 to 40 and y -5 to 5, with 1.2 as its third argument. The expected row
    // runs from x 5 to x 40 at z 1.2, with SurfaceType 1.
    engine->AddSurface(std::make_shared<model::Polygon>(
        math::Vector3T<double>{}, Orientation{}, 1.2,
        std::vector<math::Vector3T<double>>{ { 5, -5, 0 }, { 40, -5, 0 }, { 40, 5, 0 }, { 5, 5, 0 } }));
    const auto got = ask(cluster, false);
    ASSERT_EQ(got.rows, 1u);
    double x1 = 0.0, z1 = 0.0, x2 = 0.0, z2 = 0.0;
    int32_t type = 0;
    ASSERT_TRUE(got.table.getCell(0, "X1", x1));
    ASSERT_TRUE(got.table.getCell(0, "Z1", z1));
    ASSERT_TRUE(got.table.getCell(0, "X2", x2));
    ASSERT_TRUE(got.table.getCell(0, "Z2", z2));
    ASSERT_TRUE(got.table.getCell(0, "SurfaceType", type));
    EXPECT_NEAR(x1, 5.0, 1e-9);
    EXPECT_NEAR(z1, 1.2, 1e-9);
    EXPECT_NEAR(x2, 40.0, 1e-9);
    EXPECT_NEAR(z2, 1.2, 1e-9);
    EXPECT_EQ(type, 1);
}

} // namespace
} // namespace velmora::test
