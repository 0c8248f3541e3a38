/*
 * Tests the commands that place surfaces: OriginCommands sets and reads locations, and
 * OrientationCommands sets and reads roll, pitch and yaw. Both run against one engine that the
 * fixture clears around each test. Set takes a UID or a UIDs list plus a Triplet under Vertex or
 * Orientation; a group UID is opened one level to its surfaces, and UIDs that find no surface are
 * passed over. Get answers a table with a UID column and three value columns, read back with rows.
 * The cases also fix the order of each command's request checks and require each Set to send one
 * change message to surface listeners.
 */
#include "tests/commands/utils/CommandTestSupport.h"

#include "commands/surface/OrientationCommands.h"
#include "commands/surface/OriginCommands.h"
#include "core/IChangeListener.h"
#include "engine/Polygon.h"
#include "engine/Surfaces.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::test {
namespace {

using commands::surface::OrientationCommands;
using commands::surface::OriginCommands;
using Uids = std::vector<uint64_t>;
using Vec = math::Vector3T<double>;

// No object in these tests is given this UID, so the NotFound cases rely on lookups by it finding
// nothing.
constexpr uint64_t unknown = 0xABCDEF12345;

class SurfacePlacement : public EngineTest
{
protected:
    // Adds an unturned unit square in the z = 0 plane at location and returns its UID for use in
    // requests.
    uint64_t addSquare(const Vec& location = {})
    {
        auto square = std::make_shared<model::Polygon>(
            location, Orientation(), 0.0, std::vector<Vec>{ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } });
        engine->AddSurface(square);
        return square->Node::getUid();
    }

    // Table rows: the UID and the three values of each row.
    static std::vector<std::pair<uint64_t, Vec>> rows(const data::Properties& response, const char* key,
                                                      const char* a, const char* b, const char* c)
    {
        data::PropertyTable table;
        EXPECT_TRUE(response.getValue(key, table)) << key;
        // Rows start value-initialised, so a cell that cannot be read is reported and leaves the
        // default value behind.
        std::vector<std::pair<uint64_t, Vec>> out(table.getRowCount());
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_TRUE(table.getCell(i, "UID", out[i].first));
            EXPECT_TRUE(table.getCell(i, a, out[i].second.x));
            EXPECT_TRUE(table.getCell(i, b, out[i].second.y));
            EXPECT_TRUE(table.getCell(i, c, out[i].second.z));
        }
        return out;
    }

    OrientationCommands orientation;
    OriginCommands origin;
};

TEST_F(SurfacePlacement, SetChecks_InOrder)
{
    const uint64_t surface = addSquare();
    const uint64_t emptyGroup = engine->CreateGroup();
    // Builds a filler that stores a Triplet under the given key; key and t are copied, so the
    // filler stays valid inside the cases.
    const auto value = [](const char* key, data::Triplet t) { return [=](data::Properties& p) { p.add(key, t); }; };
    for (const char* key : { "Orientation", "Vertex" })
    {
        // The same cases run for both commands; the cast gives the conditional operator one common
        // type, Command&.
        Command& command = std::string(key) == "Orientation" ? static_cast<Command&>(orientation) : origin;
        // Cases are ordered by the check they reach: key presence, then the UID and value types,
        // then the Triplet's components, then the search for surfaces. An empty list, an empty
        // group and an unknown UID all give NotFound, and an int32 component gives InternalError
        // rather than InvalidArgument.
        const std::vector<RequestCase> cases{
            { "no UID", value(key, { 1.0, 2.0, 3.0 }), ResultCodes::BadRequest },
            { "no value", [&](data::Properties& p) { p.add("UID", surface); }, ResultCodes::BadRequest },
            { "UID int64",
              [&](data::Properties& p) {
                  p.add("UID", int64_t(surface));
                  value(key, { 1.0, 2.0, 3.0 })(p);
              },
              ResultCodes::InvalidArgument },
            { "value not a triplet",
              [&](data::Properties& p) {
                  p.add("UID", surface);
                  p.add(key, 1.0);
              },
              ResultCodes::InvalidArgument },
            { "integer component",
              [&](data::Properties& p) {
                  p.add("UID", surface);
                  value(key, { 1.0, int32_t(2), 3.0 })(p);
              },
              ResultCodes::InternalError },
            { "empty list",
              [&](data::Properties& p) {
                  p.add("UIDs", Uids{});
                  value(key, { 1.0, 2.0, 3.0 })(p);
              },
              ResultCodes::NotFound },
            { "empty group",
              [&](data::Properties& p) {
                  p.add("UID", emptyGroup);
                  value(key, { 1.0, 2.0, 3.0 })(p);
              },
              ResultCodes::NotFound },
            { "no surface",
              [&](data::Properties& p) {
                  p.add("UIDs", Uids{ unknown });
                  value(key, { 1.0, 2.0, 3.0 })(p);
              },
              ResultCodes::NotFound },
        };
        for (const RequestCase& c : cases)
        {
            data::Properties request;
            data::Properties response;
            c.fill(request);
            EXPECT_EQ(command.executeSet(request, response), c.expected) << key << ": " << c.name;
        }
        // No refused Set, under either key, may have moved or turned the square.
        EXPECT_EQ(engine->GetSurface(surface)->getLocation(), Vec()) << "a refused Set moved the surface";
        EXPECT_EQ(engine->GetSurface(surface)->getOrientation().yaw, 0.0) << "a refused Set turned the surface";
    }
}

