// How a flown stack of "Rig-Side" modules under "Rig-Wide" shares its weight among its pick points,
// over TCP: the loads are the statics of the hang wherever the centre of gravity lies, a hang that
// needs a chain to push is unsafe, three points in one row hold a stack within their span by pulls
// alone, and a request on points that hold the roll never keeps a grid turned over.

#include "ClusterCommandsFixture.h"
#include "tests/cluster/model/rigging/RestScan.h"

#include "core/math/Vector3T.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test::cluster_commands {
namespace {

// The statics of the supports at the positions the server reports.
std::vector<double> staticShares(const std::vector<Support>& supports, const Vec& cog)
{
    std::vector<Vec> positions;
    for (const auto& support : supports)
        positions.push_back(support.position);
    return hangcheck::staticShares(positions, cog);
}

// Clear of 0 either way: the tables keep away from a centre of gravity on the supports' hull,
// where the sign of a share is rounding.
constexpr double clearShare = 1e-4;

bool anyPushes(const std::vector<double>& shares)
{
    return std::any_of(shares.begin(), shares.end(), [](double share) { return share < -clearShare; });
}

bool onTheEdge(const std::vector<double>& shares)
{
    return std::any_of(shares.begin(), shares.end(), [](double share) { return std::fabs(share) <= clearShare; });
}

// Every active point has one load (kgf), the magnitude of its share of the weight W (kg) within
// 1e-6 W, and no other point has a load.
::testing::AssertionResult loadsAreTheStatics(const std::vector<PickPointLoad>& loads,
                                              const std::vector<Support>& supports, const std::vector<double>& shares,
                                              double weight)
{
    std::ostringstream got;
    for (const auto& row : loads)
        got << " " << row.name << "=" << row.load / weight << " W";
    std::ostringstream statics;
    for (std::size_t k = 0; k < supports.size() && k < shares.size(); ++k)
        statics << " " << supports[k].name << "=" << shares[k] << " W";
    if (shares.size() != supports.size() || shares.empty())
        return ::testing::AssertionFailure() << "no statics for " << supports.size() << " supports";
    if (loads.size() != supports.size())
        return ::testing::AssertionFailure() << "loads" << got.str() << ", statics" << statics.str();
    for (std::size_t k = 0; k < supports.size(); ++k)
    {
        const auto row = std::find_if(loads.begin(), loads.end(), [&](const PickPointLoad& load) {
            return load.component == supports[k].component && load.name == supports[k].name;
        });
        if (row == loads.end() || !(std::fabs(row->load - std::fabs(shares[k]) * weight) <= 1e-6 * weight))
            return ::testing::AssertionFailure() << "loads" << got.str() << ", statics" << statics.str() << " of "
                                                 << weight << " kg";
    }
    return ::testing::AssertionSuccess();
}

// The safety codes that leave the centre of gravity's hull in plan: cogXAboveMax, cogXBelowMin,
// cogYAboveMax, cogYBelowMin.
bool hasPlanCentreOfGravityWarning(const std::vector<std::int64_t>& warnings)
{
    return std::any_of(warnings.begin(), warnings.end(), [](std::int64_t code) {
        return code == 0x10000 || code == 0x20000 || code == 0x40000 || code == 0x80000;
    });
}

// The checks that end the safety check at level 2 before any centre of gravity is judged: too many
// boxes, total splay, pitch limits.
bool endedEarly(const std::vector<std::int64_t>& warnings)
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [](std::int64_t code) { return code == 0x8 || code == 0x20 || code == 0x40; });
}

std::string codes(const std::vector<std::int64_t>& warnings)
{
    std::ostringstream out;
    out << std::hex << "[";
    for (const std::int64_t code : warnings)
        out << " 0x" << code;
    out << " ]";
    return out.str();
}

// The active points of one row across the stack in plan, as the server reports them: each point's
// position along the row from the centre of gravity, and where the centre of gravity lies against
// the row.
struct RowInPlan
{
    std::vector<double> along; // m, in the order of the supports
    double beside = 0.0;       // the centre of gravity from the row's line (m)
    double spread = 0.0;       // the points farthest from the row's line (m)
    // How far the centre of gravity lies within the row's span, the points' hull in plan (m):
    // negative when it lies beyond an end or beside the line.
    double inside = 0.0;
};

