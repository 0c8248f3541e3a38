#include "RiggingFixture.h"

#include "cluster/mechanical/RestingHang.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// The closed forms of the rest, checked against the condition they solve: the centre of gravity,
// turned by Ry(pitch) · Rx(roll), straight below the anchor or in the vertical plane of the line.

namespace velmora::testing {
namespace {

using Vec = math::Vector3T<double>;
using mechanical::hangingPitch;
using mechanical::restingRoll;

using hangcheck::turned;

// A stack hung from the line through two anchors at a pitch.
struct LineCase
{
    const char* what;
    Vec cog;
    Vec first;
    Vec second;
    double pitch;
};

TEST(RestingHang, OneAnchorTurnsTheCentreStraightBelowIt)
{
    struct Case
    {
        const char* what;
        Vec cog;
        Vec anchor;
        double currentRoll;
    };
    const std::vector<Case> cases = {
        { "off to the side, level start", { 0.0, 0.1, -1.0 }, {}, 0.0 },
        { "far roll to start from", { 0.3, -0.2, -0.8 }, { 0.1, 0.0, 0.1 }, 0.9 },
        { "a long stack", { -0.4, 0.03, -6.0 }, { 0.3, 0.0, 0.1 }, -0.2 },
        // Level with the anchor across the stack, but turned over: the centre above the anchor.
        { "turned over from its rest", { 0.0, 0.1, -1.0 }, {}, std::atan2(-0.1, 1.0) + M_PI },
        { "turned over from its rest, a long stack", { -0.4, 0.03, -6.0 }, { 0.3, 0.0, 0.1 },
          std::atan2(-0.03, 6.1) - M_PI },
    };
    for (const auto& c : cases)
    {
        const auto roll = restingRoll(c.cog, { c.anchor }, 0.3, c.currentRoll);
        ASSERT_TRUE(roll) << c.what;
        const double pitch = hangingPitch(c.cog, { c.anchor }, *roll);
        const Vec below = turned(c.cog - c.anchor, *roll, pitch);
        EXPECT_NEAR(below.x, 0.0, 1e-12) << c.what;
        EXPECT_NEAR(below.y, 0.0, 1e-12) << c.what;
        EXPECT_LT(below.z, 0.0) << c.what;
        // Asked again at rest, nothing moves, not even by rounding.
        EXPECT_EQ(restingRoll(c.cog, { c.anchor }, 0.3, *roll), *roll) << c.what;
    }
    // Without roll the pitch is the plain hanging pitch, bit for bit.
    EXPECT_EQ(hangingPitch({ 0.2, 0.0, -1.5 }, { { 0.0, 0.0, 0.1 } }, 0.0), std::atan(-0.2 / (-1.5 - 0.1)));
    EXPECT_EQ(hangingPitch({ 0.0, 0.0, -1.5 }, { {} }, 0.3), 0.0) << "dx exactly 0";
}

TEST(RestingHang, ALineAtAPitchHangsTheCentreInItsVerticalPlaneUpright)
{
    // The pullback point lies far below the grid point: the line is steep, and the stack rests
    // upright beside it (the other roll in the line's plane turns it over).
    const std::vector<LineCase> cases = {
        { "front and rear point at one height", { 0.05, 0.04, -1.0 }, { 0.3, 0, 0.1 }, { -0.3, 0, 0.1 }, 0.15 },
        { "a grid point and a pullback point below it", { 0.02, 0.03, -2.0 }, { 0, 0, 0.1 }, { -0.3, 0, -3.5 }, 0.05 },
        { "the same, pitched back further", { 0.02, -0.05, -2.0 }, { 0, 0, 0.1 }, { -0.3, 0, -3.5 }, 0.3 },
    };
    const auto height = [](const Vec& g, const Vec& a, const Vec& b) {
        const double t = ((g.x - a.x) * (b.x - a.x) + (g.y - a.y) * (b.y - a.y))
            / ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        return g.z - (a.z + t * (b.z - a.z));
    };
    for (const auto& c : cases)
    {
        const auto roll = restingRoll(c.cog, { c.first, c.second }, c.pitch, 0.0);
        ASSERT_TRUE(roll) << c.what;
        const Vec a = turned(c.first, *roll, c.pitch);
        const Vec b = turned(c.second, *roll, c.pitch);
        const Vec g = turned(c.cog, *roll, c.pitch);
        EXPECT_LT(hangcheck::offVerticalPlane(g, a, b), 1e-12) << c.what;
        EXPECT_LT(std::fabs(*roll), M_PI / 2) << c.what << ": upright";
    }
    // Level lines: the centre hangs below the line.
    {
        const Vec cog{ 0.05, 0.04, -1.0 };
        const auto roll = restingRoll(cog, { { 0.3, 0, 0.1 }, { -0.3, 0, 0.1 } }, 0.15, 0.0);
        ASSERT_TRUE(roll);
        EXPECT_LT(height(turned(cog, *roll, 0.15), turned({ 0.3, 0, 0.1 }, *roll, 0.15), turned({ -0.3, 0, 0.1 }, *roll, 0.15)),
                  0.0);
    }
    // At one height the line's rest is the point's rest, whatever the pitch.
    const Vec cog{ 0.05, 0.04, -1.0 };
    const auto fromLine = restingRoll(cog, { { 0.3, 0, 0.1 }, { -0.3, 0, 0.1 } }, 0.2, 0.0);
    const auto fromPoint = restingRoll(cog, { { 0.3, 0, 0.1 } }, 0.0, 0.0);
    ASSERT_TRUE(fromLine && fromPoint);
    EXPECT_NEAR(*fromLine, *fromPoint, 1e-15);
}

TEST(RestingHang, NoRestGivesNoRoll)
{
    // The centre on the line itself, a line too steep for the pitch, values that are not finite.
    EXPECT_FALSE(restingRoll({ 0.5, 0, 0.1 }, { { 0, 0, 0.1 }, { 1, 0, 0.1 } }, 0.1, 0.0));
    EXPECT_FALSE(restingRoll({ 0.0, 0.2, -0.01 }, { { 0, 0, 0 }, { 0.01, 0, -5 } }, 1.5, 0.0));
    // A steep line pitched forward, the centre ahead of it: at every upright roll that puts the
    // centre in the line's vertical plane it hangs above the line, and would swing over.
    EXPECT_FALSE(restingRoll({ 0.02, -0.05, -2.0 }, { { 0, 0, 0.1 }, { -0.3, 0, -3.5 } }, -0.14, 0.0));
    // Points one above the other, pitched forward: the one rest below the line turns the stack over.
    EXPECT_FALSE(restingRoll({ 0.1, 0.04, -0.8 }, { { -0.3, 0, 0.1 }, { -0.3, 0, -2.0 } }, -0.1, 0.0));
    // A level line with the centre above it: the only rest turns the stack over.
    EXPECT_FALSE(restingRoll({ 0.05, 0.04, 0.6 }, { { 0.3, 0, 0.1 }, { -0.3, 0, 0.1 } }, 0.15, 0.0));
    EXPECT_FALSE(restingRoll({ NAN, 0, -1 }, { {} }, 0.0, 0.0));
    EXPECT_FALSE(restingRoll({ 0, 0, -1 }, {}, 0.0, 0.0));
}

// Against a scan of the roll over the upright half turn: of the rolls that put the centre in the
// line's vertical plane below the line, the rest is the one nearest 0, and it is the same from any
// current roll.
TEST(RestingHang, ALineRestsAtTheUprightRollNearestZeroThatHangsTheCentreBelowIt)
{
    const std::vector<LineCase> cases = {
        { "a rear point and a pullback point straight below it", { 0.1, 0.04, -0.8 }, { -0.3, 0, 0.1 },
          { -0.3, 0, -2.0 }, 0.1 },
        { "the same, a long stack", { 0.1, 0.04, -2.8 }, { -0.3, 0, 0.1 }, { -0.3, 0, -6.0 }, 0.5 },
        { "a front point and a pullback point behind and below", { 0.05, 0.04, -1.5 }, { 0.3, 0, 0.1 },
          { -0.3, 0, -3.0 }, 0.2 },
        { "a line across at a slant", { 0.1, 0.3, -1.0 }, { 0.3, -0.4, 0.1 }, { -0.3, 0.4, 0.1 }, 0.2 },
        { "far beside a line that runs level", { 0.0, 0.9, -0.3 }, { 0.3, 0, 0.1 }, { -0.3, 0, 0.1 }, 0.4 },
    };
    for (const auto& c : cases)
    {
        const auto nearest = nearestUprightRest(c.cog, c.first, c.second, c.pitch);
        ASSERT_TRUE(nearest) << c.what << ": the scan finds no upright rest";
        for (const double currentRoll : { 0.0, *nearest + M_PI, -2.0, 3.0 })
        {
            const auto roll = restingRoll(c.cog, { c.first, c.second }, c.pitch, currentRoll);
            ASSERT_TRUE(roll) << c.what << " from " << currentRoll;
            EXPECT_NEAR(*roll, *nearest, 1e-12) << c.what << " from " << currentRoll;
        }
    }
}

TEST(RestingHang, ARowHangsTheCentreAboveItOnlyTurnedOver)
{
    const Vec plus{ 0.0, 0.25, 0.1 };
    const Vec minus{ 0.0, -0.25, 0.1 };
    const Vec cog{ 0.07, 0.03, -1.2 };
    for (const auto& row : { std::vector<Vec>{ plus, minus }, std::vector<Vec>{ { 0.0, 0.0, 0.1 } } })
    {
        EXPECT_FALSE(mechanical::hangsAboveRow(cog, row, 0.0)) << row.size();
        EXPECT_FALSE(mechanical::hangsAboveRow(cog, row, 1.5)) << row.size();
        EXPECT_TRUE(mechanical::hangsAboveRow(cog, row, M_PI)) << row.size();
        EXPECT_TRUE(mechanical::hangsAboveRow(cog, row, -1.7)) << row.size();
        // Pitched at the row's hanging pitch, the centre lies above the row.
        const double pitch = hangingPitch(cog, row, M_PI);
        const Vec g = turned(cog, M_PI, pitch);
        const Vec p = turned(row.front(), M_PI, pitch);
        EXPECT_GT(g.z, p.z) << row.size();
    }
}

TEST(RestingHang, ALateralPairSwingsAboutItsOwnLineKeepingTheRoll)
{
    // Twins across the stack, the stack already rolled: the pitch brings the centre into the
    // vertical plane through the twins, not under either of them.
    const Vec plus{ 0.0, 0.25, 0.1 };
    const Vec minus{ 0.0, -0.25, 0.1 };
    const Vec cog{ 0.07, 0.03, -1.2 };
    const double roll = -0.06;
    const double pitch = hangingPitch(cog, { plus, minus }, roll);
    EXPECT_LT(hangcheck::offVerticalPlane(turned(cog, roll, pitch), turned(plus, roll, pitch), turned(minus, roll, pitch)), 1e-12);
    // Without roll it is the one point's pitch, bit for bit.
    EXPECT_EQ(hangingPitch(cog, { plus, minus }, 0.0), std::atan(-0.07 / (-1.2 - 0.1)));
}

TEST(RestingHang, RowsAreSideViewPositions)
{
    const std::vector<Vec> points = { { 0, 0.25, 0.1 }, { 0, -0.25, 0.1 }, { -0.3, 0, -1 }, { 5e-10, 0, 0.1 },
                                      { 0, 0, 0.1 + 2e-9 } };
    const auto rows = mechanical::pickPointRows(points);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::size_t>{ 0, 1, 3 }));
    EXPECT_EQ(rows[1], (std::vector<std::size_t>{ 2 }));
    EXPECT_EQ(rows[2], (std::vector<std::size_t>{ 4 }));
}

} // namespace
} // namespace velmora::testing
