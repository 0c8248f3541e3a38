/*
 * Checks the intersection of segments and how a plane stores its normal. intersect takes the other
 * segment, an output point, a flag that limits the hit to this segment, and a tolerance. When it
 * returns false the output must keep its old value, which the untouched sentinel detects. In these
 * cases the other segment is treated as its infinite line.
 */
#include "core/math/Plane.h"
#include "core/math/Segment.h"

#include <gtest/gtest.h>

using namespace velmora::math;
using V = Vector3T<double>;

namespace {

// Unit segment from the origin along +x, the first operand of every intersection.
const Segment xAxis(V(0, 0, 0), V(1, 0, 0));
constexpr double tolerance = 1e-13;
const V untouched(7, 7, 7);

} // namespace

TEST(Segment, IntersectCrossingSegmentsWritesThePoint)
{
    V point = untouched;
    EXPECT_TRUE(xAxis.intersect(Segment(V(0.5, -1, 0), V(0.5, 1, 0)), point, true, tolerance));
    EXPECT_EQ(V(0.5, 0, 0), point);
}

TEST(Segment, IntersectRefusesSkewParallelAndDegenerateLines)
{
    struct Case { const char* what; Segment other; };
    const Case cases[] = {
        { "lifted to z = 1 (not coplanar)", Segment(V(0.5, -1, 1), V(0.5, 1, 1)) },
        { "parallel", Segment(V(0, 1, 0), V(1, 1, 0)) },
        { "collinear", Segment(V(2, 0, 0), V(3, 0, 0)) },
        { "other without length", Segment(V(0.5, 0, 0), V(0.5, 0, 0)) },
    };
    // Skew, parallel and collinear lines have no single crossing point, and a zero-length segment
    // gives no direction, so each case is refused.
    for (const auto& c : cases) {
        V point = untouched;
        EXPECT_FALSE(xAxis.intersect(c.other, point, false, tolerance)) << c.what;
        EXPECT_EQ(untouched, point) << c.what;
    }
}

TEST(Segment, WithinSegmentBoundsOnlyThisSegment)
{
    const Segment beyondEnd(V(2, -1, 0), V(2, 1, 0));
    V point = untouched;
    EXPECT_FALSE(xAxis.intersect(beyondEnd, point, true, tolerance));
    EXPECT_EQ(untouched, point);
    // Without the bound, the crossing at x = 2 lies on the line through xAxis and is accepted.
    EXPECT_TRUE(xAxis.intersect(beyondEnd, point, false, tolerance));
    EXPECT_EQ(V(2, 0, 0), point);

    // The other segment's extent is not tested: it stops short of the x axis.
    EXPECT_TRUE(xAxis.intersect(Segment(V(0.25, 1, 0), V(0.25, 2, 0)), point, true, tolerance));
    EXPECT_EQ(V(0.25, 0, 0), point);

    // The ends themselves count as inside.
    EXPECT_TRUE(xAxis.intersect(Segment(V(1, -1, 0), V(1, 1, 0)), point, true, tolerance));
    EXPECT_EQ(V(1, 0, 0), point);
}

TEST(Segment, SetPointsReversesInPlaceAndKeepsTheId)
{
    Segment s(V(0, 0, 0), V(1, 0, 0));
    // A new segment carries id -1, and setPoints replaces only the ends.
    EXPECT_EQ(-1, s.id);
    s.id = 42;
    s.setPoints(s.getEnd(), s.getStart());
    EXPECT_EQ(42, s.id);
    EXPECT_EQ(V(1, 0, 0), s.getStart());
    EXPECT_EQ(V(0, 0, 0), s.getEnd());
}

TEST(Plane, StoresAUnitNormal)
{
    EXPECT_EQ(V(0, 0, 1), Plane(V(1, 2, 3), V(0, 0, 2)).getNormal());
    EXPECT_EQ(V(1, 2, 3), Plane(V(1, 2, 3), V(0, 0, 2)).getPoint());
    // A normal of length 1e-9 falls under the short-vector limit of normalization and is stored as
    // zero.
    EXPECT_EQ(V(0, 0, 0), Plane(V(), V(0, 0, 1e-9)).getNormal());
}
