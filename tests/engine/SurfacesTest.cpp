/*
 * Tests how Surfaces decides whether a segment is blocked by its polygons, how Polygon and
 * RayIntersectsTriangle report a hit, how a polygon picks its extreme corners in each plane, and
 * which change messages a Surfaces container sends. The occlusion cases use a square of side 10 at
 * height 1, sometimes moved by its location and orientation. A RecordingListener is attached to a
 * container to check the tag and source of each message, and one test runs occlusion queries on a
 * second thread while surfaces are added, moved and removed.
 */
#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"
#include "engine/Polygon.h"
#include "engine/RayIntersectsTriangle.h"
#include "engine/Surfaces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace velmora::model {
namespace {

using Vec = math::Vector3T<double>;

// Records the tag and source of every message it receives.
struct RecordingListener : IChangeListener
{
    void OnChangeMsg(ChangeMsg* msg) override
    {
        // Keeps the aspect mask and the source in step, so tags[i] and sources[i] describe the
        // same message.
        tags.push_back(msg->aspect.getMask());
        sources.push_back(msg->source);
    }
    std::size_t count(uint64_t tag) const { return static_cast<std::size_t>(std::count(tags.begin(), tags.end(), tag)); }

    std::vector<uint64_t> tags;
    std::vector<IChangeSubject*> sources;
};

std::shared_ptr<Polygon> makePolygon(std::vector<Vec> vertices, Vec location = {}, Orientation orientation = {})
{
    return std::make_shared<Polygon>(location, orientation, 0.0, std::move(vertices));
}

// The square of side 10 at height 1.
std::shared_ptr<Polygon> square()
{
    return makePolygon({ { 0, 0, 1 }, { 10, 0, 1 }, { 10, 10, 1 }, { 0, 10, 1 } });
}

void expectVec(const Vec& actual, const Vec& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(Surfaces_IsOccluded, DocumentedSquareBlocksOnlySegmentsThatReachIt)
{
    Surfaces container;
    ASSERT_TRUE(container.addSurface(square()));
    struct Case
    {
        Vec from, to;
        bool blocked;
    };
    const Case cases[] = {
        { { 5, 5, 2 }, { 5, 5, 0 }, true },     // crosses the square
        { { 5, 5, 2 }, { 5, 5, 1.5 }, false },  // stops above it
        { { 5, 5, 2 }, { 5, 5, 1 }, true },     // ends on it: the hit at the end counts
        { { 5, 5, 1 }, { 5, 5, 0 }, false },    // starts on it: closer than 1e-6 does not count
        { { 15, 5, 2 }, { 15, 5, 0 }, false },  // passes beside it
        { { 5, 5, 2 }, { 5, 5, 2 }, false },    // no segment
        { { 5, 5, 1 + 3e-8 }, { 5, 5, 1 - 3e-8 }, false }, // shorter than about 7.45e-8
        { { 8, 2, 0 }, { 8, 2, 2 }, true },     // from below, through the first triangle
        { { 2, 8, 0 }, { 2, 8, 2 }, true },     // through the second triangle (c2, c3, c0) only
    };
    // Each failure prints both endpoints, so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(container.isOccluded(c.from, c.to), c.blocked)
            << "from (" << c.from.x << ", " << c.from.y << ", " << c.from.z << ") to (" << c.to.x << ", " << c.to.y
            << ", " << c.to.z << ")";
}

TEST(Surfaces_IsOccluded, UsesTheSurfacePlacement)
{
    Surfaces container;
    // The square lifted by 4 and turned a quarter turn about z: it now covers x in [-10, 0].
    ASSERT_TRUE(container.addSurface(
        makePolygon({ { 0, 0, 1 }, { 10, 0, 1 }, { 10, 10, 1 }, { 0, 10, 1 } }, { 0, 0, 4 }, { 0, 0, M_PI / 2 })));
    // A quarter turn maps each corner (x, y) to (-y, x), and the lift puts the square at z = 5, so
    // a drop from 6 to 4 at x = -5 crosses it.
    EXPECT_TRUE(container.isOccluded({ -5, 5, 6 }, { -5, 5, 4 }));
    // x = 5 is where the unturned square would be.
    EXPECT_FALSE(container.isOccluded({ 5, 5, 6 }, { 5, 5, 4 }));
    // This segment would hit the unplaced square at z = 1, but the lifted one is above it.
    EXPECT_FALSE(container.isOccluded({ -5, 5, 2 }, { -5, 5, 0 }));
}

TEST(Surfaces_IsOccluded, PolygonWithFiveCornersNeverBlocks)
{
    Surfaces container;
    const auto pentagon = makePolygon({ { 0, 0, 1 }, { 10, 0, 1 }, { 10, 10, 1 }, { 5, 15, 1 }, { 0, 10, 1 } });
    ASSERT_TRUE(container.addSurface(pentagon));
    // The same segment is blocked by the four-corner square, so only the corner count differs.
    EXPECT_FALSE(container.isOccluded({ 5, 5, 2 }, { 5, 5, 0 }));
    EXPECT_FALSE(pentagon->hitTest(math::Ray({ 5, 5, 2 }, { 0, 0, -1 }), 10.0, nullptr));
}

TEST(Polygon_HitTest, ReportsTheLocalPointAndRespectsTheMaximumDistance)
{
    const auto polygon = square();
    auto point = std::make_shared<Vec>();
    // The hit is at distance 2 from z = 3 down to z = 1, which is within the maximum of 2.
    EXPECT_TRUE(polygon->hitTest(math::Ray({ 5, 5, 3 }, { 0, 0, -1 }), 2.0, point));
    expectVec(*point, { 5, 5, 1 });
    // The same hit lies 2 away, beyond the maximum of 1.5.
    EXPECT_FALSE(polygon->hitTest(math::Ray({ 5, 5, 3 }, { 0, 0, -1 }), 1.5, nullptr));
    EXPECT_FALSE(polygon->hitTest(math::Ray({ 5, 5, 3 }, { 1, 0, 0 }), 100.0, nullptr)); // parallel
}

TEST(RayIntersectsTriangle, EdgesCountAndOutputsFollowTheOutcome)
{
    const Vec a{ 0, 0, 0 }, b{ 1, 0, 0 }, c{ 0, 1, 0 };
    Vec point{ 9, 9, 9 };
    double distance = 9.0;

    // The ray falls 1 from z = 1 onto the plane z = 0 at a point on edge bc.
    EXPECT_TRUE(math::RayIntersectsTriangle({ 0.5, 0.5, 1 }, { 0, 0, -1 }, a, b, c, &point, &distance)); // u + v = 1
    expectVec(point, { 0.5, 0.5, 0 });
    EXPECT_DOUBLE_EQ(distance, 1.0);
    EXPECT_TRUE(math::RayIntersectsTriangle({ 0, 0, 1 }, { 0, 0, -1 }, a, b, c, nullptr, nullptr)); // a corner

    point = { 9, 9, 9 };
    distance = 9.0;
    // The miss leaves both outputs untouched; the next check shows they still hold 9.
    EXPECT_FALSE(math::RayIntersectsTriangle({ 0.2, 0.2, 1 }, { 1, 0, 0 }, a, b, c, &point, &distance)); // parallel
    expectVec(point, { 9, 9, 9 });
    EXPECT_DOUBLE_EQ(distance, 9.0);

    // The origin is only 1e-7 above the plane; this rejection still writes both outputs, which
    // read back as zero.
    EXPECT_FALSE(math::RayIntersectsTriangle({ 0.2, 0.2, 1e-7 }, { 0, 0, -1 }, a, b, c, &point, &distance)); // too close
    expectVec(point, { 0, 0, 0 });
    EXPECT_DOUBLE_EQ(distance, 0.0);

    const double nan = std::nan("");
    // A NaN in the origin gives no hit.
    EXPECT_FALSE(math::RayIntersectsTriangle({ nan, 0.2, 1 }, { 0, 0, -1 }, a, b, c, nullptr, nullptr));
}

TEST(Polygon_ExtremePoints, FollowTheQuadrantAndAngleOrder)
{
    const auto polygon = makePolygon({ { 1, 1, 0 }, { 2, 0.5, 0 }, { -1, 3, 0 } });
    // (2, 0.5) has the largest x yet (1, 1) is the maximum, so the order is not by one axis alone.
    expectVec(polygon->getMaxPointOnXY(), { 1, 1, 0 });
    expectVec(polygon->getMinPointOnXY(), { -1, 3, 0 });
}

TEST(Polygon_ExtremePoints, OtherPlanesProjectOntoTheirOwnAxes)
{
    // In XZ: (s, t) = (x, z); in YZ: (s, t) = (y, z).
    const auto polygon = makePolygon({ { 1, 7, 1 }, { 2, -3, 0.5 }, { -1, 4, 3 } });
    // In XZ the corners project to (1, 1), (2, 0.5) and (-1, 3), the same pairs as the XY case,
    // hence the same results.
    expectVec(polygon->getMaxPointOnXZ(), { 1, 7, 1 });
    expectVec(polygon->getMinPointOnXZ(), { -1, 4, 3 });
    expectVec(polygon->getMaxPointOnYZ(), { -1, 4, 3 });
    expectVec(polygon->getMinPointOnYZ(), { 2, -3, 0.5 });
}

TEST(Polygon_ExtremePoints, TiesKeepTheEarliestCornerAndNoCornersGiveTheOrigin)
{
    // Two equal corners tie; the earlier one is returned.
    const auto twins = makePolygon({ { 1, 1, 0 }, { 1, 1, 0 } }, { 0, 0, 0 });
    expectVec(twins->getMaxPointOnXY(), { 1, 1, 0 });
    // With no corners the result is the origin, not the polygon's location (3, 4, 5).
    const auto empty = makePolygon({}, { 3, 4, 5 });
    expectVec(empty->getMaxPointOnXY(), { 0, 0, 0 });
    expectVec(empty->getMinPointOnYZ(), { 0, 0, 0 });
    EXPECT_TRUE(empty->getVertices(true).empty());
}

TEST(Polygon_Vertices, WorldCornersFollowThePlacement)
{
    const auto polygon = makePolygon({ { 1, 0, 0 } }, { 0, 0, 2 }, { 0, 0, M_PI / 2 });
    // Without world placement the corner stays local; with it, the quarter turn maps (1, 0, 0) to
    // (0, 1, 0) and the lift adds 2 to z.
    expectVec(polygon->getVertices(false)[0], { 1, 0, 0 });
    expectVec(polygon->getVertices(true)[0], { 0, 1, 2 });
    EXPECT_EQ(polygon->getSurfaceType(), 1);
}

TEST(Surfaces_Messages, AddSendsOneSurfAndANullOrRepeatedAddSendsNothing)
{
    Surfaces container;
    RecordingListener listener;
    container.AddListener(&listener, ChangeAspect::DefaultChangeAspect());
    const auto polygon = square();
    // Only the single successful add sends a message; null and a second add of the same polygon
    // are refused silently.
    EXPECT_FALSE(container.addSurface(nullptr));
    EXPECT_TRUE(container.addSurface(polygon));
    EXPECT_FALSE(container.addSurface(polygon));
    EXPECT_EQ(listener.tags, (std::vector<uint64_t>{ ASPECT_SURFACE_ADDED }));
    EXPECT_EQ(listener.sources[0], static_cast<IChangeSubject*>(&container));
    container.RemoveListener(&listener);
}

TEST(Surfaces_Messages, MovingASurfaceIsForwardedWithTheSurfaceAsSource)
{
    Surfaces container;
    RecordingListener listener;
    const auto polygon = square();
    container.addSurface(polygon);
    // Listening starts after the add, so only the move is recorded, with the polygon and not the
    // container as source.
    container.AddListener(&listener, ChangeAspect::DefaultChangeAspect());
    polygon->setLocation({ 1, 2, 3 });
    EXPECT_EQ(listener.tags, (std::vector<uint64_t>{ ASPECT_SURFACE_MOVED }));
    EXPECT_EQ(listener.sources[0], static_cast<IChangeSubject*>(polygon.get()));
    container.RemoveListener(&listener);
}

TEST(Surfaces_Messages, ClearAllSendsOneSurgPerSurfaceAndStopsListening)
{
    Surfaces container;
    const auto first = square();
    const auto second = square();
    container.addSurface(first);
    container.addSurface(second);
    RecordingListener listener;
    container.AddListener(&listener, ChangeAspect::DefaultChangeAspect());
    // Sends one removal per surface, empties the children and detaches the container from each
    // former surface.
    container.clearAll();
    EXPECT_EQ(listener.count(ASPECT_SURFACE_REMOVED), 2u);
    EXPECT_TRUE(container.getChildrenIds<Node>().empty());
    EXPECT_FALSE(first->HasListener(&container));
    EXPECT_FALSE(second->HasListener(&container));

    listener.tags.clear();
    // Neither the move nor the removal of a former child reaches the listener.
    first->setLocation({ 1, 0, 0 });
    container.removeSurface(first); // no longer a child: nothing is sent
    EXPECT_TRUE(listener.tags.empty());
    container.RemoveListener(&listener);
}

TEST(Surfaces_IsOccluded, RunsWhileAnotherThreadAddsMovesAndRemovesSurfaces)
{
    Surfaces container;
    const auto fixed = square();
    container.addSurface(fixed);
    std::atomic<bool> stop{ false };
    std::atomic<int> unblocked{ 0 };
    // The fixed square always lies across this segment, so any unblocked answer is counted as a
    // failure.
    std::thread reader([&] {
        while (!stop.load())
            if (!container.isOccluded({ 5, 5, 2 }, { 5, 5, 0 }))
                ++unblocked;
    });
    for (int round = 0; round < 300; ++round)
    {
        const auto moving = square();
        container.addSurface(moving);
        // At z = 1.5 the moved square also crosses the segment from z = 2 to 0.
        moving->setLocation({ 0, 0, 0.5 });
        container.removeSurface(moving);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(unblocked.load(), 0) << "the fixed square blocks the segment throughout";
}

} // namespace
} // namespace velmora::model