TEST_F(SurfacePlacement, OrientationSet_TurnsAboutTheLocationInDegrees)
{
    const uint64_t surface = addSquare({ 2, 3, 0 });
    data::Properties request;
    data::Properties response;
    request.add("UID", surface);
    request.add("Orientation", data::Triplet(0.0, 0.0, 90.0));
    ASSERT_EQ(orientation.executeSet(request, response), ResultCodes::Ok);

    data::Properties get;
    get.add("UIDs", Uids{ surface });
    ASSERT_EQ(orientation.executeGet(get, response), ResultCodes::Ok);
    // The yaw given as the third component comes back in the Yaw column.
    const auto table = rows(response, "OrientationTable", "Roll", "Pitch", "Yaw");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].first, surface);
    EXPECT_NEAR(table[0].second.z, 90.0, 1e-12);

    // Corner (1, 0, 0) of the square turns to (0, 1, 0) about the location.
    const auto polygon = std::dynamic_pointer_cast<model::Polygon>(engine->GetSurface(surface));
    // With true, the vertices come back with the location added, as the expected (2, 4) shows;
    // index 1 is the corner given as (1, 0, 0) in addSquare.
    const Vec corner = polygon->getVertices(true)[1];
    EXPECT_NEAR(corner.x, 2.0, 1e-12);
    EXPECT_NEAR(corner.y, 4.0, 1e-12);
}

TEST_F(SurfacePlacement, Set_ThroughAGroup_ReachesItsSurfacesAndPassesOverTheRest)
{
    const uint64_t a = addSquare();
    const uint64_t b = addSquare();
    const uint64_t inner = engine->CreateGroup();
    engine->AddToGroup(inner, { b });
    const uint64_t group = engine->CreateGroup();
    // The outer group holds surface a, the unknown UID and the inner group. The Set still
    // succeeds, moves a to (1, 2, 3) and leaves b, which is held only by the inner group, where it
    // was.
    engine->AddToGroup(group, { a, unknown, inner });

    data::Properties request;
    data::Properties response;
    request.add("UID", group);
    request.add("Vertex", data::Triplet(1.0, 2.0, 3.0));
    ASSERT_EQ(origin.executeSet(request, response), ResultCodes::Ok);
    EXPECT_EQ(engine->GetSurface(a)->getLocation(), Vec(1, 2, 3));
    EXPECT_EQ(engine->GetSurface(b)->getLocation(), Vec()) << "groups expand one level only";
}

