// A flown stack hangs at rest from its pick points after any change: its centre of gravity lies
// below a single point, or in the vertical plane through a row of points, its loads add up to its
// weight with no moment about the centre of gravity in the directions its points span, and its roll
// and pitch are those of the same stack built in one go and given the same pick-point requests.
//
// The cabinets' centre of gravity lies forward of and beside their centre line, so that a stack
// hung from points on the grid's centre plane rolls as well as pitches.

#include "RiggingFixture.h"

#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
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

// What a rig is built of: the centre of gravity of its "LA" cabinets (by default 2 cm forward and
// 3 cm to the side), the weight of its grid (by default the model's own), the grid's default pick
// points, and whether each cabinet has a default pick point of its own beside its centre line.
struct Models
{
    Vec cabinetCog{ 0.02, 0.03, -0.2 };
    std::optional<double> gridWeight;
    std::vector<std::string> gridDefaults;
    bool cabinetDefaultPoint = false;
};

// A cabinet of the "LA" model with its centre of gravity and pick point as the models say, at the
// splay of that name ("0" or "5").
ComponentPtr splayedCabinet(const std::string& splayName, const Models& models)
{
    const Vec& cog = models.cabinetCog;
    auto builder = lineArrayModel().centerOfGravity({ cog.x, cog.y, cog.z });
    if (models.cabinetDefaultPoint)
        builder.pickPoint("K", { 0.0, 0.2, 0.0 }, 1000).defaultPickpoints({ "K" });
    auto cabinet = builder.build<hardware::LoudspeakerImpl>();
    cabinet->setVerticalCoverageAngle(degrees(10));
    // The cluster's mode: a cabinet takes it only from the pass of a stack in which it can
    // already splay.
    cabinet->setSplayMode(hardware::SplayMode::hardpin);
    EXPECT_TRUE(cabinet->setSplayAngle(splayName)) << splayName;
    return cabinet;
}

// One request as a client sends it: a configuration action with names on the grid and the
// pullback bar's "P" besides, or an orientation the client writes (roll and pitch, no yaw).
struct Request
{
    uint64_t action = ClusterConfig::setPickpoints;
    std::vector<std::string> onGrid;
    bool pullback = false;
    std::optional<double> pitchDegrees;
    std::optional<double> writtenRollDegrees;
};

Request hangFrom(std::vector<std::string> onGrid, std::optional<double> pitchDegrees = std::nullopt, bool pullback = false)
{
    return Request{ ClusterConfig::setPickpoints, std::move(onGrid), pullback, pitchDegrees };
}

Request updatePitchTo(double pitchDegrees)
{
    return Request{ ClusterConfig::updatePitch, {}, false, pitchDegrees };
}

Request defaultPointsAt(double pitchDegrees)
{
    return Request{ ClusterConfig::defaultPickpoints, {}, false, pitchDegrees };
}

Request searchAt(double pitchDegrees)
{
    return Request{ ClusterConfig::optimalPickpointForPitch, {}, false, pitchDegrees };
}

Request writeOrientation(double rollDegrees, double pitchDegrees)
{
    return Request{ 0, {}, false, pitchDegrees, rollDegrees };
}