RowInPlan rowInPlan(const std::vector<Support>& supports, const Vec& cog)
{
    std::vector<Vec> positions;
    for (const auto& support : supports)
        positions.push_back(support.position);
    const auto [ends0, ends1] = hangcheck::farthestApartInPlan(positions);
    const Vec* a = &positions[ends0];
    const Vec* b = &positions[ends1];
    const double length = std::hypot(b->x - a->x, b->y - a->y);
    const double ux = (b->x - a->x) / length;
    const double uy = (b->y - a->y) / length;
    const auto across = [&](const Vec& p) { return std::fabs(ux * (p.y - a->y) - uy * (p.x - a->x)); };
    RowInPlan row;
    for (const auto& support : supports)
    {
        row.along.push_back(ux * (support.position.x - cog.x) + uy * (support.position.y - cog.y));
        row.spread = std::max(row.spread, across(support.position));
    }
    row.beside = across(cog);
    const auto [first, last] = std::minmax_element(row.along.begin(), row.along.end());
    row.inside = row.beside > 1e-6 ? -row.beside : std::min(*last, -*first);
    return row;
}

std::vector<std::string> stackOf(int modules, bool pullback)
{
    std::vector<std::string> names{ "Rig-Wide" };
    names.insert(names.end(), modules, "Rig-Side");
    if (pullback)
        names.push_back("Rig-Pull");
    return names;
}

// Two points of the grid on its centre plane: the stack rolls about their line until its centre of
// gravity hangs in their vertical plane, ahead of both, between them or behind both as the pitch
// and the stack's length put it. Each point's load is the lever along the line; beyond the span the
// nearer point would have to push, and the load says by how much.
TEST_F(ClusterHangAtRest, TwoGridPointsCarryTheStaticsWithinAndBeyondTheirSpan)
{
    int beyond = 0;
    int within = 0;
    for (const int modules : { 1, 3, 8 })
        for (const std::string picks : { "F,M", "M,R", "F,R" })
            for (const double pitch : { -20.0, 0.0, 10.0, 30.0 })
            {
                std::ostringstream where;
                where << modules << " Rig-Side from " << picks << " at " << pitch << " deg";
                Uids parts;
                const std::uint64_t cluster = build("Flown", stackOf(modules, false), &parts);
                ASSERT_EQ(configure(cluster, 2, { { parts.front(), picks } }, pitch), 1u) << where.str();
                const auto supports = activeSupports(cluster);
                ASSERT_EQ(supports.size(), 2u) << where.str();
                const Vec cog = cogInModel(cluster);
                ASSERT_LT(hangcheck::offVerticalPlane(cog, supports[0].position, supports[1].position), 1e-9)
                    << where.str() << ": not at rest about the line";
                const auto shares = staticShares(supports, cog);
                EXPECT_TRUE(loadsAreTheStatics(pickPointLoads(cluster), supports, shares, weight(cluster)))
                    << where.str();
                ++(anyPushes(shares) ? beyond : within);
            }
    EXPECT_GT(beyond, 0) << "no hang put the centre of gravity beyond the span";
    EXPECT_GT(within, 0) << "no hang put the centre of gravity between the points";
}

// A stack with the pullback bar, hung first from a grid point and the bar (or not at all), then
// from the lateral pair "S" and the bar: three points, and the roll the first hang left. The loads
// are the statics of the three; where one of them would push, the stack is unsafe and says why:
// its centre of gravity leaves the points' hull, unless a check that comes first (too many boxes,
// pitch limits) already ended the verdict.
TEST_F(ClusterHangAtRest, ThePairAndThePullbackCarryTheStaticsAndAPushingChainIsUnsafe)
{
    struct FirstHang
    {
        const char* point; // with "P"; none when empty
        double pitch;
    };
    const std::vector<FirstHang> firstHangs{ { "R", 80.0 }, { "F", 24.343 }, { "M", 40.0 }, { "", 0.0 } };
    int pushing = 0;
    int pulling = 0;
    for (const int modules : { 3, 8, 15 })
        for (const auto& first : firstHangs)
            for (const double pitch : { 13.41, 20.0 })
            {
                std::ostringstream where;
                where << modules << " Rig-Side and Rig-Pull";
                if (*first.point)
                    where << ", first from " << first.point << " and P at " << first.pitch << " deg";
                where << ", then from S and P at " << pitch << " deg";
                Uids parts;
                const std::uint64_t cluster = build("Flown", stackOf(modules, true), &parts);
                const std::uint64_t grid = parts.front();
                const std::uint64_t bar = parts.back();
                if (*first.point)
                    ASSERT_EQ(configure(cluster, 2, { { grid, first.point }, { bar, "P" } }, first.pitch), 1u)
                        << where.str();
                ASSERT_EQ(configure(cluster, 2, { { grid, "S" }, { bar, "P" } }, pitch), 1u) << where.str();
                const auto supports = activeSupports(cluster);
                ASSERT_EQ(supports.size(), 3u) << where.str();
                const auto shares = staticShares(supports, cogInModel(cluster));
                const double total = weight(cluster);
                EXPECT_TRUE(loadsAreTheStatics(pickPointLoads(cluster), supports, shares, total)) << where.str();
                ASSERT_FALSE(onTheEdge(shares)) << where.str() << ": a share within " << clearShare << " of 0";

                const auto [level, warnings] = safetyOf(cluster);
                const bool pushes = anyPushes(shares);
                ++(pushes ? pushing : pulling);
                if (pushes)
                {
                    EXPECT_EQ(level, 2) << where.str() << ": a chain would push; warnings " << codes(warnings);
                    EXPECT_TRUE(endedEarly(warnings) || hasPlanCentreOfGravityWarning(warnings))
                        << where.str() << ": a chain would push; warnings " << codes(warnings);
                }
                else
                {
                    EXPECT_FALSE(hasPlanCentreOfGravityWarning(warnings))
                        << where.str() << ": every chain pulls; warnings " << codes(warnings);
                    if (!endedEarly(warnings))
                        EXPECT_LT(level, 2) << where.str() << ": every chain pulls; warnings " << codes(warnings);
                }
            }
    EXPECT_GT(pushing, 0) << "no hang needed a chain to push";
    EXPECT_GT(pulling, 0) << "every hang needed a chain to push";
}

