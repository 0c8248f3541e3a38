#include "RestScan.h"

#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace velmora::testing {
namespace {

using mechanical::ClusterConfigFlown;
using mechanical::ForcePoint;
using Vec = math::Vector3T<double>;

// The load distribution and the line test are pure functions of their arguments; a bare cluster
// gives them a configuration to live in.
class FlownLoadDistribution : public ::testing::Test
{
protected:
    std::shared_ptr<model::LoudspeakerCluster> cluster = model::LoudspeakerCluster::create();
    ClusterConfigFlown flown{ cluster.get() };
};

TEST_F(FlownLoadDistribution, SharesFollowTheLeverRule)
{
    struct Case
    {
        const char* what;
        std::vector<Vec> points;
        Vec cog;
        std::vector<double> shares;
    };
    const std::vector<Case> cases = {
        { "one point carries all", { { 1, 0, 0 } }, {}, { 1.0 } },
        { "one row, lateral -0.5 and +0.5", { { 0, -0.5, 0 }, { 0, 0.5, 0 } }, {}, { 0.5, 0.5 } },
        { "rows at -1 and +3", { { -1, 0, 0 }, { 3, 0, 0 } }, {}, { 0.75, 0.25 } },
        { "a support at the centre of gravity", { { 0, 0, 0 }, { 2, 0, 0 } }, {}, { 1.0, 0.0 } },
        // Two points at one place share what one of them would carry.
        { "one row, the same lateral offset", { { 1, 0.3, 0 }, { 1, 0.3, 0 } }, { 1, 0, 0 }, { 0.5, 0.5 } },
        // Beyond the span the shares still add up to 1 and balance: the far row pulls down.
        { "centre of gravity outside: rows +1 and +3", { { 1, 0, 0 }, { 3, 0, 0 } }, {}, { 1.5, -0.5 } },
        { "two rows of two symmetric points",
          { { -1, -0.5, 0 }, { -1, 0.5, 0 }, { 1, -0.5, 0 }, { 1, 0.5, 0 } },
          {},
          { 0.25, 0.25, 0.25, 0.25 } },
        { "twins then a third point at another x",
          { { -1, -0.2, 0 }, { -1, 0.6, 0 }, { 1, 0, 0 } },
          { 0, 0, 0 },
          { 0.5 * 0.75, 0.5 * 0.25, 0.5 } },
        { "empty list", {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto shares = flown.solvePickpointsLoadDistribution(c.points, c.cog);
        ASSERT_EQ(shares.size(), c.shares.size()) << c.what;
        for (std::size_t k = 0; k < shares.size(); ++k)
            EXPECT_NEAR(shares[k], c.shares[k], 1e-15) << c.what << ", point " << k;
    }
}

// Wherever the centre of gravity lies, inside the supports or beyond them, the shares are the
// statics of the supports: a row or a point beyond the centre of gravity pulls down (a negative
// share) so that the others, carrying more than the whole, leave no moment.
TEST_F(FlownLoadDistribution, SharesAreTheStaticsOfTheSupportsWithinAndBeyondTheirSpan)
{
    struct Case
    {
        const char* what;
        std::vector<Vec> points;
        Vec cog;
        bool negative; // one share below 0: the centre of gravity lies outside the supports
    };
    const std::vector<Case> cases = {
        { "rows at -1 and +3", { { -1, 0, 0 }, { 3, 0, 0 } }, {}, false },
        { "rows at +1 and +3", { { 1, 0, 0 }, { 3, 0, 0 } }, {}, true },
        { "rows at -3 and -1", { { -3, 0, 0 }, { -1, 0, 0 } }, {}, true },
        { "a steep line, both points ahead", { { 1, 0, 0.5 }, { 2, 0, -0.5 } }, {}, true },
        { "one row, both points to one side", { { 0, 0.2, 0 }, { 0, 0.6, 0 } }, {}, true },
        // Two points askew to the rows with the centre of gravity beside their line: no two loads
        // hold it, and the shares balance along the line, not square to the rows.
        { "two points askew, centre beside their line", { { -1, -0.5, 0 }, { 2, 0.7, 0 } }, { 0.5, 0.6, -1 }, false },
        { "two points askew, both ahead", { { 1, 0, 0 }, { 3, 0.8, 0 } }, { 0, 0.5, -1 }, true },
        { "a pair and a point, centre inside their triangle",
          { { -1, -0.5, 0 }, { -1, 0.5, 0 }, { 1, 0.1, 0 } },
          { 0, 0.05, -1 },
          false },
        { "a pair and a point ahead, centre beside their triangle",
          { { -1, -0.5, 0 }, { -1, 0.5, 0 }, { 1, 0, 0 } },
          { 0, 0.4, -1 },
          true },
        { "a pair and a point off to the side, centre beside their triangle",
          { { -1, -0.5, 0 }, { -1, 0.5, 0 }, { 1, 0.8, 0 } },
          {},
          true },
        { "a pair and a point, both ahead", { { 1, -0.5, 0 }, { 1, 0.5, 0 }, { 3, 0.2, 0 } }, {}, true },
        { "a point and a pair behind it, centre beyond the point",
          { { 2, 0, 0 }, { -1, -0.3, 0 }, { -1, 0.5, 0 } },
          { 2.5, 0.1, -1 },
          true },
    };
    for (const auto& c : cases)
    {
        const auto expected = hangcheck::staticShares(c.points, c.cog);
        ASSERT_EQ(expected.size(), c.points.size()) << c.what;
        const auto shares = flown.solvePickpointsLoadDistribution(c.points, c.cog);
        ASSERT_EQ(shares.size(), c.points.size()) << c.what;
        for (std::size_t k = 0; k < shares.size(); ++k)
            EXPECT_NEAR(shares[k], expected[k], 1e-14) << c.what << ", point " << k;
        EXPECT_EQ(*std::min_element(expected.begin(), expected.end()) < 0.0, c.negative)
            << c.what << ": the case does not lie where it says";
    }
}

// A chain cannot push. Where the supports hold the centre of gravity in plan (within a micrometre)
// and the rules would give a point a negative share, that point goes slack and the others share
// its part again; beyond the supports the signed shares stand.
TEST_F(FlownLoadDistribution, APushingChainGoesSlackWhereTheSupportsHoldTheCentreOfGravity)
{
    struct Case
    {
        const char* what;
        std::vector<Vec> points;
        Vec cog;
        std::vector<double> shares;
    };
    const double d = 0.25;
    const double third = 1.0 / 3.0;
    const std::vector<Case> cases = {
        // As a rigid bar the far point would push (-0.1167); it goes slack and the lever of the
        // other two holds the row.
        { "a row of three, centre 0.9 of the way to one end",
          { { 0, -d, 0 }, { 0, 0, 0 }, { 0, d, 0 } },
          { 0, 0.9 * d, -1 },
          { 0.0, 0.1, 0.9 } },
        { "a row of three, centre 0.2 of the way: the rigid bar pulls everywhere",
          { { 0, -d, 0 }, { 0, 0, 0 }, { 0, d, 0 } },
          { 0, 0.2 * d, -1 },
          { third - 0.1, third, third + 0.1 } },
        { "a row of two, centre half a micrometre beyond one",
          { { 0, 0.2, 0 }, { 0, 0.6, 0 } },
          { 0, 0.6 + 5e-7, -1 },
          { 0.0, 1.0 } },
        { "two rows of one, centre half a micrometre beyond one",
          { { -1, 0, 0 }, { 1, 0, 0 } },
          { 1 + 5e-7, 0, -1 },
          { 0.0, 1.0 } },
        { "a row of two, centre two micrometres beyond one: the signed lever stands",
          { { 0, 0.2, 0 }, { 0, 0.6, 0 } },
          { 0, 0.6 + 2e-6, -1 },
          { -5e-6, 1 + 5e-6 } },
        { "a row of three, centre beyond it: the signed rigid bar stands",
          { { 0, -d, 0 }, { 0, 0, 0 }, { 0, d, 0 } },
          { 0, 2 * d, -1 },
          { third - 1.0, third, third + 1.0 } },
        // The row takes three quarters where it balances the single point across the stack, 0.1
        // beside the centre of gravity; as a rigid bar about that its far point would push.
        { "a row of three and a point, centre inside their triangle",
          { { -1, -0.5, 0 }, { -1, 0, 0 }, { -1, 0.5, 0 }, { 1, 0, 0 } },
          { -0.5, 0.3, -1 },
          { 0.0, 0.15, 0.6, 0.25 } },
        // Each row would take its half under the centre of gravity, beside both their spans;
        // pulling, each takes it as near as the other lets it: the first at 0.15 below the centre
        // of gravity, the second as far above it.
        { "two rows of three, centre beside both spans",
          { { -1, -0.2, 0 }, { -1, 0, 0 }, { -1, 0.2, 0 }, { 1, 0.4, 0 }, { 1, 0.6, 0 }, { 1, 0.8, 0 } },
          { 0, 0.25, -1 },
          { 0.5 * (third - 0.25), 0.5 * third, 0.5 * (third + 0.25), 0.5, 0.0, 0.0 } },
    };
    for (const auto& c : cases)
    {
        const auto shares = flown.solvePickpointsLoadDistribution(c.points, c.cog);
        ASSERT_EQ(shares.size(), c.shares.size()) << c.what;
        for (std::size_t k = 0; k < shares.size(); ++k)
            EXPECT_NEAR(shares[k], c.shares[k], 1e-14) << c.what << ", point " << k;
    }
}

// Every order of the points gives each point the same share; the shares add up to 1 and have no
// moment about the centre of gravity.
TEST_F(FlownLoadDistribution, PointsOfOneRowShareItsPartWhateverTheirOrder)
{
    struct Case
    {
        const char* what;
        std::vector<Vec> points;
        Vec cog;
        std::vector<double> shares; // of the points as listed; empty: only balanced
    };
    const double third = 1.0 / 3.0;
    const std::vector<Case> cases = {
        { "a lateral pair and a point between, centre midway",
          { { 0, 0.25, 0.1 }, { 0, -0.25, 0.1 }, { 0, 0, 0.1 } },
          {},
          { third, third, third } },
        { "the same, centre off the middle", { { 0, 0.25, 0.1 }, { 0, -0.25, 0.1 }, { 0, 0, 0.1 } }, { 0, 0.05, -1 }, {} },
        { "four points of one row", { { 0.2, -0.4, 0 }, { 0.2, 0.1, 0 }, { 0.2, 0.3, 0 }, { 0.2, 0.6, 0 } }, { 0.2, 0.1, -1 }, {} },
        { "a row of three and a row of one",
          { { -1, 0.25, 0 }, { -1, -0.25, 0 }, { -1, 0, 0 }, { 1, 0, 0 } },
          {},
          { 0.5 * third, 0.5 * third, 0.5 * third, 0.5 } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::size_t> order(c.points.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::vector<double> first;
        do
        {
            std::vector<Vec> asked;
            for (const std::size_t k : order)
                asked.push_back(c.points[k]);
            const auto got = flown.solvePickpointsLoadDistribution(asked, c.cog);
            ASSERT_EQ(got.size(), asked.size()) << c.what;
            std::vector<double> shares(got.size());
            for (std::size_t j = 0; j < order.size(); ++j)
                shares[order[j]] = got[j];
            if (first.empty())
                first = shares;
            double sum = 0.0, momentX = 0.0, momentY = 0.0;
            for (std::size_t k = 0; k < shares.size(); ++k)
            {
                EXPECT_NEAR(shares[k], first[k], 1e-15) << c.what << ", point " << k << " in another order";
                if (!c.shares.empty())
                    EXPECT_NEAR(shares[k], c.shares[k], 1e-15) << c.what << ", point " << k;
                sum += shares[k];
                momentX += shares[k] * (c.points[k].x - c.cog.x);
                momentY += shares[k] * (c.points[k].y - c.cog.y);
            }
            EXPECT_NEAR(sum, 1.0, 1e-15) << c.what;
            EXPECT_NEAR(momentX, 0.0, 1e-15) << c.what;
            EXPECT_NEAR(momentY, 0.0, 1e-15) << c.what;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST_F(FlownLoadDistribution, ThreeRowsGiveNoShares)
{
    EXPECT_TRUE(flown.solvePickpointsLoadDistribution({ { -1, 0, 0 }, { 0.5, 0, 0 }, { 2, 0, 0 } }, {}).empty());
}

// Two rows one above the other cannot share a vertical load; a steep line through them still can.
// (Points at one x are one row here, whatever their heights.)
TEST_F(FlownLoadDistribution, TwoRowsOnOneVerticalLineGiveNoShares)
{
    struct Case
    {
        const char* what;
        std::vector<Vec> points;
        std::vector<double> shares;
    };
    const std::vector<Case> cases = {
        { "a quarter turn's rounding apart",
          { { 3.061616997868383e-17, 0, 0.5 }, { -3.061616997868383e-17, 0, -0.5 } },
          {} },
        { "a nanometre apart over two metres", { { 0.1, 0, 1 }, { 0.100000001, 0, -1 } }, {} },
        { "a millimetre apart over a metre", { { -0.0005, 0, 0.5 }, { 0.0005, 0, -0.5 } }, { 0.5, 0.5 } },
    };
    for (const auto& c : cases)
    {
        const auto shares = flown.solvePickpointsLoadDistribution(c.points, {});
        ASSERT_EQ(shares.size(), c.shares.size()) << c.what;
        for (std::size_t k = 0; k < shares.size(); ++k)
            EXPECT_NEAR(shares[k], c.shares[k], 1e-12) << c.what << ", point " << k;
    }
}

TEST_F(FlownLoadDistribution, LineTestAllowsOneSideViewLineWithinASlopeOfOneHundredth)
{
    const auto at = [](std::vector<Vec> locations) {
        std::map<uint64_t, std::vector<ForcePoint>> points;
        for (const auto& location : locations)
            points[7].push_back(ForcePoint{ location, 0.0, "p", "" });
        return points;
    };
    EXPECT_TRUE(flown.CanPickPointForcesBeCalculated({}));
    EXPECT_TRUE(flown.CanPickPointForcesBeCalculated(at({ { 0, 0, 0 }, { 1, 5, 3 } })));
    EXPECT_TRUE(flown.CanPickPointForcesBeCalculated(at({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } })));
    EXPECT_TRUE(flown.CanPickPointForcesBeCalculated(at({ { 0, 0, 0 }, { 1, 0, 0.105 }, { 2, 0, 0.2 } })));
    EXPECT_FALSE(flown.CanPickPointForcesBeCalculated(at({ { 0, 0, 0 }, { 1, 0, 0.12 }, { 2, 0, 0.2 } })));
    // Points of several components count together, components in UID order.
    std::map<uint64_t, std::vector<ForcePoint>> split;
    split[1].push_back(ForcePoint{ { 0, 0, 0 }, 0.0, "a", "" });
    split[2].push_back(ForcePoint{ { 1, 0, 1 }, 0.0, "b", "" });
    split[3].push_back(ForcePoint{ { 2, 0, 0 }, 0.0, "c", "" });
    EXPECT_FALSE(flown.CanPickPointForcesBeCalculated(split));
}

TEST_F(FlownLoadDistribution, LineTestTakesALateralPairForOnePoint)
{
    // A grid's pair (one x, one height, y of either sign) and a pullback bar's point below.
    std::map<uint64_t, std::vector<ForcePoint>> points;
    points[1] = { ForcePoint{ { 0, 0.25, 0.1 }, 0.0, "4", "" }, ForcePoint{ { 0, -0.25, 0.1 }, 0.0, "4Negative", "" } };
    points[2] = { ForcePoint{ { -0.3, 0, -1.2 }, 0.0, "P", "" } };
    EXPECT_TRUE(flown.CanPickPointForcesBeCalculated(points));
    // Still one point: two further points off its line are refused.
    points[2].push_back(ForcePoint{ { 1, 0, 1 }, 0.0, "Q", "" });
    EXPECT_FALSE(flown.CanPickPointForcesBeCalculated(points));
}

} // namespace
} // namespace velmora::testing
