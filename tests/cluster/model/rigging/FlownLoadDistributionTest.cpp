#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/model/LoudspeakerCluster.h"

#include <gtest/gtest.h>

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
        { "one row, the same lateral offset", { { 1, 0.3, 0 }, { 1, 0.3, 0 } }, { 1, 0, 0 }, { 1.0, 1.0 } },
        { "centre of gravity outside: rows +1 and +3", { { 1, 0, 0 }, { 3, 0, 0 } }, {}, { 0.5, -0.5 } },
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

TEST_F(FlownLoadDistribution, ThreeRowsGiveNoShares)
{
    EXPECT_TRUE(flown.solvePickpointsLoadDistribution({ { -1, 0, 0 }, { 0.5, 0, 0 }, { 2, 0, 0 } }, {}).empty());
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

} // namespace
} // namespace velmora::testing
