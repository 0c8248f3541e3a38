// A flown stack hangs at rest from its pick points after any change: its centre of gravity lies
// below a single point, or in the vertical plane through a row of points, its loads add up to its
// weight with no moment about the centre of gravity, and its roll and pitch are those of the same
// stack built in one go and given the same pick-point requests.
//
// The cabinets' centre of gravity lies forward of and beside their centre line, so that a stack
// hung from points on the grid's centre plane rolls as well as pitches.

#include "RiggingFixture.h"

#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing::hangatrest {
namespace {

using mechanical::ClusterConfig;
using Names = model::LoudspeakerCluster::PickPointNames;
using Vec = math::Vector3T<double>;

constexpr double standardGravity = 9.80665;
constexpr double radiansPerDegree = M_PI / 180.0;
// Metres: where the centre of gravity rests, and how close two pick points must lie in the side
// view to form one row.
constexpr double restTolerance = 1e-9;
constexpr double rowTolerance = 1e-9;
// Of the weight (N) for loads and of weight × 1 m for moments; radians for angles.
constexpr double relativeTolerance = 1e-9;
constexpr double angleTolerance = 1e-9;

// A cabinet of the "LA" model whose centre of gravity lies 2 cm forward and 3 cm to the side, at
// the splay of that name ("0" or "5").
ComponentPtr splayedCabinet(const std::string& splayName)
{
    auto cabinet = lineArrayModel().centerOfGravity({ 0.02, 0.03, -0.2 }).build<hardware::LoudspeakerImpl>();
    cabinet->setVerticalCoverageAngle(degrees(10));
    // The cluster's mode: a cabinet takes it only from the pass of a stack in which it can
    // already splay.
    cabinet->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_TRUE(cabinet->setSplayAngle(splayName)) << splayName;
    return cabinet;
}

// One pick-point request as a client sends it: names on the grid, the pullback bar's "P" besides.
struct Request
{
    uint64_t action = ClusterConfig::setPickpoints;
    std::vector<std::string> onGrid;
    bool pullback = false;
    std::optional<double> pitchDegrees;
};

Request hangFrom(std::vector<std::string> onGrid, std::optional<double> pitchDegrees = std::nullopt, bool pullback = false)
{
    return Request{ ClusterConfig::setPickpoints, std::move(onGrid), pullback, pitchDegrees };
}

Request updatePitchTo(double pitchDegrees)
{
    return Request{ ClusterConfig::updatePitch, {}, false, pitchDegrees };
}

std::string describe(const Request& request)
{
    std::ostringstream text;
    text << (request.action == ClusterConfig::updatePitch ? "update pitch" : "hang from");
    for (const auto& name : request.onGrid)
        text << ' ' << name;
    if (request.pullback)
        text << " P";
    if (request.pitchDegrees)
        text << " at " << *request.pitchDegrees << " deg";
    return text.str();
}

// A flown grid with cabinets (top to bottom, each with its splay name) and, when asked, a pullback
// bar below the last.
struct Rig
{
    Rig(const std::vector<std::string>& splayNames, bool withBar)
    {
        {
            // One layout pass for the whole stack.
            model::ScopePauseInternalUpdates batch(cluster.get());
            EXPECT_TRUE(cluster->addComponent(grid));
            for (const auto& name : splayNames)
            {
                cabinets.push_back(splayedCabinet(name));
                splays.push_back(name);
                EXPECT_TRUE(cluster->addComponent(cabinets.back()));
            }
            if (withBar)
            {
                bar = pullbackBar();
                EXPECT_TRUE(cluster->addComponent(bar));
            }
        }
        cluster->setSplayMode(hardware::SplayMode::hardpin);
        for (std::size_t i = 0; i < cabinets.size(); ++i)
            EXPECT_NEAR(cabinets[i]->getSplayValue(), std::stod(splays[i]) * radiansPerDegree, 1e-15) << "cabinet " << i;
    }

    bool ask(const Request& request)
    {
        Names names;
        if (!request.onGrid.empty())
            names[grid->getUid()] = request.onGrid;
        if (request.pullback && bar)
            names[bar->getUid()].push_back("P");
        std::optional<math::Angle> pitch;
        if (request.pitchDegrees)
            pitch = math::Angle(*request.pitchDegrees * radiansPerDegree);
        return cluster->updateConfig(request.action, pitch, names);
    }

