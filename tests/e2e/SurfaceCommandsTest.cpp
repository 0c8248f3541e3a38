/*
 * End-to-end tests of the surface commands, sent through a CommandSession over the suite's client.
 * SetUp resets the simulation, so each test starts with no surfaces and can compare GetList with
 * exact UID lists. Surfaces are added one at a time through addSingle or several at once through a
 * "Surfaces" list, then read, turned, moved and removed. The tests check result codes, which UIDs
 * come back and what Get and GetList show afterwards. The cases cover refused polygons, partly
 * accepted lists, group-wide placement, very large outlines, self-crossing judged in many
 * placements, and non-finite placement values.
 */
#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"
#include "api/data/PropertyTuple.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora::test {
namespace {

using Uids = std::vector<std::uint64_t>;
using Vertices = std::vector<data::Triplet>;

// Subject and property numbers passed with each call: modelSubject with surface adds, lists, gets
// and removes surfaces, while surfaceSubject with orientation or originProperty reads and sets
// their placement.
constexpr std::uint32_t surfaceSubject = 8;
constexpr std::uint32_t orientation = 16, originProperty = 17, surface = 32;

// Keeps the order of the list, one Triplet of doubles per corner; the order is the outline's
// order, so it decides whether an outline crosses itself.
Vertices corners(std::initializer_list<std::array<double, 3>> list)
{
    Vertices out;
    for (const auto& p : list)
        out.emplace_back(p[0], p[1], p[2]);
    return out;
}

// Triplet of doubles; double components are what Get returns and what std::get<double> reads back
// in the tests.
data::Triplet t3(double x, double y, double z)
{
    return { x, y, z };
}

// A 4 by 3 rectangle in the z = 0 plane, the outline every test expects to be accepted.
const Vertices square = corners({ { 0, 0, 0 }, { 4, 0, 0 }, { 4, 3, 0 }, { 0, 3, 0 } });

class SurfaceCommands : public RunnerSuite<SurfaceCommands>
{
protected:
    // If the base setup failed fatally, nothing is reset; otherwise the reset must succeed, or
    // later exact UID comparisons would see surfaces left from another test.
    void SetUp() override
    {
        RunnerSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(session.call(simulation, reset, CommandId::Remove).result, 1u);
    }

    // Sends all three keys; location and turn default to zero. The reply is returned unchecked so
    // that refusal tests can inspect its code.
    Reply addSingle(const Vertices& vertices, const data::Triplet& location = t3(0, 0, 0),
                    const data::Triplet& turn = t3(0, 0, 0))
    {
        return session.call(modelSubject, surface, CommandId::Add, [&](Params& p) {
            p.add("Vertices", vertices);
            p.add("Vertex", location);
            p.add("Orientation", turn);
        });
    }
    // EXPECT rather than ASSERT, so a failed GetList still returns whatever UIDs the reply holds
    // and the caller's comparison reports it.
    Uids list()
    {
        const Reply reply = session.call(modelSubject, surface, CommandId::GetList);
        EXPECT_EQ(reply.result, 1u);
        return reply.value<Uids>("UIDs");
    }

    // Built on the suite's client, so every call goes over the fixture's connection.
    CommandSession session{ client };
};


// Every malformed outline is refused with its own code and without a UID, and none of them is
// stored.
TEST_F(SurfaceCommands, EachPolygonRefusalHasItsCode)
{
    // One refusal case: its vertex list and the code the server must answer with.
    struct Case
    {
        const char* name;
        Vertices vertices;
        ResultCodes expected;
    };
    const std::vector<Case> cases{
        { "colinear triangle", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } }), ResultCodes::ValueRejected },
        { "two vertices", corners({ { 0, 0, 0 }, { 1, 0, 0 } }), ResultCodes::ValueRejected },
        { "sampled vertices colinear", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } }),
          ResultCodes::ValueRejected },
        { "bow-tie", corners({ { 0, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }), ResultCodes::ValueRejected },
        { "not coplanar", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0.001 } }),
          ResultCodes::ValueRejected },
        { "first vertex repeated", corners({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }),
          ResultCodes::ValueRejected },
        // Triplets cross the wire with one type code for all components.
        { "integer vertices", { data::Triplet(std::int32_t(0), std::int32_t(0), std::int32_t(0)) },
          ResultCodes::InvalidArgument },
    };
    // A refused add must not hand out a UID, even though the code alone already signals failure.
    for (const Case& c : cases)
    {
        const Reply reply = addSingle(c.vertices);
        EXPECT_EQ(reply.result, code(c.expected)) << c.name;
        EXPECT_FALSE(reply.has("UID")) << c.name;
    }
    // A missing "Vertices" key is a malformed request (InvalidArgument), not a rejected value.
    EXPECT_EQ(session.call(modelSubject, surface, CommandId::Add, [](Params& p) { p.add("Vertex", t3(0, 0, 0)); }).result,
              code(ResultCodes::InvalidArgument));
    // Nothing was stored by any refused add.
    EXPECT_EQ(list(), Uids{});
}

