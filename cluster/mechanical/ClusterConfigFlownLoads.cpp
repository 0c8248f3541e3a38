#include "cluster/mechanical/ClusterConfigFlown.h"

#include "cluster/mechanical/RestingHang.h"
#include "cluster/mechanical/RiggedCluster.h"
#include "cluster/mechanical/SupportPolygon.h"
#include "core/Node.h"
#include "core/math/Tolerance.h"
#include "hardware/model/CompressionStrap.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Loads of a flown cluster: the weight shared among the active pick points, the pullback bar's
// point and force, and the force to expect in a compression strap.

namespace velmora::mechanical {

namespace {

constexpr double standardGravity = 9.80665;

// The lever rule for two supports at offsets a0 and a1 from the centre of gravity: the share of
// support k, so that the two shares add up to 1 and leave no moment about the centre of gravity.
// Beyond the span (both supports on one side) one share is negative: a chain that would have to
// push, which the safety check reports. Supports at one offset (no lever) each take the whole.
double leverWeight(double a0, double a1, int k)
{
    if (a1 == a0)
        return 1.0;
    return k == 0 ? a1 / (a1 - a0) : -a0 / (a1 - a0);
}

// The parts of one row's share carried by its points, from their lateral offsets a from the centre
// of gravity. Two points at different offsets share by the lever rule. Three or more are more
// supports than the balance needs: the row is taken as a rigid bar on supports of equal stiffness,
// so the parts vary linearly with the offset, add up to 1 and have no moment about the centre of
// gravity (equal parts when it lies at the offsets' mean). Points at one offset share equally.
std::vector<double> lateralShares(const std::vector<double>& offsets)
{
    const std::size_t n = offsets.size();
    if (n == 2 && offsets[0] != offsets[1])
        return { leverWeight(offsets[0], offsets[1], 0), leverWeight(offsets[0], offsets[1], 1) };
    double mean = 0.0;
    for (const double a : offsets)
        mean += a;
    mean /= static_cast<double>(n);
    double spread = 0.0;
    for (const double a : offsets)
        spread += (a - mean) * (a - mean);
    std::vector<double> parts;
    for (const double a : offsets)
        parts.push_back(1.0 / static_cast<double>(n) - (spread == 0.0 ? 0.0 : mean * (a - mean) / spread));
    return parts;
}

// Of two shares that add up to 1, one that would push goes slack and the other takes the whole.
void slackenPush(double& first, double& second)
{
    if (first < 0.0)
    {
        first = 0.0;
        second = 1.0;
    }
    else if (second < 0.0)
    {
        first = 1.0;
        second = 0.0;
    }
}

// The lateral shares with no point pushing: the point that would push hardest goes slack and the
// others share the row's part again, until none pushes. With the part's point of action within the
// row's span this ends with pulls that still balance about it; the last point left takes the whole.
std::vector<double> pullingLateralShares(const std::vector<double>& offsets)
{
    std::vector<std::size_t> kept(offsets.size());
    std::iota(kept.begin(), kept.end(), std::size_t{ 0 });
    for (;;)
    {
        std::vector<double> keptOffsets;
        for (const std::size_t k : kept)
            keptOffsets.push_back(offsets[k]);
        const auto parts = lateralShares(keptOffsets);
        const auto hardest = std::min_element(parts.begin(), parts.end());
        if (hardest == parts.end() || *hardest >= 0.0)
        {
            std::vector<double> shares(offsets.size(), 0.0);
            for (std::size_t j = 0; j < kept.size(); ++j)
                shares[kept[j]] = parts[j];
            return shares;
        }
        kept.erase(kept.begin() + (hardest - parts.begin()));
    }
}

// Two rows on one vertical line cannot share a vertical load: the lever rule would divide the
// weight by their horizontal separation, which is then nothing but rounding. They count as on one
// line when that separation is at most 1e-9 of their distance apart, the line through them within
// a nanoradian of the vertical. The tolerance scales with the rows' spacing because the rounding
// does: turning a stack's points by its roll and pitch moves them by some 1e-16 of the stack's
// size, far below it, while no hang a rigger can set comes near it, so steep hangs keep their
// loads.
constexpr double verticalLineTolerance = 1e-9;

bool onOneVerticalLine(const math::Vector3T<double>& a, const math::Vector3T<double>& b, double separation)
{
    return std::fabs(separation) <= verticalLineTolerance * (b - a).length();
}

// (b.z - a.z) / (b.x - a.x), 0 when either difference is exactly 0.
double sideSlope(const math::Vector3T<double>& a, const math::Vector3T<double>& b)
{
    const double dx = b.x - a.x;
    const double dz = b.z - a.z;
    if (dx == 0.0 || dz == 0.0)
        return 0.0;
    return dz / dx;
}

bool isFinite(const math::Vector3T<double>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The shares of the rules. With pullOnly, no share comes out negative where the supports hold the
// centre of gravity: a single point, a row or a row's point the rules would have push carries 0
// and the rest take over its part.
std::vector<double> sharesOfRows(const std::vector<math::Vector3T<double>>& points,
                                 const std::vector<std::vector<std::size_t>>& rows, const math::Vector3T<double>& cog,
                                 double acrossX, double acrossY, bool pullOnly)
{
    // The rule shares the weight between two rows apart across the stack; what a third row would
    // carry is not defined.
    if (rows.size() > 2)
        return {};
    // Rows run across the stack, along (acrossX, acrossY) on the floor; a row's offset is taken
    // square to that, a point's position in its row along it.
    const auto offset = [&](std::size_t k) {
        return acrossY * (points[k].x - cog.x) - acrossX * (points[k].y - cog.y);
    };
    const auto position = [&](std::size_t k) {
        return acrossX * (points[k].x - cog.x) + acrossY * (points[k].y - cog.y);
    };
    if (rows.size() == 2
        && onOneVerticalLine(points[rows[0].front()], points[rows[1].front()],
                             offset(rows[1].front()) - offset(rows[0].front())))
        return {};
    // Two single points share along the line through them. Where the centre of gravity lies on
    // that line in plan (a stack at rest) this is the lever across the rows; beside it (a stack a
    // client turned) no two vertical loads hold it, the safety check says so, and the loads at
    // least balance about the line's own direction and add up to the weight.
    if (rows.size() == 2 && rows[0].size() == 1 && rows[1].size() == 1)
    {
        const auto& a = points[rows[0].front()];
        const auto& b = points[rows[1].front()];
        const double lineX = b.x - a.x;
        const double lineY = b.y - a.y;
        const double length = std::hypot(lineX, lineY);
        if (onOneVerticalLine(a, b, length))
            return {};
        const double a0 = (lineX * (a.x - cog.x) + lineY * (a.y - cog.y)) / length;
        const double a1 = (lineX * (b.x - cog.x) + lineY * (b.y - cog.y)) / length;
        std::vector<double> shares(points.size());
        double first = leverWeight(a0, a1, 0);
        double second = leverWeight(a0, a1, 1);
        if (pullOnly)
            slackenPush(first, second);
        shares[rows[0].front()] = first;
        shares[rows[1].front()] = second;
        return shares;
    }
    std::vector<double> rowWeights;
    for (std::size_t row = 0; row < rows.size(); ++row)
        rowWeights.push_back(rows.size() == 2 ? leverWeight(offset(rows[0].front()), offset(rows[1].front()),
                                                            static_cast<int>(row))
                                              : 1.0);
    if (pullOnly && rows.size() == 2)
        slackenPush(rowWeights[0], rowWeights[1]);
    // Each row's part acts where its points share it. A row of one point has no choice; a row of
    // several takes its part where it balances the other row across the stack: under the centre
    // of gravity when the other row can do the same, else where it cancels the other row's moment.
    std::vector<double> targets(rows.size(), 0.0);
    if (rows.size() == 2)
        for (std::size_t row = 0; row < 2; ++row)
        {
            const std::size_t other = 1 - row;
            if (rows[row].size() > 1 && rows[other].size() == 1 && rowWeights[row] != 0.0)
                targets[row] = -rowWeights[other] * position(rows[other].front()) / rowWeights[row];
        }
    // Two rows of several points can each take their part under the centre of gravity only where it
    // lies within both spans. Pulling, each takes it as near under it as the two spans allow: the
    // first row's point of action within its span such that the second's, cancelling its moment,
    // lies within the second's.
    if (pullOnly && rows.size() == 2 && rows[0].size() > 1 && rows[1].size() > 1 && rowWeights[0] > 0.0
        && rowWeights[1] > 0.0)
    {
        const auto span = [&](std::size_t row) {
            double low = position(rows[row].front());
            double high = low;
            for (const std::size_t k : rows[row])
            {
                low = std::min(low, position(k));
                high = std::max(high, position(k));
            }
            return std::make_pair(low, high);
        };
        const auto [low0, high0] = span(0);
        const auto [low1, high1] = span(1);
        const double ratio = rowWeights[1] / rowWeights[0];
        const double low = std::max(low0, -ratio * high1);
        const double high = std::min(high0, -ratio * low1);
        targets[0] = low <= high ? std::clamp(0.0, low, high) : std::clamp(0.0, low0, high0);
        targets[1] = -rowWeights[0] * targets[0] / rowWeights[1];
    }
    std::vector<double> shares(points.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
    {
        std::vector<double> lateralOffsets;
        for (const std::size_t k : rows[row])
            lateralOffsets.push_back(position(k) - targets[row]);
        const auto lateral = pullOnly ? pullingLateralShares(lateralOffsets) : lateralShares(lateralOffsets);
        for (std::size_t j = 0; j < lateral.size(); ++j)
            shares[rows[row][j]] = rowWeights[row] * lateral[j];
    }
    return shares;
}

} // namespace

std::vector<double> ClusterConfigFlown::solvePickpointsLoadDistribution(const std::vector<math::Vector3T<double>>& points,
                                                                        const math::Vector3T<double>& cog) const
{
    // A row is the points at one x offset from the centre of gravity, whatever order they come in.
    std::vector<double> rowOffsets;
    std::vector<std::vector<std::size_t>> rows;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const double dx = points[k].x - cog.x;
        const auto row =
            static_cast<std::size_t>(std::find(rowOffsets.begin(), rowOffsets.end(), dx) - rowOffsets.begin());
        if (row == rowOffsets.size())
        {
            rowOffsets.push_back(dx);
            rows.emplace_back();
        }
        rows[row].push_back(k);
    }
    return shareAmongRows(points, rows, cog, 0.0, 1.0);
}

std::vector<double> ClusterConfigFlown::shareAmongRows(const std::vector<math::Vector3T<double>>& points,
                                                       const std::vector<std::vector<std::size_t>>& rows,
                                                       const math::Vector3T<double>& cog, double acrossX, double acrossY)
{
    auto shares = sharesOfRows(points, rows, cog, acrossX, acrossY, false);
    // A chain cannot push. Where the supports hold the centre of gravity, a chain the rules would
    // have push goes slack and the others share its part again; beyond them no set of pulls holds
    // the stack, the signed shares stand and the safety check says so.
    if (std::none_of(shares.begin(), shares.end(), [](double share) { return share < 0.0; })
        || !withinSupport(points, cog))
        return shares;
    return sharesOfRows(points, rows, cog, acrossX, acrossY, true);
}

bool ClusterConfigFlown::CanPickPointForcesBeCalculated(const std::map<uint64_t, std::vector<ForcePoint>>& points) const
{
    // Points that coincide in the side view, as a lateral pair does, are one point of the line.
    std::vector<math::Vector3T<double>> locations;
    for (const auto& [uid, list] : points)
        for (const auto& point : list)
        {
            const auto sameSideView = [&point](const math::Vector3T<double>& seen) {
                return inOneRow(seen, point.location);
            };
            if (std::none_of(locations.begin(), locations.end(), sameSideView))
                locations.push_back(point.location);
        }
    if (locations.size() < 3)
        return true;
    const double reference = sideSlope(locations.front(), locations.back());
    for (std::size_t k = 1; k + 1 < locations.size(); ++k)
        if (std::fabs(sideSlope(locations.front(), locations[k]) - reference) > 0.01)
            return false;
    return true;
}

std::optional<ClusterConfigFlown::PickPointForces> ClusterConfigFlown::getActivePickPointForces() const
{
    ClusterHold hold(*this);
    const auto active = cluster->getActivePickPoints();
    std::size_t count = 0;
    for (const auto& [uid, list] : active)
        count += list.size();
    if (count == 0)
        return std::nullopt;
    const auto cog = cluster->getClusterCenterOfGravity();
    const double weight = cluster->getWeight();
    // A centre of gravity that cannot be computed (a strap without its points) carries nothing.
    if (!isFinite(cog) || !CanPickPointForcesBeCalculated(active))
        return std::nullopt;
    const double total = weight * standardGravity;
    PickPointForces forces;
    if (active.size() == 1 && count == 1)
    {
        const auto& [uid, list] = *active.begin();
        forces[uid][list.front().name] = ForceVector{ 0.0, 0.0, total };
        return forces;
    }
    const auto rollPitch = cluster->getRollPitch();
    const auto stacked = pickPointLocations(active);
    std::vector<math::Vector3T<double>> tilted;
    for (const auto& location : stacked)
        tilted.push_back(rollPitch.transformPoint(location));
    // Rows are found in the stack frame, where a lateral pair shares its side view exactly; turned
    // by a roll and a pitch its twins would stand a hair apart. They run along the stack's own
    // lateral axis, turned.
    double acrossX = rollPitch(0, 1);
    double acrossY = rollPitch(1, 1);
    const double length = std::hypot(acrossX, acrossY);
    if (!(length > 0.0) || !std::isfinite(length))
        return std::nullopt;
    if (length != 1.0)
    {
        acrossX /= length;
        acrossY /= length;
    }
    const auto shares = shareAmongRows(tilted, pickPointRows(stacked), cog, acrossX, acrossY);
    if (shares.size() != tilted.size())
        return std::nullopt;
    std::size_t k = 0;
    for (const auto& [uid, list] : active)
        for (const auto& point : list)
            forces[uid].emplace(point.name, ForceVector{ 0.0, 0.0, shares[k++] * total });
    return forces;
}

std::optional<math::Vector3T<double>> ClusterConfigFlown::getPullbackPoint() const
{
    ClusterHold hold(*this);
    const auto bar = cluster->getPullbackBar();
    if (!bar || bar == cluster->moduleStack().getChildByIndex<hardware::HardwareComponent>(0))
        return std::nullopt;
    const auto point = bar->getConnectionPoint(Below, "LowerCSPoint", false);
    if (!point)
        return std::nullopt;
    return (cluster->getRollPitch() * bar->getTransform()).transformPoint(point->location);
}

std::optional<ForceVector> ClusterConfigFlown::getPullbackForce() const
{
    ClusterHold hold(*this);
    const auto bar = cluster->getPullbackBar();
    if (!bar)
        return std::nullopt;
    const auto forces = getActivePickPointForces();
    if (!forces)
        return std::nullopt;
    const auto entry = forces->find(bar->getUid());
    if (entry == forces->end() || entry->second.size() != 1)
        return std::nullopt;
    return entry->second.begin()->second;
}

double ClusterConfigFlown::getExpectedCompressionStrapForce() const
{
    ClusterHold hold(*this);
    const auto strap = cluster->getCompressionStrap();
    if (!strap)
        return 0.0;
    const auto pullback = getPullbackForce();
    const double fx = pullback ? pullback->x : 0.0;
    const double fz = pullback ? pullback->z : 0.0;
    const uint64_t count = cluster->getNumComponents();
    auto hook = getMajorConnectionPoint(0, std::string_view("HookPoint"), false);
    if (!hook && count >= 2)
        hook = getMajorConnectionPoint(1, std::string_view("HookPoint"), false);
    // One past the first loudspeaker.
    uint64_t i = 0;
    for (uint64_t k = 0; k < count; ++k)
        if (cluster->moduleStack().getChildByIndex<hardware::Loudspeaker>(k))
        {
            i = k + 1;
            break;
        }
    double staticForce = 0.0;
    const auto pullbackPoint = getPullbackPoint();
    const auto top = i < count ? getMajorConnectionPoint(i, static_cast<PointBitmask>(upper | front), true)
                               : std::optional<ForcePoint>();
    if (hook && pullbackPoint && top)
    {
        // The top point and the pullback point come in the tilted frame; the hook point and the
        // centre of gravity in the stack frame are carried into it, so that the moments are taken
        // in one frame (mixed frames gave forces many times the cluster's weight once pitched).
        const auto rollPitch = cluster->getRollPitch();
        const double m = cluster->getReverseRunningMass(i);
        const auto r = rollPitch.transformPoint(getReverseRunningCenterOfGravity(i));
        const auto h = rollPitch.transformPoint(*hook);
        const auto& c = top->location;
        const auto& p = *pullbackPoint;
        const double a = (c.x - r.x) * standardGravity;
        const double b = c.x - p.x;
        const double q = c.z - p.z;
        const double d = h.x - p.x;
        const double e = h.z - p.z;
        const double s = (d == 0.0 || e == 0.0) ? 0.0 : d / e;
        const double n = a * m - fz * b + fx * q;
        const double denominator = b - q * s;
        const double t = (n == 0.0 || denominator == 0.0) ? 0.0 : n / denominator;
        const double squared = t * t + (s * t) * (s * t);
        staticForce = math::almostZero(squared) ? 0.0 : std::sqrt(squared);
        // A centre of gravity that cannot be computed gives the strap no static force.
        if (!std::isfinite(staticForce))
            staticForce = 0.0;
    }
    return staticForce + std::max(staticForce * strap->getExpForceFraction(), strap->getExpForceAdder());
}

math::Vector3T<double> ClusterConfigFlown::getReverseRunningCenterOfGravity(std::size_t module) const
{
    ClusterHold hold(*this);
    const uint64_t count = cluster->getNumComponents();
    math::Vector3T<double> sum;
    double totalWeight = 0.0;
    for (uint64_t k = module; k < count; ++k)
    {
        const auto component = getModule(k);
        if (!component)
            continue;
        const double w = component->getWeight();
        sum += ClusterConfigFlown::getModuleCenterOfGravity(k) * w;
        totalWeight += w;
    }
    const auto mean = [totalWeight](double numerator) {
        return (numerator == 0.0 || totalWeight == 0.0) ? 0.0 : numerator / totalWeight;
    };
    return { mean(sum.x), mean(sum.y), mean(sum.z) };
}

} // namespace velmora::mechanical