    // A new cabinet at position (0: under the grid; the number of cabinets: below the last),
    // splayed before it joins, so that the stack hears of one change.
    bool add(std::size_t position, const std::string& splayName)
    {
        const auto cabinet = splayedCabinet(splayName);
        bool added = false;
        if (position == cabinets.size() && !bar)
            added = cluster->addComponent(cabinet);
        else
            added = cluster->addComponent(cabinet, position == 0 ? grid : cabinets[position - 1], mechanical::Below, true);
        if (!added)
            return false;
        cabinets.insert(cabinets.begin() + static_cast<std::ptrdiff_t>(position), cabinet);
        splays.insert(splays.begin() + static_cast<std::ptrdiff_t>(position), splayName);
        return true;
    }

    bool remove(std::size_t index)
    {
        if (!cluster->removeComponent(cabinets[index]))
            return false;
        cabinets.erase(cabinets.begin() + static_cast<std::ptrdiff_t>(index));
        splays.erase(splays.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    bool splay(std::size_t index, const std::string& name)
    {
        if (!cabinets[index]->setSplayAngle(name))
            return false;
        splays[index] = name;
        return true;
    }

    double weight() const { return cluster->getWeight() * standardGravity; }
    Orientation orientation() const { return cluster->getOrientation(); }

    ClusterPtr cluster = newCluster("Flown");
    ComponentPtr grid = topGrid();
    ComponentPtr bar;
    std::vector<ComponentPtr> cabinets;
    std::vector<std::string> splays;
};

mechanical::ClusterConfigFlown& flownOf(const Rig& rig)
{
    return dynamic_cast<mechanical::ClusterConfigFlown&>(*rig.cluster->getConfigPtr());
}

// The stack rig holds now, built in one go and then given requests in order; each must be taken.
std::unique_ptr<Rig> builtInOneGo(const Rig& like, const std::vector<Request>& requests)
{
    auto rig = std::make_unique<Rig>(like.splays, like.bar != nullptr);
    for (const auto& request : requests)
        EXPECT_TRUE(rig->ask(request)) << "built in one go: " << describe(request);
    return rig;
}

// An active pick point of a component, in the stack frame and in the tilted frame.
struct ActivePoint
{
    uint64_t uid;
    std::string name;
    Vec stack;
    Vec tilted;
};

std::vector<ActivePoint> activePoints(const model::LoudspeakerClusterImpl& cluster)
{
    const auto rollPitch = cluster.getRollPitch();
    std::vector<ActivePoint> points;
    for (const auto& [uid, list] : cluster.getActivePickPoints())
        for (const auto& point : list)
            points.push_back({ uid, point.name, point.location, rollPitch.transformPoint(point.location) });
    return points;
}

// The active points grouped by their side-view position (x, z) in the stack frame.
std::vector<std::vector<ActivePoint>> rowsOf(const std::vector<ActivePoint>& points)
{
    std::vector<std::vector<ActivePoint>> rows;
    for (const auto& point : points)
    {
        const auto row = std::find_if(rows.begin(), rows.end(), [&point](const std::vector<ActivePoint>& r) {
            return std::fabs(r.front().stack.x - point.stack.x) <= rowTolerance
                && std::fabs(r.front().stack.z - point.stack.z) <= rowTolerance;
        });
        if (row == rows.end())
            rows.push_back({ point });
        else
            row->push_back(point);
    }
    return rows;
}

double horizontalDistance(const Vec& a, const Vec& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Horizontal distance of c from the vertical plane through a and b (from a alone when a and b lie
// one above the other).
double distanceFromVerticalPlane(const Vec& c, const Vec& a, const Vec& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length < restTolerance)
        return horizontalDistance(c, a);
    return std::fabs(dx * (c.y - a.y) - dy * (c.x - a.x)) / length;
}

bool allOnCentrePlane(const std::vector<ActivePoint>& points)
{
    return std::all_of(points.begin(), points.end(),
                       [](const ActivePoint& p) { return std::fabs(p.stack.y) <= rowTolerance; });
}

// How far the tilted centre of gravity lies from where the stack rests: below its one point, in
// the vertical plane through its one row, or, with two rows on the centre plane, in the vertical
// plane through the line joining them. Empty where the points leave the rest open (two rows off the
// centre plane, or more rows).
std::optional<double> restDistance(const model::LoudspeakerClusterImpl& cluster)
{
    const auto points = activePoints(cluster);
    const auto rows = rowsOf(points);
    const Vec cog = cluster.getClusterCenterOfGravity();
    if (rows.size() == 1)
    {
        // The row's two farthest points span its line ("2" lies between the twins of a pair).
        const ActivePoint* a = &rows.front().front();
        const ActivePoint* b = a;
        for (const auto& p : rows.front())
            for (const auto& q : rows.front())
                if (horizontalDistance(p.tilted, q.tilted) > horizontalDistance(a->tilted, b->tilted))
                {
                    a = &p;
                    b = &q;
                }
        return distanceFromVerticalPlane(cog, a->tilted, b->tilted);
    }
    if (rows.size() == 2 && allOnCentrePlane(points))
        return distanceFromVerticalPlane(cog, rows[0].front().tilted, rows[1].front().tilted);
    return std::nullopt;
}

// Twice the signed area of the triangle o, a, b seen from above.
double signedArea(const Vec& o, const Vec& a, const Vec& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether c lies, seen from above, on the segment from a to b (within the rest tolerance).
bool onSegment(const Vec& c, const Vec& a, const Vec& b)
{
    const double length = horizontalDistance(a, b);
    if (length <= restTolerance)
        return horizontalDistance(c, a) <= restTolerance;
    const double along = ((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / (length * length);
    return along >= 0.0 && along <= 1.0 && distanceFromVerticalPlane(c, a, b) <= restTolerance;
}

// Whether c lies, seen from above, inside the triangle a, b, d (not a flat one).
bool inTriangle(const Vec& c, const Vec& a, const Vec& b, const Vec& d)
{
    if (std::fabs(signedArea(a, b, d)) <= restTolerance * restTolerance)
        return false;
    const double s1 = signedArea(a, b, c);
    const double s2 = signedArea(b, d, c);
    const double s3 = signedArea(d, a, c);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

// Whether the centre of gravity lies, seen from above, within the points' span: on a segment
// between two of them or inside a triangle of three.
bool withinSpan(const Vec& c, const std::vector<ActivePoint>& points)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i; j < points.size(); ++j)
        {
            if (onSegment(c, points[i].tilted, points[j].tilted))
                return true;
            for (std::size_t k = j + 1; k < points.size(); ++k)
                if (inTriangle(c, points[i].tilted, points[j].tilted, points[k].tilted))
                    return true;
        }
    return false;
}

// The loads on the active pick points against the weight: their sum, the largest, and their
// moment about the tilted centre of gravity in the horizontal plane.
struct LoadBalance
{
    bool present = false;
    std::string missing; // an active point without a load
    double weight = 0.0;
    double sum = 0.0;
    double largest = 0.0;
    double moment = 0.0;
    bool cogWithinSpan = false;
};

LoadBalance loadBalanceOf(const Rig& rig)
{
    LoadBalance balance;
    balance.weight = rig.weight();
    const auto forces = flownOf(rig).getActivePickPointForces();
    if (!forces)
        return balance;
    balance.present = true;
    const Vec cog = rig.cluster->getClusterCenterOfGravity();
    const auto points = activePoints(*rig.cluster);
    balance.cogWithinSpan = withinSpan(cog, points);
    double mx = 0.0;
    double my = 0.0;
    for (const auto& point : points)
    {
        const auto component = forces->find(point.uid);
        if (component == forces->end() || component->second.count(point.name) == 0)
        {
            balance.missing = point.name;
            continue;
        }
        const double f = component->second.at(point.name).z;
        balance.sum += f;
        balance.largest = std::max(balance.largest, f);
        mx += f * (point.tilted.x - cog.x);
        my += f * (point.tilted.y - cog.y);
    }
    balance.moment = std::hypot(mx, my);
    return balance;
}

::testing::AssertionResult balanced(const LoadBalance& b)
{
    if (!b.present)
        return ::testing::AssertionFailure() << "no loads";
    if (!b.missing.empty())
        return ::testing::AssertionFailure() << "no load on " << b.missing;
    const double allowed = relativeTolerance * b.weight;
    if (std::fabs(b.sum - b.weight) > allowed)
        return ::testing::AssertionFailure() << "loads sum to " << b.sum << " N, weight " << b.weight << " N";
    if (b.cogWithinSpan && b.largest > b.weight + allowed)
        return ::testing::AssertionFailure() << "a load of " << b.largest << " N exceeds the weight " << b.weight
                                             << " N with the centre of gravity within the points' span";
    if (b.moment > allowed)
        return ::testing::AssertionFailure() << "moment " << b.moment << " N m about the centre of gravity";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult atRest(const model::LoudspeakerClusterImpl& cluster)
{
    const auto distance = restDistance(cluster);
    if (!distance)
        return ::testing::AssertionFailure() << "no resting place for these pick points";
    if (!(*distance < restTolerance))
        return ::testing::AssertionFailure() << "centre of gravity " << *distance << " m off its rest";
    return ::testing::AssertionSuccess();
}

// What two hung stacks must share: roll, pitch, active points and their loads.
struct HangState
{
    double roll = 0.0;
    double pitch = 0.0;
    std::vector<std::string> names;
    std::map<std::string, double> loads; // grid and bar names do not collide
    double weight = 0.0;
};

HangState stateOf(const Rig& rig)
{
    HangState state;
    const Orientation o = rig.orientation();
    state.roll = o.roll;
    state.pitch = o.pitch;
    for (const auto& [uid, list] : rig.cluster->getActivePickPointNames())
        state.names.insert(state.names.end(), list.begin(), list.end());
    std::sort(state.names.begin(), state.names.end());
    state.weight = rig.weight();
    if (const auto forces = flownOf(rig).getActivePickPointForces())
        for (const auto& [uid, byName] : *forces)
            for (const auto& [name, force] : byName)
                state.loads[name] = force.z;
    return state;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return "{" + text + "}";
}

// The same hang as reference (named in the message by its label).
::testing::AssertionResult sameHang(const HangState& actual, const HangState& reference,
                                    const char* label = "built in one go")
{
    if (std::fabs(actual.roll - reference.roll) > angleTolerance)
        return ::testing::AssertionFailure() << "roll " << actual.roll << ", " << label << " " << reference.roll;
    if (std::fabs(actual.pitch - reference.pitch) > angleTolerance)
        return ::testing::AssertionFailure() << "pitch " << actual.pitch << ", " << label << " " << reference.pitch;
    if (actual.names != reference.names)
        return ::testing::AssertionFailure() << "active " << joined(actual.names) << ", " << label << " "
                                             << joined(reference.names);
    if (actual.loads.size() != reference.loads.size())
        return ::testing::AssertionFailure() << actual.loads.size() << " loads, " << label << " " << reference.loads.size();
    for (const auto& [name, load] : reference.loads)
    {
        const auto found = actual.loads.find(name);
        if (found == actual.loads.end())
            return ::testing::AssertionFailure() << "no load on " << name;
        if (std::fabs(found->second - load) > relativeTolerance * reference.weight)
            return ::testing::AssertionFailure() << "load on " << name << ' ' << found->second << " N, " << label << " "
                                                 << load << " N";
    }
    return ::testing::AssertionSuccess();
}

// Hung from "2" the stack rolls; the lateral pair then takes it over, the stack changes under it,
// and the pair with "2" between its twins ends as one row of three.
TEST(HangAtRest, LoadsBalanceTheWeightAfterEveryChangeUnderTheLateralPair)
{
    Rig rig({ "0", "5", "0" }, false);
    struct Step
    {
        const char* what;
        std::function<bool(Rig&)> change;
    };
    const std::vector<Step> steps{
        { "hung from 2", [](Rig& r) { return r.ask(hangFrom({ "2" })); } },
        { "hung from the pair 4", [](Rig& r) { return r.ask(hangFrom({ "4" })); } },
        { "a cabinet added below", [](Rig& r) { return r.add(r.cabinets.size(), "5"); } },
        { "the second cabinet removed", [](Rig& r) { return r.remove(1); } },
        { "the first cabinet splayed", [](Rig& r) { return r.splay(0, "5"); } },
        { "hung from 4 and 2", [](Rig& r) { return r.ask(hangFrom({ "4", "2" })); } },
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE(step.change(rig)) << step.what;
        EXPECT_TRUE(balanced(loadBalanceOf(rig))) << step.what;
    }
    EXPECT_NE(double(rig.orientation().roll), 0.0) << "the stack never rolled: the table shows nothing";
}

TEST(HangAtRest, UpdatingThePitchOfALateralPairKeepsItHungAtRestOrAtTheAskedPitch)
{
    struct Case
    {
        const char* what;
        bool withBar;
        std::vector<Request> before;
        double pitchDegrees;
        std::vector<std::string> active;
        bool atAskedPitch; // else at rest from the pair
    };
    const std::vector<Case> cases{
        { "a bare pair", false, { hangFrom({ "4" }) }, 5, { "4", "4Negative" }, false },
        { "a bare pair after a roll", false, { hangFrom({ "2" }), hangFrom({ "4" }) }, 5, { "4", "4Negative" }, false },
        { "a pair with the pullback point", true, { hangFrom({ "4" }, 0.0, true) }, 5, { "4", "4Negative", "P" }, true },
        { "a pair with the pullback point after a roll", true, { hangFrom({ "2" }), hangFrom({ "4" }, 0.0, true) }, -3,
          { "4", "4Negative", "P" }, true },
        { "two rows of the centre plane", false, { hangFrom({ "1", "3" }, 0.0) }, 5, { "1", "3" }, true },
    };
    for (const auto& c : cases)
    {
        Rig rig({ "0", "5", "0" }, c.withBar);
        for (const auto& request : c.before)
            ASSERT_TRUE(rig.ask(request)) << c.what << ": " << describe(request);
        EXPECT_TRUE(rig.ask(updatePitchTo(c.pitchDegrees))) << c.what;
        EXPECT_EQ(stateOf(rig).names, c.active) << c.what;
        if (c.atAskedPitch)
            EXPECT_NEAR(rig.orientation().pitch, c.pitchDegrees * radiansPerDegree, angleTolerance) << c.what;
        else
            EXPECT_TRUE(atRest(*rig.cluster)) << c.what;
    }
}

// Two rows pitched so that the centre of gravity lies beyond one of them: the front row carries
// more than the weight and the back one pulls down, and still the loads add up to the weight and
// hold the stack without a moment.
TEST(HangAtRest, LoadsBalanceTheWeightWithTheCentreOfGravityBeyondTheRows)
{
    struct Case
    {
        const char* what;
        bool withBar;
        std::vector<Request> requests;
    };
    const std::vector<Case> cases{
        { "2 and 3 pitched forward", false, { hangFrom({ "2", "3" }, -4.0) } },
        { "2 and the pullback point pitched forward", true, { hangFrom({ "2" }, -4.0, true) } },
        { "the pair and the pullback point pitched forward after a roll", true,
          { hangFrom({ "2" }), hangFrom({ "4" }, -3.0, true) } },
    };
    for (const auto& c : cases)
    {
        Rig rig({ "0", "5", "0" }, c.withBar);
        for (const auto& request : c.requests)
            ASSERT_TRUE(rig.ask(request)) << c.what << ": " << describe(request);
        const LoadBalance balance = loadBalanceOf(rig);
        ASSERT_FALSE(balance.cogWithinSpan) << c.what << ": the centre of gravity lies between the rows";
        EXPECT_TRUE(balanced(balance)) << c.what;
    }
}

TEST(HangAtRest, ARefusedRequestChangesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<Request> before;
        Request refused;
    };
    const std::vector<Case> cases{
        { "a pitch update with no point active", {}, updatePitchTo(5) },
        { "three names after a roll", { hangFrom({ "2" }) }, hangFrom({ "1", "2", "3" }, 5.0) },
        { "a pitch update naming a point", { hangFrom({ "2" }), hangFrom({ "4" }) },
          Request{ ClusterConfig::updatePitch, { "1" }, false, 5.0 } },
    };
    for (const auto& c : cases)
    {
        Rig rig({ "0", "5", "0" }, false);
        for (const auto& request : c.before)
            ASSERT_TRUE(rig.ask(request)) << c.what << ": " << describe(request);
        const HangState before = stateOf(rig);
        const Orientation orientationBefore = rig.orientation();
        StderrCapture quiet;
        EXPECT_FALSE(rig.ask(c.refused)) << c.what;
        quiet.text();
        EXPECT_TRUE(sameHang(stateOf(rig), before, "before")) << c.what;
        EXPECT_EQ(double(rig.orientation().roll), double(orientationBefore.roll)) << c.what;
        EXPECT_EQ(double(rig.orientation().pitch), double(orientationBefore.pitch)) << c.what;
    }
}

// Two rows on the centre plane at a pitch the client gives: a removal leaves the roll where the
// smaller stack hung the same way rests.
TEST(HangAtRest, ARemovalUnderTwoRowsRollsToTheRestOfTheSmallerStack)
{
    for (const double pitch : { 5.0, 8.7, 10.5 })
    {
        Rig rig({ "0", "0" }, false);
        ASSERT_TRUE(rig.ask(hangFrom({ "1", "3" }, pitch))) << pitch;
        ASSERT_TRUE(rig.remove(1)) << pitch;
        Rig oneBox({ "0" }, false);
        ASSERT_TRUE(oneBox.ask(hangFrom({ "1", "3" }, pitch))) << pitch;
        EXPECT_NEAR(rig.orientation().roll, oneBox.orientation().roll, angleTolerance) << "at " << pitch << " deg";
        EXPECT_NEAR(rig.orientation().pitch, pitch * radiansPerDegree, angleTolerance) << "at " << pitch << " deg";
        EXPECT_TRUE(atRest(*rig.cluster)) << "at " << pitch << " deg";
    }
}

// The stack grows one cabinet at a time, every third splayed so that the long stacks curve; at
// each length it is levelled, cleared and hung afresh from each centre point.
TEST(HangAtRest, AFreshSinglePointHangPutsTheCentreOfGravityBelowThePoint)
{
    Rig rig({}, false);
    for (std::size_t count = 1; count <= 24; ++count)
    {
        rig.cluster->clearActivePickPoints();
        rig.cluster->setOrientation(Orientation(0.0, 0.0, 0.0));
        ASSERT_TRUE(rig.add(count - 1, count % 3 == 0 ? "5" : "0")) << count;
        for (const char* point : { "1", "2", "3" })
        {
            rig.cluster->clearActivePickPoints();
            rig.cluster->setOrientation(Orientation(0.0, 0.0, 0.0));
            ASSERT_TRUE(rig.ask(hangFrom({ point }))) << count << " cabinets from " << point;
            EXPECT_TRUE(atRest(*rig.cluster)) << count << " cabinets from " << point;
        }
    }
}

// Under one point and under the pair, a change of the stack leaves it hanging as the final stack
// built in one go and given the same requests.
TEST(HangAtRest, AChangeUnderOnePointOrThePairHangsAsTheStackBuiltInOneGo)
{
    struct Change
    {
        const char* what;
        std::function<bool(Rig&)> apply;
    };
    const std::vector<Change> changes{
        { "an add", [](Rig& r) { return r.add(r.cabinets.size(), "5"); } },
        { "an insertion", [](Rig& r) { return r.add(1, "0"); } },
        { "a removal", [](Rig& r) { return r.remove(1); } },
        { "a splay change", [](Rig& r) { return r.splay(2, "5"); } },
    };
    const std::vector<std::pair<const char*, std::vector<Request>>> hangs{
        { "one point", { hangFrom({ "1" }) } },
        { "the pair", { hangFrom({ "4" }) } },
        { "the pair after a roll", { hangFrom({ "2" }), hangFrom({ "4" }) } },
        { "4 and 2 after a roll", { hangFrom({ "3" }), hangFrom({ "4", "2" }) } },
    };
    for (const auto& [hung, requests] : hangs)
        for (const auto& change : changes)
        {
            Rig rig({ "0", "5", "0" }, false);
            for (const auto& request : requests)
                ASSERT_TRUE(rig.ask(request)) << hung << ": " << describe(request);
            ASSERT_TRUE(change.apply(rig)) << hung << ", " << change.what;
            const auto reference = builtInOneGo(rig, requests);
            EXPECT_TRUE(sameHang(stateOf(rig), stateOf(*reference))) << hung << ", " << change.what;
        }
}

// Random sequences of changes to the stack and of pick-point requests. After every step the loads
// balance and a stack hung from one row (or from two on the centre plane) rests; every few steps,
// and at the end of a sequence, the stack hangs as the same stack built in one go and given the
// requests that were taken, in order.
TEST(HangAtRest, RandomChangesAndRequestsKeepTheStackAtRest)
{
    constexpr unsigned seed = 20240611;
    constexpr int sequences = 12;
    constexpr int stepsPerSequence = 25;
    constexpr int compareEvery = 8;
    constexpr std::size_t mostCabinets = 8;
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::vector<double> twoRowPitches{ -4.0, 0.0, 5.0, 8.7, 10.5 };
    // From a point further forward the stack hangs at a smaller pitch, whatever the stack: a pitch
    // beyond them all finds the front or the back point, on the stack built in one go as well.
    const std::vector<double> searchPitches{ -60.0, 60.0 };
    const std::vector<std::string> splayNames{ "0", "5" };

    for (int sequence = 0; sequence < sequences; ++sequence)
    {
        const bool withBar = sequence % 3 == 2;
        std::vector<std::string> splays;
        for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i)
            splays.push_back(splayNames[pick(2)]);
        Rig rig(splays, withBar);
        std::vector<Request> taken;
        for (int step = 0; step < stepsPerSequence; ++step)
        {
            std::ostringstream where;
            where << "seed " << seed << ", sequence " << sequence << ", step " << step << ": ";
            const std::size_t kind = pick(6);
            if (kind == 0 && rig.cabinets.size() < mostCabinets)
            {
                const std::size_t position = pick(rig.cabinets.size() + 1);
                where << "add at " << position;
                ASSERT_TRUE(rig.add(position, splayNames[pick(2)])) << where.str();
            }
            else if (kind == 1 && rig.cabinets.size() > 1)
            {
                const std::size_t index = pick(rig.cabinets.size());
                where << "remove " << index;
                ASSERT_TRUE(rig.remove(index)) << where.str();
            }
            else if (kind == 2)
            {
                const std::size_t index = pick(rig.cabinets.size());
                const auto& name = splayNames[pick(2)];
                where << "splay " << index << " to " << name;
                rig.splay(index, name);
            }
            else
            {
                std::vector<Request> choices{
                    hangFrom({ "1" }),
                    hangFrom({ "2" }),
                    hangFrom({ "3" }),
                    hangFrom({ "4" }),
                    hangFrom({ "1", "3" }, twoRowPitches[pick(twoRowPitches.size())]),
                    hangFrom({ "2", "3" }, twoRowPitches[pick(twoRowPitches.size())]),
                    updatePitchTo(twoRowPitches[pick(twoRowPitches.size())]),
                    updatePitchTo(twoRowPitches[pick(twoRowPitches.size())]),
                    hangFrom({ "1", "2", "3" }, 0.0),
                };
                if (withBar)
                {
                    choices.push_back(hangFrom({ "4" }, twoRowPitches[pick(twoRowPitches.size())], true));
                    choices.push_back(hangFrom({ "2" }, twoRowPitches[pick(twoRowPitches.size())], true));
                }
                Request request = choices[pick(choices.size())];
                // A pitch update of a stack hung from one point searches for the point hanging
                // closest to the pitch.
                if (request.action == ClusterConfig::updatePitch && rig.cluster->getNumActivePickPoints() == 1)
                    request.pitchDegrees = searchPitches[pick(searchPitches.size())];
                where << describe(request);
                const HangState before = stateOf(rig);
                bool ok = false;
                {
                    StderrCapture quiet;
                    ok = rig.ask(request);
                    quiet.text();
                }
                if (ok)
                    taken.push_back(request);
                else
                    EXPECT_TRUE(sameHang(stateOf(rig), before, "before")) << where.str() << " refused";
            }
            if (rig.cluster->getNumActivePickPoints() == 0)
                continue;
            EXPECT_TRUE(balanced(loadBalanceOf(rig))) << where.str();
            if (restDistance(*rig.cluster))
                EXPECT_TRUE(atRest(*rig.cluster)) << where.str();
            if (step % compareEvery == compareEvery - 1 || step == stepsPerSequence - 1)
            {
                const auto reference = builtInOneGo(rig, taken);
                EXPECT_TRUE(sameHang(stateOf(rig), stateOf(*reference))) << where.str() << " against built in one go";
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace velmora::testing::hangatrest