// Full life cycle of surfaces: single and list adds, Get, group-wide turn and move, tables of
// several UIDs, and removal with good and bad UIDs.
TEST_F(SurfaceCommands, AddTurnMoveReadRemove)
{
    const Reply added = addSingle(square, t3(1, 2, 3), t3(0, 0, 30));
    ASSERT_EQ(added.result, 1u);
    const auto first = added.value<std::uint64_t>("UID");

    // The middle entry is a bow-tie, so the list add is partly refused.
    const std::vector<data::ComplexTupleVariant> descriptions{
        data::PropertyTuple{ t3(10, 0, 0), t3(0, 0, 0), square, 1.2 },
        data::PropertyTuple{ t3(0, 0, 0), t3(0, 0, 0), corners({ { 0, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }) },
        data::PropertyTuple{ t3(20, 0, 0), t3(0, 0, 0), square },
    };
    const Reply listAdd = session.call(modelSubject, surface, CommandId::Add,
                                       [&](Params& p) { p.add("Surfaces", descriptions); });
    // The list answers ValueRejected yet still returns the UIDs of the two valid entries, in
    // order. GetList then holds first, pair[0] and pair[1].
    EXPECT_EQ(listAdd.result, code(ResultCodes::ValueRejected));
    const auto pair = listAdd.value<Uids>("UIDs");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(list(), (Uids{ first, pair[0], pair[1] }));

    // Get returns the placement as sent: location y 2 and yaw 30.
    const Reply got = session.call(modelSubject, surface, CommandId::Get, [&](Params& p) { p.add("UID", first); });
    ASSERT_EQ(got.result, 1u);
    EXPECT_EQ(std::get<double>(got.value<data::Triplet>("Vertex").y), 2.0);
    EXPECT_NEAR(std::get<double>(got.value<data::Triplet>("Orientation").z), 30.0, 1e-12);
    EXPECT_EQ(got.value<Vertices>("Vertices").size(), square.size());

    // Turn and move the pair through a group.
    const std::uint64_t pairGroup = session.call(simulation, group, CommandId::Add).value<std::uint64_t>("UID");
    // The group's UID then stands for both members in the Set calls below.
    ASSERT_EQ(session.call(groupSubject, members, CommandId::Add, [&](Params& p) {
                  p.add("UID", pairGroup);
                  p.add("UIDs", pair);
              }).result,
              1u);
    // Setting orientation on the group's UID turns each member.
    EXPECT_EQ(session.call(surfaceSubject, orientation, CommandId::Set, [&](Params& p) {
                  p.add("UID", pairGroup);
                  p.add("Orientation", t3(0, 10, 90));
              }).result,
              1u);
    // An unknown UID next to a known one still yields 1u; the LocZ of -7 read later shows that
    // pair[1] was moved.
    EXPECT_EQ(session.call(surfaceSubject, originProperty, CommandId::Set, [&](Params& p) {
                  p.add("UIDs", Uids{ pair[1], 12345678 });
                  p.add("Vertex", t3(-5, -6, -7));
              }).result,
              1u);
    // Integer components are refused with InternalError, and pair[1] keeps -7, so this call moved
    // nothing.
    EXPECT_EQ(session.call(surfaceSubject, originProperty, CommandId::Set, [&](Params& p) {
                  p.add("UID", pairGroup);
                  p.add("Vertex", data::Triplet(std::int32_t(1), std::int32_t(2), std::int32_t(3)));
              }).result,
              code(ResultCodes::InternalError));

    // The group expands to its two members, so the table has three rows (two members plus first);
    // row 1 is a group member with pitch 10 and yaw 90.
    const Reply turned = session.call(surfaceSubject, orientation, CommandId::Get,
                                      [&](Params& p) { p.add("UIDs", Uids{ pairGroup, first }); });
    ASSERT_EQ(turned.result, 1u);
    const auto angles = turned.value<data::PropertyTable>("OrientationTable");
    ASSERT_EQ(angles.getRowCount(), 3u);
    double pitch = 0.0;
    double yaw = 0.0;
    EXPECT_TRUE(angles.getCell(1, "Pitch", pitch));
    EXPECT_TRUE(angles.getCell(1, "Yaw", yaw));
    EXPECT_NEAR(pitch, 10.0, 1e-12);
    EXPECT_NEAR(yaw, 90.0, 1e-12);

    // Known UID first, unknown last: the code is NotFound, yet the table still holds the one row
    // found, for pair[1].
    const Reply placed = session.call(surfaceSubject, originProperty, CommandId::Get,
                                      [&](Params& p) { p.add("UIDs", Uids{ pair[1], 12345678 }); });
    EXPECT_EQ(placed.result, code(ResultCodes::NotFound)) << "the last UID decides";
    const auto locations = placed.value<data::PropertyTable>("LocationTable");
    ASSERT_EQ(locations.getRowCount(), 1u);
    double z = 0.0;
    EXPECT_TRUE(locations.getCell(0, "LocZ", z));
    EXPECT_EQ(z, -7.0);

    // Reports InternalError, but pair[0] is removed anyway: after first is removed, GetList shows
    // only pair[1].
    EXPECT_EQ(session.call(modelSubject, surface, CommandId::Remove,
                           [&](Params& p) { p.add("UIDs", Uids{ pair[0], 12345678 }); })
                  .result,
              code(ResultCodes::InternalError));
    // A signed 64-bit UID is a BadRequest and removes nothing; the next call still finds first.
    EXPECT_EQ(session.call(modelSubject, surface, CommandId::Remove, [&](Params& p) { p.add("UID", std::int64_t(first)); })
                  .result,
              code(ResultCodes::BadRequest));
    // Removal with an unsigned UID works, and Get afterwards answers NotFound.
    EXPECT_EQ(session.call(modelSubject, surface, CommandId::Remove, [&](Params& p) { p.add("UID", first); }).result, 1u);
    EXPECT_EQ(list(), Uids{ pair[1] });
    EXPECT_EQ(session.call(modelSubject, surface, CommandId::Get, [&](Params& p) { p.add("UID", first); }).result,
              code(ResultCodes::NotFound));
}

// A large outline is answered at once: accepted up to the corner bound, refused above it, and the
// connection serves on.
TEST_F(SurfaceCommands, LargeOutlinesAreAnsweredAndTheConnectionServesOn)
{
    // n points on a circle of radius 40 in the z = 0 plane; angle a = 2πi/n, e.g. n = 8192, i =
    // 2048 gives a = π/2 and the point (0, 40, 0).
    const auto circle = [](std::size_t n) {
        Vertices out;
        for (std::size_t i = 0; i < n; ++i)
        {
            const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
            out.emplace_back(40.0 * std::cos(a), 40.0 * std::sin(a), 0.0);
        }
        return out;
    };
    // 8192 corners are within the bound; 64000 exceed it and are refused, and GetList shows that
    // only the first surface was stored.
    EXPECT_EQ(addSingle(circle(8192), t3(1, 2, 3), t3(10, 20, 30)).result, 1u);
    EXPECT_EQ(addSingle(circle(64000)).result, code(ResultCodes::ValueRejected));
    EXPECT_EQ(list().size(), 1u);
}

// Whether an outline crosses itself depends on the outline alone: each is sent at several sizes,
// tilts, turns and locations, one of them tens of kilometres out, and every self-crossing outline
// is refused and every simple one accepted in every placement.
TEST_F(SurfaceCommands, SelfCrossingIsJudgedAlikeInEveryPlacement)
{
    using Plan = std::vector<std::array<double, 2>>;
    // An outline in its own plane, scaled by size; crossing tells whether it must be refused.
    struct Outline
    {
        const char* name;
        Plan corners; // within the unit square
        bool crossing;
    };
    const std::vector<Outline> outlines{
        { "bow-tie", { { 0, 0 }, { 1, 1 }, { 1, 0 }, { 0, 1 } }, true },
        // Two lobes whose inner edges cross in the middle.
        { "figure of eight",
          { { 0, 0 }, { 0, 0.5 }, { 0.25, 0.5 }, { 0.75, 0 }, { 1, 0 }, { 1, 0.5 }, { 0.75, 0.5 }, { 0.25, 0 } },
          true },
        { "square", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, false },
        { "L", { { 0, 0 }, { 1, 0 }, { 1, 0.4 }, { 0.4, 0.4 }, { 0.4, 1 }, { 0, 1 } }, false },
        { "comb",
          { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0.8, 1 }, { 0.8, 0.3 }, { 0.6, 0.3 }, { 0.6, 1 }, { 0.4, 1 }, { 0.4, 0.3 },
            { 0.2, 0.3 }, { 0.2, 1 }, { 0, 1 } },
          false },
    };
    // The last location is tens of kilometres from the origin.
    const std::vector<std::array<double, 3>> locations{ { 0, 0, 0 }, { -12.5, 40, 3 }, { 25000, -18000, 750 } };

    // Wrong answers are gathered into one report instead of failing per add. 5 outlines × 4 sizes
    // × 8 pitches × 3 yaws × 3 locations give 1440 adds.
    std::vector<std::string> misjudged;
    Uids accepted;
    for (const Outline& outline : outlines)
        for (const double size : { 1.0, 20.0, 60.0, 200.0 })
            for (const double pitch : { 0.0, 2.0, 3.0, 5.0, 8.0, 10.0, 15.0, 30.0 })
                for (const double yaw : { 0.0, 30.0, 77.0 })
                    for (const auto& at : locations)
                    {
                        // The corners stay in z = 0 and are only scaled, so only location and turn
                        // tilt or move the outline; its shape is the same in every placement.
                        Vertices vertices;
                        for (const auto& corner : outline.corners)
                            vertices.emplace_back(size * corner[0], size * corner[1], 0.0);
                        const Reply reply = addSingle(vertices, t3(at[0], at[1], at[2]), t3(0, pitch, yaw));
                        const std::uint32_t expected = outline.crossing ? code(ResultCodes::ValueRejected) : 1u;
                        // A placement is misjudged when the code is wrong, or when a crossing
                        // outline got a UID or a simple one got none.
                        if (reply.result != expected || reply.has("UID") == outline.crossing)
                        {
                            std::ostringstream line;
                            line << outline.name << ", " << size << " m, pitch " << pitch << ", yaw " << yaw << " at ("
                                 << at[0] << ", " << at[1] << ", " << at[2] << "): " << reply.result;
                            misjudged.push_back(line.str());
                        }
                        // Every UID received is recorded, even from a misjudged add, so the final
                        // GetList comparison reflects what the server actually stored.
                        if (reply.has("UID"))
                            accepted.push_back(reply.value<std::uint64_t>("UID"));
                    }
    std::string report;
    for (const std::string& line : misjudged)
        report += "\n  " + line;
    EXPECT_TRUE(misjudged.empty()) << misjudged.size() << " placements misjudged:" << report;
    // Simple outlines, in order of their adds: 3 outlines × 288 placements = 864 UIDs when all are
    // judged right.
    EXPECT_EQ(list(), accepted) << "only the simple outlines are kept";
}