std::string describe(const Request& request)
{
    std::ostringstream text;
    if (request.writtenRollDegrees)
    {
        text << "orientation written: roll " << *request.writtenRollDegrees << " deg, pitch " << *request.pitchDegrees
             << " deg";
        return text.str();
    }
    switch (request.action)
    {
    case ClusterConfig::updatePitch:
        text << "update pitch";
        break;
    case ClusterConfig::defaultPickpoints:
        text << "default points";
        break;
    case ClusterConfig::optimalPickpointForPitch:
        text << "search a point";
        break;
    default:
        text << "hang from";
    }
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
    Rig(const std::vector<std::string>& splayNames, bool withBar, const Models& chosen = {})
        : models(chosen)
    {
        auto gridModel = topGridModel();
        if (models.gridWeight)
            gridModel.weight(*models.gridWeight);
        if (!models.gridDefaults.empty())
            gridModel.defaultPickpoints(models.gridDefaults);
        grid = gridModel.build();
        {
            // One layout pass for the whole stack.
            model::ScopePauseInternalUpdates batch(cluster.get());
            EXPECT_TRUE(cluster->addComponent(grid));
            for (const auto& name : splayNames)
            {
                cabinets.push_back(splayedCabinet(name, models));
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
        if (request.writtenRollDegrees)
            return cluster->setOrientation(Orientation(*request.writtenRollDegrees * radiansPerDegree,
                                                       *request.pitchDegrees * radiansPerDegree, 0.0));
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
        const auto cabinet = splayedCabinet(splayName, models);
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

    Models models;
    ClusterPtr cluster = newCluster("Flown");
    ComponentPtr grid;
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
    auto rig = std::make_unique<Rig>(like.splays, like.bar != nullptr, like.models);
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

// The offset of each row from the centre of gravity on the floor, taken square to the rows: a row
// runs along the stack's lateral axis, turned by the stack's roll and pitch, so that every point of
// a row has the row's offset.
std::vector<double> rowOffsets(const model::LoudspeakerClusterImpl& cluster,
                               const std::vector<std::vector<ActivePoint>>& rows, const Vec& cog)
{
    const auto rollPitch = cluster.getRollPitch();
    const Vec origin = rollPitch.transformPoint(Vec(0.0, 0.0, 0.0));
    const Vec lateral = rollPitch.transformPoint(Vec(0.0, 1.0, 0.0));
    double alongX = lateral.x - origin.x;
    double alongY = lateral.y - origin.y;
    const double length = std::hypot(alongX, alongY);
    if (length > 0.0)
    {
        alongX /= length;
        alongY /= length;
    }
    else
    {
        alongX = 0.0;
        alongY = 1.0;
    }
    std::vector<double> offsets;
    for (const auto& row : rows)
    {
        const Vec& p = row.front().tilted;
        offsets.push_back(alongY * (p.x - cog.x) - alongX * (p.y - cog.y));
    }
    return offsets;
}

// Whether the centre of gravity lies within the span of the rows, where the lever rule shares the
// weight out without a remainder: always under one row; between two rows when their offsets have
// opposite signs or one of them is zero. The rule shares among two rows only.
bool withinRows(const std::vector<double>& offsets)
{
    if (offsets.size() == 1)
        return true;
    if (offsets.size() != 2)
        return false;
    return (offsets[0] <= 0.0 && offsets[1] >= 0.0) || (offsets[0] >= 0.0 && offsets[1] <= 0.0);
}

// The loads on the active pick points against the weight: whether each is finite, their sum, the
// largest, and their moment about the tilted centre of gravity in the horizontal plane; and where
// the centre of gravity lies against the rows.
struct LoadBalance
{
    bool present = false;
    std::string missing;  // an active point without a load
    std::string infinite; // an active point whose load is not finite
    double weight = 0.0;
    double sum = 0.0;
    double largest = 0.0;
    double moment = 0.0;
    // Its parts: the loads times their offsets from the centre of gravity along x and along y.
    double momentX = 0.0;
    double momentY = 0.0;
    // The same of the loads as a client reads them, each the length of its force: a chain that
    // would push shows as a pull.
    double answeredSum = 0.0;
    double answeredMomentX = 0.0;
    double answeredMomentY = 0.0;
    int slack = 0; // points that carry nothing
    std::vector<std::vector<ActivePoint>> rows;
    std::vector<double> offsets; // of the rows, square to them
    std::vector<double> rowLoads; // the sum of each row's loads
    bool cogWithinRows = false;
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
    balance.rows = rowsOf(activePoints(*rig.cluster));
    balance.offsets = rowOffsets(*rig.cluster, balance.rows, cog);
    balance.cogWithinRows = withinRows(balance.offsets);
    double mx = 0.0;
    double my = 0.0;
    for (const auto& row : balance.rows)
    {
        double rowLoad = 0.0;
        for (const auto& point : row)
        {
            const auto component = forces->find(point.uid);
            if (component == forces->end() || component->second.count(point.name) == 0)
            {
                balance.missing = point.name;
                continue;
            }
            const double f = component->second.at(point.name).z;
            if (!std::isfinite(f))
                balance.infinite = point.name;
            rowLoad += f;
            balance.sum += f;
            balance.largest = std::max(balance.largest, f);
            mx += f * (point.tilted.x - cog.x);
            my += f * (point.tilted.y - cog.y);
            balance.answeredSum += std::fabs(f);
            balance.answeredMomentX += std::fabs(f) * (point.tilted.x - cog.x);
            balance.answeredMomentY += std::fabs(f) * (point.tilted.y - cog.y);
            if (f == 0.0)
                ++balance.slack;
        }
        balance.rowLoads.push_back(rowLoad);
    }
    balance.moment = std::hypot(mx, my);
    balance.momentX = mx;
    balance.momentY = my;
    return balance;
}

// Every active point has a finite load and the loads add up to the weight; within the rows' span
// none exceeds it and they hold the stack without a moment about its centre of gravity. Beyond the
// rows one row pulls down and the other carries more than the weight (the safety check flags such a
// stack). Two points with the centre of gravity beside their line, a stack that found no rest on
// them, leave the moment across the line whatever their loads (the safety check flags that too).
::testing::AssertionResult balanced(const LoadBalance& b, bool besideTheirLine = false)
{
    if (!b.present)
        return ::testing::AssertionFailure() << "no loads";
    if (!b.missing.empty())
        return ::testing::AssertionFailure() << "no load on " << b.missing;
    if (!b.infinite.empty())
        return ::testing::AssertionFailure() << "the load on " << b.infinite << " is not finite";
    const double allowed = relativeTolerance * b.weight;
    if (std::fabs(b.sum - b.weight) > allowed)
        return ::testing::AssertionFailure() << "loads sum to " << b.sum << " N, weight " << b.weight << " N";
    if (!b.cogWithinRows)
        return ::testing::AssertionSuccess();
    if (b.largest > b.weight + allowed)
        return ::testing::AssertionFailure() << "a load of " << b.largest << " N exceeds the weight " << b.weight
                                             << " N";
    if (b.moment > allowed && !besideTheirLine)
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

// Metres in plan: how far a turned point may stray from a line and still lie on it (turning moves
// points by rounding only), and how far the centre of gravity may lie from its supports, or from
// the line they span, and still count as held there.
constexpr double lineTolerance = 1e-9;
constexpr double supportMargin = 1e-6;

double planCross(const Vec& o, const Vec& a, const Vec& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double planDistanceFromSegment(const Vec& c, const Vec& a, const Vec& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    double t = squared > 0.0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / squared : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(c.x - (a.x + t * dx), c.y - (a.y + t * dy));
}

// How far c lies in plan from the convex hull of the points, without building the hull: the hull
// is the union of the triangles of its points, and a point outside lies nearest to the segment
// between two of them that is its edge.
double planDistanceFromHull(const std::vector<Vec>& points, const Vec& c)
{
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k)
            {
                const double turn = planCross(points[i], points[j], points[k]);
                if (turn == 0.0)
                    continue;
                const double sides[3] = { planCross(points[i], points[j], c), planCross(points[j], points[k], c),
                                          planCross(points[k], points[i], c) };
                if (std::all_of(std::begin(sides), std::end(sides), [turn](double s) { return s * turn >= 0.0; }))
                    return 0.0;
            }
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j)
            nearest = std::min(nearest, planDistanceFromSegment(c, points[i], points[j]));
    return nearest;
}

// The directions the points span in plan: none (they stand at one place), one (along the unit
// vector u, the line through the two farthest apart) or both; and how far c lies from what they span.
struct PlanSpan
{
    int directions = 0;
    double ux = 0.0;
    double uy = 0.0;
    double offSpan = 0.0;
};

PlanSpan planSpanOf(const std::vector<Vec>& points, const Vec& c)
{
    PlanSpan span;
    const auto [first, second] = hangcheck::farthestApartInPlan(points);
    const Vec* a = &points[first];
    const Vec* b = &points[second];
    const double length = std::hypot(b->x - a->x, b->y - a->y);
    if (length <= lineTolerance)
    {
        span.offSpan = std::hypot(c.x - a->x, c.y - a->y);
        return span;
    }
    span.ux = (b->x - a->x) / length;
    span.uy = (b->y - a->y) / length;
    const auto beside = [&](const Vec& p) { return std::fabs(span.ux * (p.y - a->y) - span.uy * (p.x - a->x)); };
    const bool onOneLine =
        std::all_of(points.begin(), points.end(), [&](const Vec& p) { return beside(p) <= lineTolerance; });
    span.directions = onOneLine ? 1 : 2;
    span.offSpan = span.directions == 1 ? beside(c) : 0.0;
    return span;
}

std::vector<Vec> tiltedOf(const std::vector<std::vector<ActivePoint>>& rows)
{
    std::vector<Vec> points;
    for (const auto& row : rows)
        for (const auto& point : row)
            points.push_back(point.tilted);
    return points;
}

// The statics of the loads, wherever the centre of gravity lies: they add up to the weight, and
// their moment about the centre of gravity in plan vanishes in every direction the points span,
// both when they do not stand on one line or the centre of gravity lies on theirs, else along
// their line only (the moment across it is the weight times the distance, whatever the loads).
::testing::AssertionResult staticallyBalanced(const LoadBalance& b, const Vec& cog)
{
    if (std::fabs(b.sum - b.weight) > relativeTolerance * b.weight)
        return ::testing::AssertionFailure() << "loads sum to " << b.sum << " N, weight " << b.weight << " N";
    const PlanSpan span = planSpanOf(tiltedOf(b.rows), cog);
    const double allowed = supportMargin * b.weight;
    if (span.directions == 2 || span.offSpan <= supportMargin)
    {
        if (std::hypot(b.momentX, b.momentY) > allowed)
            return ::testing::AssertionFailure() << "moment (" << b.momentX << ", " << b.momentY
                                                 << ") N m about the centre of gravity, which the "
                                                 << (span.directions == 2 ? "points surround" : "points' line holds");
    }
    else if (span.directions == 1)
    {
        const double along = b.momentX * span.ux + b.momentY * span.uy;
        if (std::fabs(along) > allowed)
            return ::testing::AssertionFailure() << "moment " << along << " N m along the line of the points, "
                                                 << span.offSpan << " m beside it";
    }
    return ::testing::AssertionSuccess();
}

// Loads on a stack that the safety check lets hang: its centre of gravity lies within the hull of
// its points in plan, and the loads hold it without a moment in any direction, as they are and as
// a client reads them: no chain pushes.
::testing::AssertionResult heldWithinItsSupports(const LoadBalance& b, const Vec& cog)
{
    const double outside = planDistanceFromHull(tiltedOf(b.rows), cog);
    if (outside > supportMargin)
        return ::testing::AssertionFailure() << "centre of gravity " << outside << " m outside the points' hull";
    if (std::hypot(b.momentX, b.momentY) > supportMargin * b.weight)
        return ::testing::AssertionFailure() << "moment (" << b.momentX << ", " << b.momentY
                                             << ") N m about the centre of gravity";
    if (std::fabs(b.answeredSum - b.weight) > relativeTolerance * b.weight)
        return ::testing::AssertionFailure() << "the loads as answered sum to " << b.answeredSum << " N, weight "
                                             << b.weight << " N: a chain pushes";
    if (std::hypot(b.answeredMomentX, b.answeredMomentY) > supportMargin * b.weight)
        return ::testing::AssertionFailure() << "the loads as answered leave a moment (" << b.answeredMomentX << ", "
                                             << b.answeredMomentY << ") N m about the centre of gravity";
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

// The share of row k of two rows at offsets a0 and a1 from the centre of gravity: the two add up to
// 1 and have no moment about it, one of them negative when both rows lie on one side.
double leverShare(double a0, double a1, std::size_t k)
{
    if (a1 == a0)
        return 1.0;
    return k == 0 ? a1 / (a1 - a0) : -a0 / (a1 - a0);
}

// Two rows pitched so far that the centre of gravity lies beyond both: the loads still add up to
// the weight without a moment across the rows, the far row pulling down and the near one carrying
// more than the weight; the safety check flags the stack as unsafe, with the centre of gravity
// outside its suspension, unless an earlier finding has already made it unsafe (then the centre of
// gravity is not judged).
TEST(HangAtRest, BeyondTheRowsTheLoadsBalanceWithOneRowPullingDownAndTheStackIsUnsafe)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> splays;
        bool withBar;
        std::vector<Request> requests;
        std::vector<uint64_t> warnings;
    };
    const std::vector<Case> cases{
        { "2 and 3 pitched forward", { "0", "5" }, false, { hangFrom({ "2", "3" }, -4.0) },
          { ClusterConfig::cogXAboveMax } },
        { "1 and 2 pitched back", { "0", "5" }, false, { hangFrom({ "1", "2" }, 10.0) },
          { ClusterConfig::cogXBelowMin } },
        // The line through the points runs out at an angle in plan: beyond its end the centre of
        // gravity lies to the side of both points as well.
        { "2 and the pullback point pitched forward", { "0", "5" }, true, { hangFrom({ "2" }, -4.0, true) },
          { ClusterConfig::cogXAboveMax, ClusterConfig::cogYAboveMax } },
        { "the pair and the pullback point pitched forward after a roll", { "0", "5" }, true,
          { hangFrom({ "2" }), hangFrom({ "4" }, -3.0, true) }, { ClusterConfig::cogXAboveMax } },
        { "three cabinets, the pair and the pullback point pitched forward after a roll", { "0", "5", "0" }, true,
          { hangFrom({ "2" }), hangFrom({ "4" }, -3.0, true) },
          { ClusterConfig::maxUniqueExceeded, ClusterConfig::cogXAboveMax } },
        // Hung from "3" the grid allows two loudspeakers: the box count makes the stack unsafe and
        // its centre of gravity is not judged.
        { "three cabinets, 2 and 3 pitched forward", { "0", "5", "0" }, false, { hangFrom({ "2", "3" }, -4.0) },
          { ClusterConfig::tooManyBoxes, ClusterConfig::maxUniqueExceeded } },
    };
    for (const auto& c : cases)
    {
        Rig rig(c.splays, c.withBar);
        for (const auto& request : c.requests)
            ASSERT_TRUE(rig.ask(request)) << c.what << ": " << describe(request);
        const LoadBalance balance = loadBalanceOf(rig);
        ASSERT_TRUE(balance.present) << c.what;
        ASSERT_EQ(balance.offsets.size(), 2u) << c.what;
        ASSERT_FALSE(balance.cogWithinRows) << c.what << ": the centre of gravity lies between the rows at offsets "
                                            << balance.offsets[0] << " and " << balance.offsets[1] << " m";
        EXPECT_TRUE(balanced(balance)) << c.what;
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_NEAR(balance.rowLoads[k],
                        leverShare(balance.offsets[0], balance.offsets[1], k) * balance.weight,
                        relativeTolerance * balance.weight)
                << c.what << ", row " << k;
        EXPECT_LT(std::min(balance.rowLoads[0], balance.rowLoads[1]), 0.0) << c.what << ": no row pulls down";
        EXPECT_GT(std::max(balance.rowLoads[0], balance.rowLoads[1]), balance.weight)
            << c.what << ": no row carries more than the weight";

        const auto safety = rig.cluster->evaluateSafety();
        EXPECT_EQ(safety.level, 2) << c.what;
        EXPECT_EQ(safety.warnings, c.warnings) << c.what;
        EXPECT_FALSE(rig.cluster->isItSafe()) << c.what;
        // The rows lie behind the centre of gravity (offsets below 0) or ahead of it.
        const bool rowsBehind = balance.offsets[0] < 0.0;
        const auto judged = std::find_if(c.warnings.begin(), c.warnings.end(), [](uint64_t code) {
            return code == ClusterConfig::cogXAboveMax || code == ClusterConfig::cogXBelowMin;
        });
        if (judged != c.warnings.end())
            EXPECT_EQ(*judged, rowsBehind ? ClusterConfig::cogXAboveMax : ClusterConfig::cogXBelowMin) << c.what;
    }
}

// Cabinets weighing to one side, hung from the pair with "2" between its twins: the three share the
// row as a rigid bar while each of them pulls. Once the centre of gravity lies more than two thirds
// of the way to a twin the far twin would push; it goes slack, and "2" and the near twin hold the
// stack by the lever between them. Either way the stack may hang: its centre of gravity lies
// between the twins.
TEST(HangAtRest, AStackWeighingToOneSideHangsFromThePairAndItsMiddlePointByPullsAlone)
{
    struct Case
    {
        const char* what;
        std::size_t cabinets;
        bool farTwinSlack;
    };
    const std::vector<Case> cases{
        { "one cabinet: the rigid bar pulls everywhere", 1, false },
        { "three cabinets: the far twin would push", 3, true },
    };
    for (const auto& c : cases)
    {
        Models models;
        models.cabinetCog = { 0.02, 0.3, -0.2 };
        Rig rig(std::vector<std::string>(c.cabinets, "0"), false, models);
        ASSERT_TRUE(rig.ask(hangFrom({ "2", "4" }))) << c.what;
        const LoadBalance balance = loadBalanceOf(rig);
        ASSERT_TRUE(balance.present) << c.what;
        ASSERT_EQ(balance.rows.size(), 1u) << c.what;
        const auto& row = balance.rows.front();
        ASSERT_EQ(row.size(), 3u) << c.what;
        const Vec cog = rig.cluster->getClusterCenterOfGravity();
        EXPECT_LT(rig.cluster->evaluateSafety().level, 2) << c.what;
        EXPECT_TRUE(heldWithinItsSupports(balance, cog)) << c.what;
        EXPECT_EQ(balance.slack, c.farTwinSlack ? 1 : 0) << c.what;

        // The positions along the row, for the rigid bar.
        const PlanSpan span = planSpanOf(tiltedOf(balance.rows), cog);
        ASSERT_EQ(span.directions, 1) << c.what;
        std::vector<double> along;
        for (const auto& point : row)
            along.push_back(span.ux * (point.tilted.x - cog.x) + span.uy * (point.tilted.y - cog.y));
        const auto barShares = hangcheck::rigidBarShares(along);
        const auto forces = flownOf(rig).getActivePickPointForces();
        ASSERT_TRUE(forces.has_value()) << c.what;
        double lowestBarShare = 1.0;
        for (std::size_t k = 0; k < row.size(); ++k)
        {
            const double barShare = barShares[k];
            lowestBarShare = std::min(lowestBarShare, barShare);
            const double load = forces->at(row[k].uid).at(row[k].name).z;
            if (!c.farTwinSlack)
                EXPECT_NEAR(load, barShare * balance.weight, relativeTolerance * balance.weight)
                    << c.what << ", " << row[k].name;
            else if (barShare < 0.0)
                EXPECT_EQ(load, 0.0) << c.what << ", " << row[k].name << " would push";
        }
        EXPECT_EQ(lowestBarShare < 0.0, c.farTwinSlack) << c.what << ": the case does not lie where it says";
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
// smaller stack hung the same way rests. Cabinets whose centre of gravity lies far behind the front
// row, against its depth below the rows, roll by tens of degrees, and the rest must be found about
// the line through the rows at the stack's pitch: a roll approached in steps about the stack's own
// axis overshoots there and, when a step stops shrinking, ends at a wrong roll.
TEST(HangAtRest, ARemovalUnderTwoRowsRollsToTheRestOfTheSmallerStack)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> splays;
        Models models;
        std::vector<double> pitches;
        double leastRollDegrees; // of the smaller stack, so that the case rolls as far as meant
    };
    const Models farBehind{ Vec(-2.2, 0.25, -0.1), 0.0 };
    const std::vector<Case> cases{
        { "two cabinets", { "0", "0" }, {}, { 5.0, 8.7, 10.5 }, 0.0 },
        { "two cabinets weighted far behind under a weightless grid", { "0", "0" }, farBehind,
          { 5.0, 8.7, 10.5, 15.0, 20.0 }, 15.0 },
        { "three cabinets weighted far behind under a weightless grid", { "0", "0", "0" }, farBehind,
          { 8.7, 10.5, 15.0, 20.0 }, 10.0 },
        { "two cabinets weighted at the back edge under a heavy grid", { "0", "0" },
          Models{ Vec(-0.3, 0.3, 0.0), 100.0 }, { 15.0, 20.0 }, 15.0 },
    };
    for (const auto& c : cases)
        for (const double pitch : c.pitches)
        {
            std::ostringstream where;
            where << c.what << " at " << pitch << " deg";
            Rig rig(c.splays, false, c.models);
            ASSERT_TRUE(rig.ask(hangFrom({ "1", "3" }, pitch))) << where.str();
            ASSERT_TRUE(rig.remove(1)) << where.str();
            Rig smaller(rig.splays, false, c.models);
            ASSERT_TRUE(smaller.ask(hangFrom({ "1", "3" }, pitch))) << where.str();
            EXPECT_GE(std::fabs(smaller.orientation().roll), c.leastRollDegrees * radiansPerDegree) << where.str();
            EXPECT_NEAR(rig.orientation().roll, smaller.orientation().roll, angleTolerance) << where.str();
            EXPECT_NEAR(rig.orientation().pitch, pitch * radiansPerDegree, angleTolerance) << where.str();
            EXPECT_TRUE(atRest(*rig.cluster)) << where.str();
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

// Whether the grid's up axis, turned by the stack's roll and pitch, points up.
bool gridUpright(const Rig& rig)
{
    const auto turned = rig.cluster->getRollPitch() * rig.grid->getTransform();
    const Vec up = turned.transformPoint(Vec(0.0, 0.0, 1.0)) - turned.transformPoint(Vec(0.0, 0.0, 0.0));
    return up.z > 0.0;
}

// A request on points that hold the roll (a lateral pair among them) keeps the roll it finds unless
// that roll turns the grid over: no chain holds a grid upside down, so the stack then hangs level
// across at the request's pitch, and stays so when a cabinet is added (the change re-runs the
// request). Points on the centre plane roll the stack themselves, whatever roll it had.
TEST(HangAtRest, ARequestOnPointsHoldingTheRollDoesNotKeepATurnedOverGrid)
{
    enum class Roll
    {
        level,  // 0, at the request's pitch
        kept,   // the roll before the request, at the request's pitch
        asAlone // that of the stack built in one go given the request alone
    };
    struct Case
    {
        const char* what;
        std::vector<Request> before;
        Request request;
        Roll roll;
        bool thenAdd; // a cabinet added afterwards leaves the roll as the request set it
        bool withBar = false;
    };
    const std::vector<Case> cases{
        { "the pair turned over, then the pair and 1", { hangFrom({ "4" }), writeOrientation(180.0, 0.0) },
          hangFrom({ "4", "1" }, 5.0), Roll::level, true },
        { "the pair turned over, then the pair and 3", { hangFrom({ "4" }), writeOrientation(-170.0, -3.0) },
          hangFrom({ "4", "3" }, -8.0), Roll::level, true },
        { "the pair rolled just past a right angle", { hangFrom({ "4" }), writeOrientation(95.0, 2.0) },
          hangFrom({ "4", "1" }, 5.0), Roll::level, true },
        // The pair's points are set before the bar's: the roll they pass through on the way does
        // not count, the one before the request does.
        { "the pair rolled just past a right angle, then the pair and the pullback point",
          { hangFrom({ "4" }), writeOrientation(95.0, 2.0) }, hangFrom({ "4" }, 5.0, true), Roll::level, true, true },
        { "the pair rolled short of a right angle", { hangFrom({ "4" }), writeOrientation(85.0, 0.0) },
          hangFrom({ "4", "1" }, 5.0), Roll::kept, true },
        { "the pair rolled a little", { hangFrom({ "4" }), writeOrientation(-10.0, 4.0) }, hangFrom({ "4", "3" }, -2.0),
          Roll::kept, true },
        // Not after an add: the roll kept is the rest of the hang from 2, which a change finds anew.
        { "the roll of a hang from 2", { hangFrom({ "2" }) }, hangFrom({ "4", "1" }, 5.0), Roll::kept, false },
        { "turned over, then 1 and 3 on the centre plane", { hangFrom({ "4" }), writeOrientation(180.0, 0.0) },
          hangFrom({ "1", "3" }, 5.0), Roll::asAlone, true },
        { "turned over, then 2 alone", { hangFrom({ "4" }), writeOrientation(180.0, 0.0) }, hangFrom({ "2" }),
          Roll::asAlone, true },
    };
    for (const auto& c : cases)
    {
        Rig rig({ "0", "5" }, c.withBar);
        for (const auto& request : c.before)
            ASSERT_TRUE(rig.ask(request)) << c.what << ": " << describe(request);
        const double rollBefore = rig.orientation().roll;
        if (c.roll == Roll::kept)
            ASSERT_NE(rollBefore, 0.0) << c.what << ": no roll to keep";
        ASSERT_TRUE(rig.ask(c.request)) << c.what << ": " << describe(c.request);
        for (const bool added : { false, true })
        {
            if (added && !c.thenAdd)
                break;
            if (added)
                ASSERT_TRUE(rig.add(rig.cabinets.size(), "0")) << c.what << ": the cabinet was refused";
            const char* stage = added ? "after a cabinet was added" : "after the request";
            EXPECT_TRUE(gridUpright(rig)) << c.what << ", " << stage << ": roll " << rig.orientation().roll;
            if (c.roll == Roll::asAlone)
            {
                const auto reference = builtInOneGo(rig, { c.request });
                EXPECT_TRUE(sameHang(stateOf(rig), stateOf(*reference))) << c.what << ", " << stage;
                continue;
            }
            EXPECT_NEAR(rig.orientation().roll, c.roll == Roll::level ? 0.0 : rollBefore, angleTolerance)
                << c.what << ", " << stage;
            EXPECT_NEAR(rig.orientation().pitch, *c.request.pitchDegrees * radiansPerDegree, angleTolerance)
                << c.what << ", " << stage;
        }
    }
}

// Everything else a client reads of a flown stack: the yaw, the update type that a refresh follows,
// the safety level with its warnings, and the active connection options.
struct ReadState
{
    HangState hang;
    double yaw = 0.0;
    int32_t updateType = 0;
    int32_t safetyLevel = 0;
    std::vector<uint64_t> warnings;
    std::vector<std::string> options;
};

ReadState readStateOf(const Rig& rig)
{
    ReadState state;
    state.hang = stateOf(rig);
    state.yaw = rig.orientation().yaw;
    state.updateType = flownOf(rig).getType();
    const auto safety = rig.cluster->evaluateSafety();
    state.safetyLevel = safety.level;
    state.warnings = safety.warnings;
    for (const auto& component : rig.cluster->getChildren<hardware::HardwareComponent>())
        for (const auto& option : component->getActiveConnectionOptions())
            state.options.push_back(std::to_string(component->getUid()) + ":" + option.getName());
    return state;
}

::testing::AssertionResult unchanged(const ReadState& actual, const ReadState& before)
{
    if (const auto same = sameHang(actual.hang, before.hang, "before"); !same)
        return same;
    if (actual.yaw != before.yaw)
        return ::testing::AssertionFailure() << "yaw " << actual.yaw << ", before " << before.yaw;
    if (actual.updateType != before.updateType)
        return ::testing::AssertionFailure() << "update type " << actual.updateType << ", before " << before.updateType;
    if (actual.safetyLevel != before.safetyLevel || actual.warnings != before.warnings)
        return ::testing::AssertionFailure() << "safety level " << actual.safetyLevel << " with "
                                             << actual.warnings.size() << " warnings, before " << before.safetyLevel
                                             << " with " << before.warnings.size();
    if (actual.options != before.options)
        return ::testing::AssertionFailure() << actual.options.size() << " active connection options, before "
                                             << before.options.size();
    return ::testing::AssertionSuccess();
}

bool hasCode(const std::vector<uint64_t>& warnings, uint64_t code)
{
    return std::find(warnings.begin(), warnings.end(), code) != warnings.end();
}

// The stack is unsafe for one of the codes, unless an earlier finding has already made it unsafe:
// its suspension is then not judged.
::testing::AssertionResult unsafeFor(const model::LoudspeakerClusterImpl& cluster, const std::vector<uint64_t>& codes)
{
    const auto safety = cluster.evaluateSafety();
    if (safety.level != 2)
        return ::testing::AssertionFailure() << "safety level " << safety.level;
    for (const uint64_t earlier : { ClusterConfig::tooManyBoxes, ClusterConfig::totalSplayExceeded,
                                    ClusterConfig::pitchOutOfLimits })
        if (hasCode(safety.warnings, earlier))
            return ::testing::AssertionSuccess();
    for (const uint64_t code : codes)
        if (hasCode(safety.warnings, code))
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "level 2 without the warning";
}

// A stack not at rest says so with a centre-of-gravity warning.
::testing::AssertionResult unsafeAsNotAtRest(const model::LoudspeakerClusterImpl& cluster)
{
    return unsafeFor(cluster, { ClusterConfig::cogXAboveMax, ClusterConfig::cogXBelowMin, ClusterConfig::cogYAboveMax,
                                ClusterConfig::cogYBelowMin, ClusterConfig::cogZAboveMax });
}

// Hung from one row, the centre of gravity lies below it: below the point, or below the line through
// the row's farthest points, square to that line.
::testing::AssertionResult belowItsRow(const model::LoudspeakerClusterImpl& cluster, const std::vector<ActivePoint>& row)
{
    const Vec cog = cluster.getClusterCenterOfGravity();
    const ActivePoint* a = &row.front();
    const ActivePoint* b = a;
    for (const auto& p : row)
        for (const auto& q : row)
            if (horizontalDistance(p.tilted, q.tilted) > horizontalDistance(a->tilted, b->tilted))
            {
                a = &p;
                b = &q;
            }
    double depth = a->tilted.z - cog.z;
    const Vec u = b->tilted - a->tilted;
    if (u.lengthSquared() > 0.0)
    {
        const Vec d = cog - a->tilted;
        depth = -(d - u * (d.dot(u) / u.dot(u))).z;
    }
    if (depth > 0.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre of gravity " << -depth << " m above its row";
}

// Random sequences of changes to the stack, of pick-point requests (one point, the pair, the pair
// with the point between its twins, two rows of the grid or a grid point and the pullback point
// below the stack, at pitches up to +-90 degrees; the default points and then a search for a
// point) and, in every other sequence, of orientations a client writes, rolled near 0 or near 180
// degrees. After every step:
// - the stack is never turned over unless a client turned it so and it has not been upright since;
// - unless a client has placed it since its last hang: a stack hung from one row rests below the
//   row; from two rows on the centre plane at the upright rest nearest roll 0 that a scan of the
//   roll finds, else level across and unsafe;
// - loads on the active points only with a signed sum equal to the weight or a stack that is
//   unsafe, held to the weight within the rows, and never on two rows one above the other; where
//   loads cannot be computed, the safety check says so; two rows clearly apart side by side always
//   have loads;
// - wherever there are loads, placed by a client or not: they add up to the weight and have no
//   moment about the centre of gravity in plan in the directions the points span; and the safety
//   check lets the stack hang (below level 2) only with its centre of gravity within the hull of
//   its points in plan and loads without a moment in any direction, also as a client reads them
//   (lengths): no chain pushes;
// - a refused request leaves everything a client reads as it was.
// Every few steps, and at the end of a sequence without client orientations or module points, the
// stack hangs as the same stack built in one go and given the requests that were taken, in order.
TEST(HangAtRest, RandomChangesAndRequestsKeepTheStackAtRest)
{
    constexpr unsigned seed = 20240611;
    constexpr int sequences = 16;
    constexpr int stepsPerSequence = 25;
    constexpr int compareEvery = 8;
    constexpr std::size_t mostCabinets = 8;
    // Two rows this far apart square to them, side by side, can share the weight.
    constexpr double rowsApart = 1e-3;
    // How often each check below was reached: a check never reached shows nothing.
    int twoRowsWithin = 0;
    int uprightRests = 0;
    int noUprightRest = 0;
    int turnedOverByClient = 0;
    int refusals = 0;
    int balancedAlongTheirLineOnly = 0;
    int loadsBeyondTheSupports = 0;
    int heldWithinTheSupports = 0;
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto between = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const std::vector<double> twoRowPitches{ -90.0, -45.0, -4.0, 0.0, 5.0, 8.7, 10.5, 30.0, 60.0, 90.0 };
    // From a point further forward the stack hangs at a smaller pitch, whatever the stack: a pitch
    // beyond them all finds the front or the back point, on the stack built in one go as well.
    const std::vector<double> searchPitches{ -60.0, 60.0 };
    const std::vector<std::string> splayNames{ "0", "5" };

    for (int sequence = 0; sequence < sequences; ++sequence)
    {
        const bool withBar = sequence % 3 == 2;
        // A client's orientation does not re-hang the stack and a later change does: the stack
        // built in one go need not hang so.
        const bool clientWrites = sequence % 2 == 1;
        Models models;
        if (sequence % 4 == 1)
            models.cabinetDefaultPoint = true;
        else if (sequence % 4 == 2)
            models.gridDefaults = { "2" };
        else if (sequence % 4 == 3)
            models.gridDefaults = { "1", "3" };
        std::vector<std::string> splays;
        for (std::size_t i = 0, n = 1 + pick(4); i < n; ++i)
            splays.push_back(splayNames[pick(2)]);
        Rig rig(splays, withBar, models);
        std::vector<Request> taken;
        bool comparable = !clientWrites;
        bool clientPlaced = false; // the orientation is the client's: no change has re-hung the stack
        bool clientTurned = false; // a client turned the stack over, and it has not been upright since
        bool searchNext = false;   // the default points were taken: a search for a point follows
        for (int step = 0; step < stepsPerSequence; ++step)
        {
            std::ostringstream where;
            where << "seed " << seed << ", sequence " << sequence << ", step " << step << ": ";
            const std::size_t kind = searchNext ? 6 : pick(7);
            if (kind == 0 && rig.cabinets.size() < mostCabinets)
            {
                const std::size_t position = pick(rig.cabinets.size() + 1);
                where << "add at " << position;
                ASSERT_TRUE(rig.add(position, splayNames[pick(2)])) << where.str();
                clientPlaced = false;
            }
            else if (kind == 1 && rig.cabinets.size() > 1)
            {
                const std::size_t index = pick(rig.cabinets.size());
                where << "remove " << index;
                ASSERT_TRUE(rig.remove(index)) << where.str();
                clientPlaced = false;
            }
            else if (kind == 2)
            {
                const std::size_t index = pick(rig.cabinets.size());
                const auto& name = splayNames[pick(2)];
                where << "splay " << index << " to " << name;
                rig.splay(index, name);
            }
            else if (kind == 3 && clientWrites)
            {
                const double roll = (pick(2) == 0 ? 0.0 : 180.0) + between(-10.0, 10.0);
                const Request request = writeOrientation(roll, between(-30.0, 30.0));
                where << describe(request);
                ASSERT_TRUE(rig.ask(request)) << where.str();
                clientPlaced = true;
                clientTurned = clientTurned || std::cos(roll * radiansPerDegree) < 0.0;
            }
            else
            {
                const auto anyPitch = [&] { return twoRowPitches[pick(twoRowPitches.size())]; };
                std::vector<Request> choices{
                    hangFrom({ "1" }),
                    hangFrom({ "2" }),
                    hangFrom({ "3" }),
                    hangFrom({ "4" }),
                    hangFrom({ "1", "3" }, anyPitch()),
                    hangFrom({ "2", "3" }, anyPitch()),
                    updatePitchTo(anyPitch()),
                    updatePitchTo(anyPitch()),
                    hangFrom({ "1", "2", "3" }, 0.0),
                    hangFrom({ "2", "4" }),
                    defaultPointsAt(anyPitch()),
                };
                if (withBar)
                    for (const char* name : { "1", "2", "3", "4" })
                        choices.push_back(hangFrom({ name }, anyPitch(), true));
                Request request = searchNext ? searchAt(searchPitches[pick(searchPitches.size())])
                                             : choices[pick(choices.size())];
                searchNext = false;
                // A pitch update of a stack hung from one point searches for the point hanging
                // closest to the pitch.
                if (request.action == ClusterConfig::updatePitch && rig.cluster->getNumActivePickPoints() == 1)
                    request.pitchDegrees = searchPitches[pick(searchPitches.size())];
                where << describe(request);
                const ReadState before = readStateOf(rig);
                bool ok = false;
                {
                    StderrCapture quiet;
                    ok = rig.ask(request);
                    quiet.text();
                }
                if (ok)
                {
                    taken.push_back(request);
                    clientPlaced = false;
                    searchNext = request.action == ClusterConfig::defaultPickpoints;
                    // The cabinets' own points: a cabinet added later has none active.
                    comparable = comparable && !(searchNext && models.cabinetDefaultPoint);
                }
                else
                {
                    ++refusals;
                    EXPECT_TRUE(unchanged(readStateOf(rig), before)) << where.str() << " refused";
                }
            }

            const double roll = rig.orientation().roll;
            if (std::cos(roll) < 0.0)
            {
                EXPECT_TRUE(clientTurned) << where.str() << ": turned over, roll " << roll;
                ++turnedOverByClient;
            }
            else
                clientTurned = false;
            if (rig.cluster->getNumActivePickPoints() == 0)
                continue;
            const auto points = activePoints(*rig.cluster);
            const auto rows = rowsOf(points);
            const bool onGridOrBar = std::all_of(points.begin(), points.end(), [&rig](const ActivePoint& p) {
                return p.uid == rig.grid->getUid() || (rig.bar && p.uid == rig.bar->getUid());
            });
            // Without an active point on its grid the stack does not hang.
            const bool hung = std::any_of(points.begin(), points.end(),
                                          [&rig](const ActivePoint& p) { return p.uid == rig.grid->getUid(); });

            const LoadBalance balance = loadBalanceOf(rig);
            if (balance.present)
            {
                const Vec cog = rig.cluster->getClusterCenterOfGravity();
                const PlanSpan span = planSpanOf(tiltedOf(balance.rows), cog);
                const bool besideTheirLine = span.directions == 1 && span.offSpan > supportMargin;
                // Placed by a client, the stack is not at rest: its loads need not hold it without
                // a moment.
                if (clientPlaced)
                    EXPECT_TRUE(balance.missing.empty() && balance.infinite.empty()) << where.str();
                else
                    EXPECT_TRUE(balanced(balance, besideTheirLine)) << where.str();
                // Two rows one above the other cannot share a vertical load.
                if (balance.rows.size() == 2)
                {
                    const Vec between = balance.rows[1].front().tilted - balance.rows[0].front().tilted;
                    EXPECT_GT(std::fabs(balance.offsets[1] - balance.offsets[0]),
                              1e-12 * std::sqrt(between.lengthSquared()))
                        << where.str() << ": loads on two rows on one vertical line";
                }
                if (std::fabs(balance.sum - balance.weight) > relativeTolerance * balance.weight)
                    EXPECT_TRUE(unsafeAsNotAtRest(*rig.cluster))
                        << where.str() << ": loads sum to " << balance.sum << " N, weight " << balance.weight << " N";
                if (balance.rows.size() == 2 && balance.cogWithinRows)
                    ++twoRowsWithin;
                EXPECT_TRUE(staticallyBalanced(balance, cog)) << where.str();
                if (besideTheirLine)
                    ++balancedAlongTheirLineOnly;
                if (planDistanceFromHull(tiltedOf(balance.rows), cog) > supportMargin)
                    ++loadsBeyondTheSupports;
                if (rig.cluster->evaluateSafety().level < 2)
                {
                    ++heldWithinTheSupports;
                    EXPECT_TRUE(heldWithinItsSupports(balance, cog)) << where.str() << ": safe";
                }
            }
            else
            {
                EXPECT_TRUE(unsafeFor(*rig.cluster, { ClusterConfig::cannotCompute })) << where.str() << ": no loads";
                const Vec cog = rig.cluster->getClusterCenterOfGravity();
                const auto offsets = rowOffsets(*rig.cluster, rows, cog);
                const bool apart = rows.size() == 2 && std::fabs(offsets[0] - offsets[1]) > rowsApart;
                EXPECT_FALSE(hung && onGridOrBar && (rows.size() == 1 || apart)) << where.str() << ": no loads";
            }

            if (hung && !clientPlaced && rows.size() == 1)
            {
                EXPECT_TRUE(atRest(*rig.cluster)) << where.str();
                EXPECT_TRUE(belowItsRow(*rig.cluster, rows.front())) << where.str();
            }
            if (hung && !clientPlaced && rows.size() == 2 && allOnCentrePlane(points))
            {
                const auto rollPitch = rig.cluster->getRollPitch();
                const Vec cog = rollPitch.inverse().transformPoint(rig.cluster->getClusterCenterOfGravity());
                const auto rest =
                    nearestUprightRest(cog, rows[0].front().stack, rows[1].front().stack, rig.orientation().pitch);
                if (rest)
                {
                    ++uprightRests;
                    EXPECT_NEAR(roll, *rest, angleTolerance) << where.str() << ": the upright rest nearest roll 0";
                    EXPECT_TRUE(atRest(*rig.cluster)) << where.str();
                }
                else
                {
                    ++noUprightRest;
                    EXPECT_EQ(roll, 0.0) << where.str() << ": no upright rest, level across";
                    EXPECT_TRUE(unsafeAsNotAtRest(*rig.cluster)) << where.str() << ": no upright rest";
                }
            }
            if (comparable && (step % compareEvery == compareEvery - 1 || step == stepsPerSequence - 1))
            {
                const auto reference = builtInOneGo(rig, taken);
                EXPECT_TRUE(sameHang(stateOf(rig), stateOf(*reference))) << where.str() << " against built in one go";
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(twoRowsWithin, 0) << "no two-row hang had its loads held to the weight";
    EXPECT_GT(uprightRests, 0) << "no two-row hang on the centre plane found an upright rest";
    EXPECT_GT(noUprightRest, 0) << "every two-row hang on the centre plane found an upright rest";
    EXPECT_GT(turnedOverByClient, 0) << "no client turned a stack over";
    EXPECT_GT(refusals, 0) << "no request was refused";
    EXPECT_GT(balancedAlongTheirLineOnly, 0) << "no loads on points along a line with the centre of gravity beside it";
    EXPECT_GT(loadsBeyondTheSupports, 0) << "no loads with the centre of gravity outside the points' hull";
    EXPECT_GT(heldWithinTheSupports, 0) << "no stack with loads was let hang";
}

} // namespace
} // namespace velmora::testing::hangatrest
