/*
 * Tests the field-point commands and the line-point command by calling their execute methods
 * directly with request and response property sets, with no server in between. The Fieldpoints
 * fixture wraps Add, Get and GetList on one command instance. Its add helper also checks that a
 * UID comes back only when the caller asked for one. The LinePoints fixture builds segment tables
 * and runs a fresh command for each request, checking that a failed request leaves neither
 * vertices nor UIDs in the response. The tests pin down the result code of each kind of bad input,
 * in the order the checks run, and how many points a segment yields for integer and double
 * resolutions.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/simulation/FieldpointsCommands.h"
#include "commands/simulation/LinePointsCommand.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::test {
namespace {

using commands::simulation::FieldpointsCommands;
using commands::simulation::LinePointsCommand;
using Uids = std::vector<uint64_t>;
using Vertices = std::vector<data::Triplet>;

data::Triplet point(double x, double y, double z)
{
    return { x, y, z };
}

// Flattens the vertices into x, y, z doubles. A component that is not a double becomes NaN, and
// NaN never compares equal, so any such component makes an equality check on the result fail.
std::vector<double> coordinates(const Vertices& vertices)
{
    std::vector<double> out;
    for (const data::Triplet& t : vertices)
        for (const PrimitiveVariant* c : { &t.x, &t.y, &t.z })
            out.push_back(std::holds_alternative<double>(*c) ? std::get<double>(*c) : std::nan(""));
    return out;
}

class Fieldpoints : public EngineTest
{
protected:
    // The uid pointer says what the response must hold. When it is given, a UID must come back and
    // is stored there. When it is null, no UID may appear, which is how refused adds are checked.
    ResultCodes add(const std::function<void(data::Properties&)>& fill, uint64_t* uid = nullptr)
    {
        data::Properties request;
        data::Properties response;
        fill(request);
        const ResultCodes result = command.executeAdd(request, response);
        if (uid != nullptr)
            EXPECT_TRUE(response.getValue("UID", *uid));
        else
            EXPECT_FALSE(response.contains({ "UID" }));
        return result;
    }

    ResultCodes get(uint64_t uid, Vertices& out)
    {
        data::Properties request;
        data::Properties response;
        request.add("UID", uid);
        const ResultCodes result = command.executeGet(request, response);
        // The result of getValue is ignored, so out keeps its previous contents when the response
        // has no Vertices.
        response.getValue("Vertices", out);
        return result;
    }

    Uids list()
    {
        data::Properties request;
        data::Properties response;
        EXPECT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
        // The vector is seeded with one element, so a getValue that left it untouched would not
        // look like an empty list.
        Uids uids{ 1 };
        EXPECT_TRUE(response.getValue("UIDs", uids));
        // The list is sorted so that the comparisons do not depend on the order the command
        // returns.
        std::sort(uids.begin(), uids.end());
        return uids;
    }

    FieldpointsCommands command;
};

TEST_F(Fieldpoints, AddGetListRemove_RoundTrip)
{
    EXPECT_EQ(list(), Uids{});
    const Vertices three{ point(1, 2, 3), point(-4.5, 0, 1e6), point(0, 0, 0) };
    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_EQ(add([&](data::Properties& p) { p.add("Vertices", three); }, &first), ResultCodes::Ok);
    // The lowercase key "vertices" is also accepted, so the key lookup ignores case.
    ASSERT_EQ(add([&](data::Properties& p) { p.add("vertices", three); }, &second), ResultCodes::Ok);
    EXPECT_NE(first, second);
    EXPECT_EQ(list(), (Uids{ std::min(first, second), std::max(first, second) }));

    Vertices got;
    ASSERT_EQ(get(first, got), ResultCodes::Ok);
    EXPECT_EQ(coordinates(got), coordinates(three));

    data::Properties request;
    data::Properties response;
    // One UID is known and one is not. The remove still succeeds and drops only the known one.
    request.add("UIDs", Uids{ first, 987654321 });
    EXPECT_EQ(command.executeRemove(request, response), ResultCodes::Ok);
    EXPECT_EQ(get(first, got), ResultCodes::NotFound);
    EXPECT_EQ(list(), Uids{ second });
}

TEST_F(Fieldpoints, AddChecks_InOrder)
{
    // The cases run in the order the checks run. A missing key gives BadRequest, a single triplet
    // in place of a list gives InvalidArgument, and an empty list or any integer or float
    // component gives InternalError.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "one triplet", [](data::Properties& p) { p.add("Vertices", point(1, 2, 3)); }, ResultCodes::InvalidArgument },
        { "empty list", [](data::Properties& p) { p.add("Vertices", Vertices{}); }, ResultCodes::InternalError },
        { "integer component",
          [](data::Properties& p) {
              p.add("Vertices", Vertices{ point(1, 2, 3), data::Triplet(1.0, int32_t(2), 3.0) });
          },
          ResultCodes::InternalError },
        { "float component",
          [](data::Properties& p) { p.add("Vertices", Vertices{ data::Triplet(1.0f, 2.0, 3.0) }); },
          ResultCodes::InternalError },
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(add(c.fill), c.expected) << c.name;
    EXPECT_EQ(list(), Uids{}) << "a refused Add stored something";
}

TEST_F(Fieldpoints, GetAndRemoveChecks)
{
    Vertices got;
    // A well-formed but unknown UID gives NotFound. A missing UID gives BadRequest, and an int64
    // in place of a uint64 gives InvalidArgument.
    EXPECT_EQ(get(424242, got), ResultCodes::NotFound);
    const std::vector<RequestCase> getCases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "int64", [](data::Properties& p) { p.add("UID", int64_t(1)); }, ResultCodes::InvalidArgument },
    };
    for (const RequestCase& c : getCases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(command.executeGet(request, response), c.expected) << c.name;
    }
    // Remove wants a list of UIDs. A missing list is BadRequest, a single scalar is
    // InvalidArgument, and an empty list succeeds as a no-op.
    const std::vector<RequestCase> removeCases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "scalar", [](data::Properties& p) { p.add("UIDs", uint64_t(1)); }, ResultCodes::InvalidArgument },
        { "empty", [](data::Properties& p) { p.add("UIDs", Uids{}); }, ResultCodes::Ok },
    };
    for (const RequestCase& c : removeCases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(command.executeRemove(request, response), c.expected) << c.name;
    }
}

// A segment row of the line-point table.
data::PropertyTable::Row segment(uint64_t uid, double x1, double y1, double x2, double y2, double earHeight)
{
    // The cells follow segmentTable's header: UID, start x, y and z, end x, y and z, then ear
    // height. Both z values are zero.
    return { uid, x1, y1, 0.0, x2, y2, 0.0, earHeight };
}

data::PropertyTable segmentTable(const std::vector<data::PropertyTable::Row>& rows)
{
    data::PropertyTable table;
    // This header is the one the line-point command reads. The Checks_InOrder test builds variants
    // of it by hand, without EarHeight or with an int64 UID.
    table.addHeader({ "UID", "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2", "EarHeight" });
    for (const auto& row : rows)
        EXPECT_TRUE(table.addRow(row));
    return table;
}

class LinePoints : public EngineTest
{
protected:
    // A new command is made for every call. On any failure the response must hold neither Vertices
    // nor UIDs. The output pointers ask that those keys be present and decoded.
    ResultCodes run(const std::function<void(data::Properties&)>& fill, Vertices* vertices = nullptr,
                    Uids* uids = nullptr)
    {
        data::Properties request;
        data::Properties response;
        fill(request);
        const ResultCodes result = LinePointsCommand().executeGet(request, response);
        if (result != ResultCodes::Ok)
        {
            EXPECT_FALSE(response.contains({ "Vertices" }));
            EXPECT_FALSE(response.contains({ "UIDs" }));
        }
        if (vertices != nullptr)
            EXPECT_TRUE(response.getValue("Vertices", *vertices));
        if (uids != nullptr)
            EXPECT_TRUE(response.getValue("UIDs", *uids));
        return result;
    }
};

TEST_F(LinePoints, Checks_InOrder)
{
    const data::PropertyTable noRows = segmentTable({});
    data::PropertyTable noEarHeight;
    noEarHeight.addHeader({ "UID", "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2" });
    noEarHeight.addRow({ uint64_t(1), 0.0, 0.0, 0.0, 10.0, 0.0, 0.0 });
    data::PropertyTable intUid;
    intUid.addHeader({ "UID", "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2", "EarHeight" });
    intUid.addRow({ int64_t(1), 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 1.2 });
    const data::PropertyTable good = segmentTable({ segment(7, 0, 0, 10, 0, 1.2) });

    // A missing table gives BadRequest and a value that is not a table gives InvalidArgument. A
    // table with no rows, no EarHeight column or an int64 UID gives Failed, and so does a start
    // offset past the segment's end.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "not a table", [](data::Properties& p) { p.add("SegmentsAndHeightTable", 1.0); },
          ResultCodes::InvalidArgument },
        { "no rows", [&](data::Properties& p) { p.add("SegmentsAndHeightTable", noRows); }, ResultCodes::Failed },
        { "no ear height", [&](data::Properties& p) { p.add("SegmentsAndHeightTable", noEarHeight); },
          ResultCodes::Failed },
        { "int64 UID", [&](data::Properties& p) { p.add("SegmentsAndHeightTable", intUid); }, ResultCodes::Failed },
        { "offsets beyond the line",
          [&](data::Properties& p) {
              p.add("SegmentsAndHeightTable", good);
              // The segment runs from x 0 to x 10, so an offset of 50 lies beyond the line.
              p.add("StartOffset", 50.0);
          },
          ResultCodes::Failed },
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(run(c.fill), c.expected) << c.name;
}

TEST_F(LinePoints, PointsLieAtEarHeight_WithTheirSegmentUid)
{
    const data::PropertyTable table = segmentTable({ segment(7, 0, 0, 10, 0, 1.5) });
    Vertices vertices;
    Uids uids;
    // An integer resolution keeps the spacing 2.0.
    ASSERT_EQ(run(
                  [&](data::Properties& p) {
                      p.add("SegmentsAndHeightTable", table);
                      p.add("Resolution", int32_t(5));
                  },
                  &vertices, &uids),
              ResultCodes::Ok);
    ASSERT_EQ(vertices.size(), 6u); // 0, 2, ..., 10
    ASSERT_EQ(uids.size(), vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        // Every point carries the UID of the segment it came from.
        EXPECT_EQ(uids[i], 7u);
        ASSERT_TRUE(std::holds_alternative<double>(vertices[i].z));
        // Each point's z is the 1.5 ear height, not the segment's LocZ of 0.
        EXPECT_DOUBLE_EQ(std::get<double>(vertices[i].z), 1.5);
    }
}

TEST_F(LinePoints, ResolutionAsDouble_SetsTheSpacing)
{
    // With a double resolution the value is used as the spacing: 10 units at 5.0 give points at 0,
    // 5 and 10. The integer 5 in the test above gave six points.
    const data::PropertyTable table = segmentTable({ segment(3, 0, 0, 10, 0, 0.0) });
    Vertices vertices;
    Uids uids;
    ASSERT_EQ(run(
                  [&](data::Properties& p) {
                      p.add("SegmentsAndHeightTable", table);
                      p.add("Resolution", 5.0);
                  },
                  &vertices, &uids),
              ResultCodes::Ok);
    EXPECT_EQ(vertices.size(), 3u);
    EXPECT_EQ(uids, (Uids{ 3, 3, 3 }));
}

} // namespace
} // namespace velmora::test