// A location or angle that is not finite is refused before any surface named moves or turns;
// finite values are taken as before.
TEST_F(SurfaceCommands, PlacementTakesOnlyFiniteValues)
{
    // Two surfaces with different placements, so a partial change to either would show.
    Uids surfaces;
    for (const auto& [at, turn] : { std::pair{ t3(1, 2, 3), t3(0, 5, 30) }, std::pair{ t3(-4, 0, 1), t3(10, 0, 0) } })
    {
        const Reply added = addSingle(square, at, turn);
        ASSERT_EQ(added.result, 1u);
        surfaces.push_back(added.value<std::uint64_t>("UID"));
    }
    // What Surface Get tells of both surfaces: location, angles in degrees, corners.
    const auto readBack = [&] {
        // Flattens both surfaces (location, orientation, four corners) into 2 × 6 × 3 = 36
        // doubles; std::get<double> throws if a component is not a double.
        std::vector<double> out;
        for (const std::uint64_t uid : surfaces)
        {
            const Reply got = session.call(modelSubject, surface, CommandId::Get, [&](Params& p) { p.add("UID", uid); });
            EXPECT_EQ(got.result, 1u);
            Vertices triplets{ got.value<data::Triplet>("Vertex"), got.value<data::Triplet>("Orientation") };
            for (const data::Triplet& corner : got.value<Vertices>("Vertices"))
                triplets.push_back(corner);
            for (const data::Triplet& t : triplets)
                for (const PrimitiveVariant* component : { &t.x, &t.y, &t.z })
                    out.push_back(std::get<double>(*component));
        }
        return out;
    };

    // One Set call: the property, the key that carries the value, the value itself and the
    // expected code.
    struct Case
    {
        std::uint32_t property;
        const char* key;
        std::array<double, 3> value;
        ResultCodes expected;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases;
    // For each property, nan, inf and -inf on each of the three axes give 9 refused cases, then
    // one finite case: 20 cases in all.
    for (const auto& [property, key, finite] : { std::tuple{ originProperty, "Vertex", std::array<double, 3>{ -5, -6, -7 } },
                                                 std::tuple{ orientation, "Orientation", std::array<double, 3>{ 0, 10, 90 } } })
    {
        for (const double bad : { nan, inf, -inf })
            for (std::size_t axis = 0; axis < 3; ++axis)
            {
                // The other axes stay finite at 0.5, so each refusal comes from exactly one bad
                // component.
                std::array<double, 3> value{ 0.5, 0.5, 0.5 };
                value[axis] = bad;
                cases.push_back({ property, key, value, ResultCodes::InvalidArgument });
            }
        cases.push_back({ property, key, finite, ResultCodes::Ok });
    }

    for (const Case& c : cases)
    {
        const std::string name = std::string(c.key) + " (" + std::to_string(c.value[0]) + ", " + std::to_string(c.value[1])
            + ", " + std::to_string(c.value[2]) + ")";
        // Snapshot taken before every case, so a refused case is compared with the state it
        // actually started from.
        const std::vector<double> before = readBack();
        const Reply reply = session.call(surfaceSubject, c.property, CommandId::Set, [&](Params& p) {
            p.add("UIDs", surfaces);
            p.add(c.key, t3(c.value[0], c.value[1], c.value[2]));
        });
        EXPECT_EQ(reply.result, code(c.expected)) << name;
        // No reply carries parameters, whether the value was accepted or refused.
        EXPECT_EQ(reply.params().size(), 0u) << name;
        // For a refused value, the whole snapshot must match: neither surface may be moved or
        // turned, not even the first one named.
        if (c.expected != ResultCodes::Ok)
        {
            EXPECT_EQ(readBack(), before) << name << " changed a surface";
            continue;
        }
        // An accepted value is read back from each surface under the same key it was sent with,
        // within 1e-12.
        for (const std::uint64_t uid : surfaces)
        {
            const data::Triplet stored = session.call(modelSubject, surface, CommandId::Get, [&](Params& p) {
                                                  p.add("UID", uid);
                                              }).value<data::Triplet>(c.key);
            EXPECT_NEAR(std::get<double>(stored.x), c.value[0], 1e-12) << name;
            EXPECT_NEAR(std::get<double>(stored.y), c.value[1], 1e-12) << name;
            EXPECT_NEAR(std::get<double>(stored.z), c.value[2], 1e-12) << name;
        }
    }
}

} // namespace
} // namespace velmora::test
