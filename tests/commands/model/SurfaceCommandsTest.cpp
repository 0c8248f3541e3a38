/*
 * Tests the surface commands against a live engine: adding in the single form or the list form,
 * reading a surface back, listing and removing. Every add goes through `Surfaces::add`, which
 * clears `added` and refills it from the reply's UID or UIDs. Tests then compare `added` with what
 * GetList answers, so a reply and the engine's state must agree. Vertices are built as triplets of
 * doubles, and the polygon cases reuse the reference outlines from the shared polygon header.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/model/PolygonCrossing.h"
#include "commands/model/SurfaceCommands.h"
#include "engine/Surface.h"
#include "tests/commands/model/PolygonReference.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::test {
namespace {

using commands::model::SurfaceCommands;
using Uids = std::vector<uint64_t>;
using Vertices = std::vector<data::Triplet>;

// Every component is stored as the double alternative, which the valid cases need; the
// refused-type cases build their triplets by hand instead.
data::Triplet t3(double x, double y, double z)
{
    return { x, y, z };
}

// Keeps the points in the given order, which is the order of the polygon's corners.
Vertices corners(std::initializer_list<std::array<double, 3>> points)
{
    Vertices out;
    for (const auto& p : points)
        out.push_back(t3(p[0], p[1], p[2]));
    return out;
}

// Each triplet becomes x, y, z in a row, so two vertex lists can be compared as plain numbers. A
// component that does not hold a double makes std::get throw, and the test fails.
std::vector<double> flat(const Vertices& vertices)
{
    std::vector<double> out;
    for (const data::Triplet& t : vertices)
        for (const PrimitiveVariant* c : { &t.x, &t.y, &t.z })
            out.push_back(std::get<double>(*c));
    return out;
}

// A regular polygon of n corners, 30 units across.
Vertices regularCorners(std::size_t n)
{
    // The corners lie on a circle of radius 15 in the z = 0 plane, starting at (15, 0, 0). The
    // cases use this at the corner limit and at one more than the limit.
    Vertices out;
    for (const auto& v : regular(n, 15.0))
        out.push_back(t3(v.x, v.y, v.z));
    return out;
}

// A counter-clockwise square in the xy-plane, used wherever an outline only has to be valid.
const Vertices unitSquare = corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });

// The tuple order is location, orientation, vertices, which is what one element of the "Surfaces"
// list carries. A fourth element may follow as the audience height.
data::PropertyTuple description(const Vertices& vertices, const data::Triplet& location = t3(0, 0, 0),
                                const data::Triplet& orientation = t3(0, 0, 0))
{
    return data::PropertyTuple{ location, orientation, vertices };
}

// Holds one command object per test and records the UIDs the last add reported.
class Surfaces : public EngineTest
{
protected:
    // Add with the single form; answers the code, the UIDs of the reply in `added`.
    ResultCodes addSingle(const Vertices& vertices, const data::Triplet& location = t3(0, 0, 0),
                          const data::Triplet& orientation = t3(0, 0, 0))
    {
        // The single form needs all three keys: the vertex list, the location under "Vertex", and
        // the orientation.
        data::Properties request;
        request.add("Vertices", vertices);
        request.add("Vertex", location);
        request.add("Orientation", orientation);
        return add(request);
    }

    // Each list element is expected to be a tuple as built by `description`.
    ResultCodes addList(const std::vector<data::ComplexTupleVariant>& list)
    {
        data::Properties request;
        request.add("Surfaces", list);
        return add(request);
    }

    // A reply without UID or UIDs leaves `added` empty, which is what every refused add should
    // give.
    ResultCodes add(const data::Properties& request)
    {
        data::Properties response;
        const ResultCodes result = command.executeAdd(request, response);
        // Clearing first means a failed add never shows the UIDs of an earlier call.
        added.clear();
        uint64_t uid = 0;
        // The reply must carry one form or the other, never both.
        EXPECT_FALSE(response.contains({ "UID" }) && response.contains({ "UIDs" }));
        // A single new surface is answered as a scalar UID, so a UIDs list must hold at least two.
        if (response.getValue("UID", uid))
            added.push_back(uid);
        else if (response.getValue("UIDs", added))
            EXPECT_GE(added.size(), 2u) << "UIDs carries two or more";
        return result;
    }

    // GetList takes no request keys and must always answer Ok.
    Uids list()
    {
        data::Properties request;
        data::Properties response;
        EXPECT_EQ(command.executeGetList(request, response), ResultCodes::Ok);
        // The seed of one UID makes a reply without a UIDs list fail the size and content checks
        // too, instead of passing as an empty list.
        Uids uids{ 1 };
        EXPECT_TRUE(response.getValue("UIDs", uids));
        return uids;
    }

    // A fresh command per test; the engine it works on comes from EngineTest.
    SurfaceCommands command;
    Uids added;
};

// One polygon case: the outline, the code the add must answer, and the placement, which defaults
// to the origin with no turn.
struct PolygonCase
{
    std::string name;
    Vertices vertices;
    ResultCodes expected;
    data::Triplet location = t3(0, 0, 0);
    data::Triplet orientation = t3(0, 0, 0);
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const PolygonCase& c)
{
    return os << c.name;
}

class PolygonValidation : public Surfaces, public testing::WithParamInterface<PolygonCase>
{
};

// An accepted outline must add exactly one surface and a refused one none, seen both in the reply
// and in the engine's list.
TEST_P(PolygonValidation, AddAcceptsOrRefuses)
{
    const PolygonCase& c = GetParam();
    EXPECT_EQ(addSingle(c.vertices, c.location, c.orientation), c.expected);
    const std::size_t expectedCount = c.expected == ResultCodes::Ok ? 1 : 0;
    EXPECT_EQ(added.size(), expectedCount);
    EXPECT_EQ(list().size(), expectedCount);
}

// Geometry faults give ValueRejected: too few corners, all colinear, off the plane, a repeated
// corner, a crossing, a NaN, an infinite location, or corners past maxPolygonCorners. Malformed
// input gives InvalidArgument: an empty list, or an integer, float or string component. For
// "ClosingEdgeCrosses", the closing edge (3,1) to (0,0) passes x = 2 at y = 2/3, inside the edge
// (2,0)–(2,2). The names serve as gtest names, so each one must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonValidation,
    testing::Values(
        PolygonCase{ "UnitSquare", unitSquare, ResultCodes::Ok },
        PolygonCase{ "Triangle", corners({ { 0, 0, 0 }, { 4, 0, 0 }, { 0, 3, 1 } }), ResultCodes::Ok },
        PolygonCase{ "ConcaveL",
                     corners({ { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 1, 0 }, { 1, 2, 0 }, { 0, 2, 0 } }),
                     ResultCodes::Ok },
        PolygonCase{ "ColinearNeighbours", corners({ { 0, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }),
                     ResultCodes::Ok },
        PolygonCase{ "TurnedAndMovedSquare", unitSquare, ResultCodes::Ok, t3(5, -6, 7), t3(30, 45, 10) },
        PolygonCase{ "LargeTiltedRectangle", corners({ { 0, 0, 0 }, { 120, 0, 0 }, { 120, 80, 0 }, { 0, 80, 0 } }),
                     ResultCodes::Ok, t3(-300, 250, 12.5), t3(0, -17, 33) },
        PolygonCase{ "ColinearTriangle", corners({ { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 2 } }), ResultCodes::ValueRejected },
        PolygonCase{ "TwoVertices", corners({ { 0, 0, 0 }, { 1, 0, 0 } }), ResultCodes::ValueRejected },
        PolygonCase{ "OneVertex", corners({ { 3, 2, 1 } }), ResultCodes::ValueRejected },
        PolygonCase{ "SampledVerticesColinear",
                     corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "BowTie", corners({ { 0, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "FourthVertexOffPlane", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0.001 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "RepeatedFirstVertex", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "ClosingEdgeCrosses", corners({ { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 3, 1, 0 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "MostCorners", regularCorners(commands::model::maxPolygonCorners), ResultCodes::Ok },
        PolygonCase{ "TooManyCorners", regularCorners(commands::model::maxPolygonCorners + 1),
                     ResultCodes::ValueRejected },
        PolygonCase{ "NaNCorner", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, std::nan(""), 0 } }),
                     ResultCodes::ValueRejected },
        PolygonCase{ "InfiniteLocation", unitSquare, ResultCodes::ValueRejected,
                     t3(std::numeric_limits<double>::infinity(), 0, 0) },
        PolygonCase{ "EmptyVertexList", Vertices{}, ResultCodes::InvalidArgument },
        PolygonCase{ "IntegerComponent",
                     Vertices{ t3(0, 0, 0), t3(1, 0, 0), data::Triplet(1.0, int32_t(1), 0.0) },
                     ResultCodes::InvalidArgument },
        PolygonCase{ "FloatLocation", unitSquare, ResultCodes::InvalidArgument, data::Triplet(0.0f, 0.0, 0.0) },
        PolygonCase{ "StringOrientation", unitSquare, ResultCodes::InvalidArgument,
                     t3(0, 0, 0), data::Triplet(0.0, 0.0, std::string("90")) }),
    [](const testing::TestParamInfo<PolygonCase>& info) { return info.param.name; });

// A surface read back must answer its location, orientation and vertices as they were sent.
TEST_F(Surfaces, AddThenGet_AnswersTheDescriptionAsSent)
{
    const Vertices square = corners({ { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 } });
    // The location and orientation are chosen away from zero, so a dropped or swapped component
    // would show.
    ASSERT_EQ(addSingle(square, t3(10, 20, 3), t3(5, -30, 90)), ResultCodes::Ok);
    ASSERT_EQ(added.size(), 1u);

    data::Properties request;
    data::Properties response;
    request.add("UID", added[0]);
    ASSERT_EQ(command.executeGet(request, response), ResultCodes::Ok);
    data::Triplet location;
    data::Triplet orientation;
    Vertices vertices;
    ASSERT_TRUE(response.getValue("Vertex", location));
    ASSERT_TRUE(response.getValue("Orientation", orientation));
    ASSERT_TRUE(response.getValue("Vertices", vertices));
    // The location must come back exactly.
    EXPECT_EQ(flat({ location }), (std::vector<double>{ 10, 20, 3 }));
    const std::vector<double> degrees = flat({ orientation });
    const std::vector<double> sent{ 5, -30, 90 };
    // The angles only need to match within 1e-12, so a value that picks up rounding on the way
    // back still passes.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(degrees[i], sent[i], 1e-12) << "angle " << i;
    EXPECT_EQ(flat(vertices), flat(square)) << "vertices come back in the surface's own frame";
    // A surface added without an audience height answers no such key.
    EXPECT_FALSE(response.contains({ "AudienceHeight" }));
}

TEST_F(Surfaces, AddForms_AreChosenAndRefusedAsAWhole)
{
    // `added` is the number of surfaces the request must leave in the engine.
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        std::size_t added;
    };
    const data::PropertyTuple bowTie = description(corners({ { 0, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }));
    // Structural faults refuse the whole request with InvalidArgument: neither form, Vertices
    // given as a triplet, an empty or non-list Surfaces, an element that is not a tuple, or a
    // tuple shorter than three. When the single form is present, Surfaces is ignored. Inside a
    // list, each readable element is added or refused on its own. A bad element still lets the
    // others in, and ValueRejected outranks InvalidArgument once both occur.
    const std::vector<Case> cases{
        { "neither form", [](data::Properties& p) { p.add("Vertex", t3(0, 0, 0)); }, ResultCodes::InvalidArgument, 0 },
        { "Vertices as a triplet",
          [](data::Properties& p) {
              p.add("Vertices", t3(0, 0, 0));
              p.add("Vertex", t3(0, 0, 0));
              p.add("Orientation", t3(0, 0, 0));
          },
          ResultCodes::InvalidArgument, 0 },
        { "empty Surfaces", [](data::Properties& p) { p.add("Surfaces", std::vector<data::ComplexTupleVariant>{}); },
          ResultCodes::InvalidArgument, 0 },
        { "Surfaces as one tuple", [](data::Properties& p) { p.add("Surfaces", description(unitSquare)); },
          ResultCodes::InvalidArgument, 0 },
        { "list element no tuple",
          [](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ description(unitSquare), t3(0, 0, 0),
                                                                        description(unitSquare) });
          },
          ResultCodes::InvalidArgument, 0 },
        { "short tuple",
          [](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ t3(0, 0, 0), t3(0, 0, 0) } });
          },
          ResultCodes::InvalidArgument, 0 },
        { "single form wins over Surfaces",
          [](data::Properties& p) {
              p.add("Vertices", unitSquare);
              p.add("Vertex", t3(0, 0, 0));
              p.add("Orientation", t3(0, 0, 0));
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ description(unitSquare), description(unitSquare) });
          },
          ResultCodes::Ok, 1 },
        { "one listed", [](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ description(unitSquare) });
          },
          ResultCodes::Ok, 1 },
        { "valid, rejected, valid",
          [&](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ description(unitSquare), bowTie,
                                                                        description(unitSquare) });
          },
          ResultCodes::ValueRejected, 2 },
        { "unreadable, valid",
          [](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ t3(0, 0, 0), 1.0, unitSquare },
                                                                        description(unitSquare) });
          },
          ResultCodes::InvalidArgument, 1 },
        { "unreadable, rejected",
          [&](data::Properties& p) {
              p.add("Surfaces", std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ t3(0, 0, 0), 1.0, unitSquare },
                                                                        bowTie });
          },
          ResultCodes::ValueRejected, 0 },
    };
    for (const Case& c : cases)
    {
        // Emptying the engine first keeps each case's list to what that case added.
        engine->RemoveAllSurfaces();
        data::Properties request;
        c.fill(request);
        EXPECT_EQ(add(request), c.expected) << c.name;
        EXPECT_EQ(added.size(), c.added) << c.name;
        // The reply's UIDs must equal the engine's list element for element, so they also follow
        // the order of the request.
        EXPECT_EQ(list(), added) << c.name << ": the reply names what was added, in order";
    }
}

// Only a double fourth element sets the audience height. An integer one and a missing one both
// leave 0.0, and the single form reads the value from its own "AudienceHeight" key.
TEST_F(Surfaces, AudienceHeight_IsReadPerDescription)
{
    data::PropertyTuple withHeight{ t3(0, 0, 0), t3(0, 0, 0), unitSquare, 1.25 };
    data::PropertyTuple intHeight{ t3(0, 0, 0), t3(0, 0, 0), unitSquare, int32_t(3) };
    ASSERT_EQ(addList({ withHeight, description(unitSquare), intHeight }), ResultCodes::Ok);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(engine->GetSurface(added[0])->getAudienceHeight(), 1.25);
    EXPECT_EQ(engine->GetSurface(added[1])->getAudienceHeight(), 0.0);
    EXPECT_EQ(engine->GetSurface(added[2])->getAudienceHeight(), 0.0);

    data::Properties request;
    request.add("Vertices", unitSquare);
    request.add("Vertex", t3(0, 0, 0));
    request.add("Orientation", t3(0, 0, 0));
    request.add("AudienceHeight", 1.7);
    ASSERT_EQ(add(request), ResultCodes::Ok);
    // `add` reset `added`, so index 0 is the surface just added and not the first of the list.
    EXPECT_EQ(engine->GetSurface(added[0])->getAudienceHeight(), 1.7);
}

TEST_F(Surfaces, GetChecks_InOrder)
{
    // The checks run in order: no UID gives BadRequest, a UID that is not uint64 gives
    // InvalidArgument, and an unknown one gives NotFound.
    const std::vector<RequestCase> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "int64", [](data::Properties& p) { p.add("UID", int64_t(5)); }, ResultCodes::InvalidArgument },
        { "unknown", [](data::Properties& p) { p.add("UID", uint64_t(0xABCDEF12345)); }, ResultCodes::NotFound },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(command.executeGet(request, response), c.expected) << c.name;
        // A failed Get writes no surface data.
        EXPECT_FALSE(response.contains({ "Vertices" })) << c.name;
    }
}

TEST_F(Surfaces, Remove_TakesUidOrUidsAndReportsUnknownOnes)
{
    ASSERT_EQ(addList({ description(unitSquare), description(unitSquare), description(unitSquare) }), ResultCodes::Ok);
    // The three UIDs are kept aside because the cases' lambdas capture them by reference.
    const Uids three = added;
    struct Case
    {
        const char* name;
        std::function<void(data::Properties&)> fill;
        ResultCodes expected;
        Uids left;
    };
    // The cases run in sequence on the same three surfaces, so each one sees what the earlier ones
    // removed. A UID of the wrong type makes the request a BadRequest even when a valid UIDs list
    // is present. "known and unknown" still removes the known surface but answers InternalError.
    // "unknown only" names the surface that "one by UID" already took, so nothing changes.
    const std::vector<Case> cases{
        { "missing", [](data::Properties&) {}, ResultCodes::BadRequest, three },
        { "UID as int64 hides UIDs",
          [&](data::Properties& p) {
              p.add("UID", int64_t(three[0]));
              p.add("UIDs", Uids{ three[0] });
          },
          ResultCodes::BadRequest, three },
        { "UIDs empty", [](data::Properties& p) { p.add("UIDs", Uids{}); }, ResultCodes::BadRequest, three },
        { "UIDs scalar", [&](data::Properties& p) { p.add("UIDs", three[0]); }, ResultCodes::BadRequest, three },
        { "one by UID", [&](data::Properties& p) { p.add("UID", three[0]); }, ResultCodes::Ok, { three[1], three[2] } },
        { "known and unknown",
          [&](data::Properties& p) { p.add("UIDs", Uids{ three[1], 0xABCDEF12345 }); },
          ResultCodes::InternalError, { three[2] } },
        { "unknown only", [&](data::Properties& p) { p.add("UID", three[0]); }, ResultCodes::InternalError,
          { three[2] } },
    };
    // Their order matters: the expected `left` lists assume the earlier removals happened.
    for (const Case& c : cases)
    {
        data::Properties request;
        data::Properties response;
        c.fill(request);
        EXPECT_EQ(command.executeRemove(request, response), c.expected) << c.name;
        // What remains is checked through GetList after every case, whether it passed or failed.
        EXPECT_EQ(list(), c.left) << c.name;
    }
}

TEST_F(Surfaces, OtherVerbsGive501)
{
    data::Properties request;
    data::Properties response;
    // Set and GetMin are not supported for surfaces.
    EXPECT_EQ(command.executeSet(request, response), ResultCodes::NotImplemented);
    EXPECT_EQ(command.executeGetMin(request, response), ResultCodes::NotImplemented);
}

} // namespace
} // namespace velmora::test