TEST_F(SurfacePlacement, Get_OrientationNeedsOneSurfaceOriginTheLast)
{
    const uint64_t surface = addSquare({ 4, 5, 6 });
    struct Case
    {
        const char* name;
        Uids uids;
        ResultCodes orientation;
        ResultCodes origin;
        std::size_t rows;
    };
    // Orientation Get answers Ok when any UID finds a surface, while origin Get answers by the
    // last UID alone. Surface followed by unknown gives NotFound, yet the LocationTable still
    // holds the found row. A repeated UID gives one row each time, and the table is present but
    // empty when nothing is found.
    const std::vector<Case> cases{
        { "surface, unknown", { surface, unknown }, ResultCodes::Ok, ResultCodes::NotFound, 1 },
        { "unknown, surface", { unknown, surface }, ResultCodes::Ok, ResultCodes::Ok, 1 },
        { "unknown", { unknown }, ResultCodes::NotFound, ResultCodes::NotFound, 0 },
        { "empty", {}, ResultCodes::NotFound, ResultCodes::NotFound, 0 },
        { "twice", { surface, surface }, ResultCodes::Ok, ResultCodes::Ok, 2 },
    };
    for (const Case& c : cases)
    {
        data::Properties request;
        request.add("UIDs", c.uids);
        data::Properties turned;
        data::Properties placed;
        EXPECT_EQ(orientation.executeGet(request, turned), c.orientation) << c.name;
        EXPECT_EQ(origin.executeGet(request, placed), c.origin) << c.name;
        EXPECT_EQ(rows(turned, "OrientationTable", "Roll", "Pitch", "Yaw").size(), c.rows) << c.name;
        const auto located = rows(placed, "LocationTable", "LocX", "LocY", "LocZ");
        ASSERT_EQ(located.size(), c.rows) << c.name;
        for (const auto& [uid, location] : located)
        {
            EXPECT_EQ(uid, surface);
            EXPECT_EQ(location, Vec(4, 5, 6));
        }
    }
}

TEST_F(SurfacePlacement, GetChecks_InOrder)
{
    // These refusals come before any lookup: with no UID or UIDs key the answer is BadRequest,
    // UIDs must be a list and UID must be uint64. Neither command may write its table in these
    // cases.
    const std::vector<RequestCase> cases{
        { "neither key", [](data::Properties&) {}, ResultCodes::BadRequest },
        { "UIDs scalar", [](data::Properties& p) { p.add("UIDs", uint64_t(1)); }, ResultCodes::InvalidArgument },
        { "UID int64", [](data::Properties& p) { p.add("UID", int64_t(1)); }, ResultCodes::InvalidArgument },
    };
    for (const RequestCase& c : cases)
    {
        data::Properties request;
        data::Properties a;
        data::Properties b;
        c.fill(request);
        EXPECT_EQ(orientation.executeGet(request, a), c.expected) << c.name;
        EXPECT_EQ(origin.executeGet(request, b), c.expected) << c.name;
        EXPECT_FALSE(a.contains({ "OrientationTable" })) << c.name;
        EXPECT_FALSE(b.contains({ "LocationTable" })) << c.name;
    }
}

// Counts the messages the engine's surface container passes on.
struct ChangeCounter : IChangeListener
{
    // Counts every message, whatever its kind.
    void OnChangeMsg(ChangeMsg*) override { ++changes; }
    int changes = 0;
};

TEST_F(SurfacePlacement, Set_TellsTheSurfaceListeners)
{
    const uint64_t surface = addSquare();
    // The surface container is reached through TAVOImpl; the assertion ends the test if the engine
    // is of another type.
    auto* impl = dynamic_cast<TAVOImpl*>(engine.get());
    ASSERT_NE(impl, nullptr);
    ChangeCounter counter;
    impl->getSurfaces()->AddListener(&counter, ChangeAspect::DefaultChangeAspect());
    data::Properties request;
    data::Properties response;
    request.add("UID", surface);
    request.add("Vertex", data::Triplet(0.0, 0.0, 1.0));
    EXPECT_EQ(origin.executeSet(request, response), ResultCodes::Ok);
    // The reused request still holds UID and Vertex; the orientation Set reads its own key and
    // succeeds.
    request.add("Orientation", data::Triplet(0.0, 10.0, 0.0));
    EXPECT_EQ(orientation.executeSet(request, response), ResultCodes::Ok);
    // Removed before counter, a local, goes out of scope. The expected 2 means one message per
    // successful Set.
    impl->getSurfaces()->RemoveListener(&counter);
    EXPECT_EQ(counter.changes, 2);
}

} // namespace
} // namespace velmora::test