// A stack rolled by a client, then hung from "M" and the lateral pair "S": three points in one row
// across the stack, at rest with its centre of gravity on their line. Taken as a rigid bar the row
// would have its far chain push once the centre of gravity lies more than two thirds of the
// half-width to one side; a chain only pulls, so there it carries nothing and the others hold the
// stack. Where safety lets the stack hang, the loads add up to the weight and leave no moment
// about the centre of gravity (loads are lengths, so a push reported as a pull fails both), and
// where no chain of the rigid bar pushes they are its parts. Within the row's span safety never
// says the centre of gravity left the points.
TEST_F(ClusterHangAtRest, ALateralRowOfThreeHoldsARolledStackByPullsAlone)
{
    int pushing = 0;
    int pulling = 0;
    for (const int modules : { 3, 6, 8 })
        for (int degrees = -12; degrees <= 12; ++degrees)
        {
            const double roll = degrees;
            std::ostringstream where;
            where << modules << " Rig-Side rolled to " << roll << " deg, then from M,S";
            Uids parts;
            const std::uint64_t cluster = build("Flown", stackOf(modules, false), &parts);
            ASSERT_EQ(setRollAndPitch(cluster, roll, 0.0), 1u) << where.str();
            ASSERT_EQ(configure(cluster, 2, { { parts.front(), "M,S" } }), 1u) << where.str();
            const auto [hungRoll, hungPitch] = rollAndPitch(cluster);
            where << " (hangs at roll " << hungRoll << " deg, pitch " << hungPitch << " deg)";
            const auto supports = activeSupports(cluster);
            ASSERT_EQ(supports.size(), 3u) << where.str();
            const Vec cog = cogInModel(cluster);
            const RowInPlan row = rowInPlan(supports, cog);
            ASSERT_LT(row.spread, 1e-9) << where.str() << ": the points are not one row in plan";
            ASSERT_LT(row.beside, 1e-9) << where.str() << ": not at rest on the row (m)";
            const auto rigid = hangcheck::rigidBarShares(row.along);
            const double total = weight(cluster);
            const auto loads = pickPointLoads(cluster);
            const auto [level, warnings] = safetyOf(cluster);

            // Each support's load as a share of the weight; NaN where it has none.
            std::vector<double> carried;
            std::ostringstream got;
            std::ostringstream bar;
            for (const auto& support : supports)
            {
                const auto load = std::find_if(loads.begin(), loads.end(), [&](const PickPointLoad& l) {
                    return l.component == support.component && l.name == support.name;
                });
                carried.push_back(load == loads.end() ? std::nan("") : load->load / total);
                got << " " << support.name << "=" << carried.back();
            }
            for (std::size_t k = 0; k < supports.size(); ++k)
                bar << " " << supports[k].name << "=" << rigid[k];
            where << "; centre of gravity " << row.inside << " m within the row; loads" << got.str()
                  << " W; rigid bar" << bar.str() << " W; safety " << level << " " << codes(warnings);

            if (row.inside > 1e-6)
                EXPECT_FALSE(hasPlanCentreOfGravityWarning(warnings)) << where.str();
            if (level >= 2)
                continue;
            ASSERT_EQ(loads.size(), supports.size()) << where.str() << ": a load for each active point";
            const bool rigidPulls = std::none_of(rigid.begin(), rigid.end(), [](double part) { return part < 0.0; });
            double sum = 0.0;
            double momentX = 0.0;
            double momentY = 0.0;
            for (std::size_t k = 0; k < supports.size(); ++k)
            {
                ASSERT_FALSE(std::isnan(carried[k])) << where.str() << ": no load on " << supports[k].name;
                sum += carried[k];
                momentX += carried[k] * (supports[k].position.x - cog.x);
                momentY += carried[k] * (supports[k].position.y - cog.y);
                if (rigidPulls)
                    EXPECT_NEAR(carried[k], rigid[k], 1e-6) << where.str() << ": the load on " << supports[k].name;
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << where.str() << ": the loads' sum (W)";
            EXPECT_LE(std::hypot(momentX, momentY), 1e-6)
                << where.str() << ": moment (" << momentX << ", " << momentY << ") m W about the centre of gravity";
            if (anyPushes(rigid))
                ++pushing;
            else if (!onTheEdge(rigid))
                ++pulling;
        }
    EXPECT_GT(pushing, 0) << "no hang that safety lets hang has a chain of the rigid bar pushing";
    EXPECT_GT(pulling, 0) << "every hang that safety lets hang has a chain of the rigid bar pushing";
}

// A client turns a stack hung from a grid point and the pullback bar so that its centre of gravity
// leaves the vertical plane of the two points by a few centimetres, yet stays within their span: no
// loads on the two balance it, and safety says so.
TEST_F(ClusterHangAtRest, AClientTurnThatMovesTheCentreOfGravityOffTwoPointsIsUnsafe)
{
    struct Turn
    {
        int modules;
        const char* point; // with "P"
        double hangPitch;
        double roll;
        double pitch;
    };
    const std::vector<Turn> turns{
        { 8, "M", 85.0, 1.4742, 8.6389 },
        { 8, "F", -89.0, 175.38, 16.5566 },
        { 3, "M", 10.0, 5.0, 10.0 },
    };
    for (const auto& turn : turns)
    {
        std::ostringstream where;
        where << turn.modules << " Rig-Side and Rig-Pull from " << turn.point << " and P at " << turn.hangPitch
              << " deg, then turned to roll " << turn.roll << " deg, pitch " << turn.pitch << " deg";
        Uids parts;
        const std::uint64_t cluster = build("Flown", stackOf(turn.modules, true), &parts);
        const std::uint64_t grid = parts.front();
        const std::uint64_t bar = parts.back();
        ASSERT_EQ(configure(cluster, 2, { { grid, turn.point }, { bar, "P" } }, turn.hangPitch), 1u) << where.str();
        ASSERT_EQ(setRollAndPitch(cluster, turn.roll, turn.pitch), 1u) << where.str();
        const Vec cog = cogInModel(cluster);
        const double off = hangcheck::offVerticalPlane(cog, pickPointInModel(cluster, grid, turn.point),
                                                      pickPointInModel(cluster, bar, "P"));
        ASSERT_GT(off, 0.02) << where.str() << ": the centre of gravity off the points' vertical plane (m)";
        ASSERT_LT(off, 0.07) << where.str() << ": the centre of gravity off the points' vertical plane (m)";
        const auto [level, warnings] = safetyOf(cluster);
        EXPECT_EQ(level, 2) << where.str() << "; warnings " << codes(warnings);
        EXPECT_TRUE(hasPlanCentreOfGravityWarning(warnings)) << where.str() << "; warnings " << codes(warnings);
    }
}

// A client turns the stack over; a request then hangs it from a grid point and the lateral pair,
// points that hold the roll and would keep it. The request starts from level across instead: the
// grid stays upright, and so it does when a module added re-runs the request.
TEST_F(ClusterHangAtRest, ARequestOnPointsThatHoldTheRollLeavesNoGridTurnedOver)
{
    struct Start
    {
        double roll;
        double pitch;
    };
    struct Hang
    {
        const char* picks;
        double pitch;
    };
    for (const Start start : { Start{ 180.0, 0.0 }, Start{ -181.14, -15.81 } })
        for (const Hang hang : { Hang{ "F,S", 5.0 }, Hang{ "R,S", 20.0 } })
        {
            std::ostringstream where;
            where << "3 Rig-Side turned to roll " << start.roll << " deg, pitch " << start.pitch << " deg, then from "
                  << hang.picks << " at " << hang.pitch << " deg";
            Uids parts;
            const std::uint64_t cluster = build("Flown", stackOf(3, false), &parts);
            const std::uint64_t grid = parts.front();
            ASSERT_EQ(setRollAndPitch(cluster, start.roll, start.pitch), 1u) << where.str();
            ASSERT_FALSE(upright(cluster, grid)) << where.str() << ": the client's turn leaves the grid upright";
            ASSERT_EQ(configure(cluster, 2, { { grid, hang.picks } }, hang.pitch), 1u) << where.str();
            EXPECT_TRUE(upright(cluster, grid)) << where.str() << ": roll " << rollAndPitch(cluster).first << " deg";
            ASSERT_EQ(add(cluster, "Rig-Side").result, 1u) << where.str();
            EXPECT_TRUE(upright(cluster, grid))
                << where.str() << ", a module added: roll " << rollAndPitch(cluster).first << " deg";
        }
}

} // namespace
} // namespace velmora::test::cluster_commands
