#include "commands/cluster/LoadingCommands.h"

#include "api/data/PropertyTable.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "commands/cluster/ClusterLookup.h"
#include "core/math/Matrix4x4T.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::commands::cluster {

namespace {

using mechanical::ClusterConfig;
using mechanical::ClusterConfigFlown;
using mechanical::ForceVector;
using Vector = math::Vector3T<double>;

constexpr double g = LoadingCommands::standardGravity;
// 1 / 9.80665 as a double: accessory and module loads are multiplied by it, pick-point loads are
// divided by g (the two may differ in the last bit).
constexpr double perKgf = 0.10197162129779283;
// 25 double epsilons: a squared length below it is no length at all.
constexpr double nearlyZero = 5.551115123125783e-15;
// cos(pi/2) as a double: the quarter turn of the bolt-circle rule keeps this residue.
constexpr double cosQuarterTurn = 6.123233995736766e-17;

struct Row
{
    uint64_t uid;
    std::string name;
    double load;
};
using Rows = std::vector<Row>;
using ForceMap = std::map<std::string, ForceVector>;

double lengthOf(double x, double y, double z)
{
    const double s = x * x + y * y + z * z;
    if (!std::isfinite(s) || s == 0.0 || std::fabs(s) < nearlyZero || std::fabs(s) <= nearlyZero * std::max(std::fabs(s), 0.0))
        return 0.0;
    return std::sqrt(s);
}

double lengthOf(const ForceVector& f)
{
    return lengthOf(f.x, f.y, f.z);
}

// Each coordinate over the length; an exact 0 stays 0, and all are 0 for a length of 0.
Vector unitOf(const Vector& v)
{
    const double length = lengthOf(v.x, v.y, v.z);
    if (length == 0.0)
        return {};
    const auto part = [length](double c) { return c == 0.0 ? 0.0 : c / length; };
    return { part(v.x), part(v.y), part(v.z) };
}

data::PropertyTable loadTable(const Rows& rows)
{
    data::PropertyTable table;
    table.addHeader({ "UID", "Name", "Load" });
    for (const Row& row : rows)
        table.addRow({ row.uid, row.name, row.load });
    return table;
}

// What acts on every module below the first: the pullback point and the external force in the
// x-z plane (pullback force, plus the strap's pull below the module that carries the hook).
struct Externals
{
    Vector pullbackPoint;
    std::optional<ForceVector> pullbackForce;
    double strapX = 0.0;
    double strapZ = 0.0;
    std::optional<std::size_t> hookModule;
};

Externals externalsOf(model::LoudspeakerCluster& cluster, const ClusterConfigFlown& flown)
{
    Externals e;
    if (cluster.hasPullbackBar())
        if (const auto point = flown.getPullbackPoint())
            e.pullbackPoint = *point;
    e.pullbackForce = flown.getPullbackForce();
    // Without a strap, or without a "HookPoint" on the first two modules, the strap adds nothing.
    if (!cluster.hasCompressionStrap())
        return e;
    const double strap = flown.getExpectedCompressionStrapForce();
    std::optional<Vector> hook = flown.getMajorConnectionPoint(0, "HookPoint", false);
    std::size_t hookModule = 0;
    if (!hook && cluster.getNumComponents() >= 2)
    {
        hook = flown.getMajorConnectionPoint(1, "HookPoint", false);
        hookModule = 1;
    }
    if (!hook)
        return e;
    // The hook point comes in the stack frame, the pullback point in the tilted one.
    const Vector u = unitOf(cluster.getRollPitch().transformPoint(*hook) - e.pullbackPoint);
    e.strapX = strap * u.x;
    e.strapZ = strap * u.z;
    e.hookModule = hookModule;
    return e;
}

// The loads on the upper points of module i (i >= 1): the module carries everything from i down
// (mass m with its centre G.x) and the external force E, and passes it to the module above
// through its upper connection points.
ForceMap moduleForces(model::LoudspeakerCluster& cluster, const ClusterConfigFlown& flown, const Externals& ext,
                      std::size_t i)
{
    const auto front = flown.getConnectionPoint(i, static_cast<ClusterConfig::PointBitmask>(5), true);
    const auto rear = flown.getConnectionPoint(i, static_cast<ClusterConfig::PointBitmask>(9), true);
    const double fx = front ? front->location.x : 0.0, fz = front ? front->location.z : 0.0;
    const double rx = rear ? rear->location.x : 0.0, rz = rear ? rear->location.z : 0.0;
    const Vector& p = ext.pullbackPoint;
    double ex = ext.pullbackForce ? ext.pullbackForce->x : 0.0;
    double ez = ext.pullbackForce ? ext.pullbackForce->z : 0.0;
    if (ext.hookModule && *ext.hookModule < i)
    {
        ex += ext.strapX;
        ez += ext.strapZ;
    }
    // The rigging keeps the modules' centre of gravity in the stack frame; the points above are in
    // the tilted frame (after the roll/pitch transform, which also moves the pick point to the
    // origin), so the centre is carried into that frame before moments are taken.
    const double gx = cluster.getRollPitch().transformPoint(flown.getReverseRunningCenterOfGravity(i)).x;
    const double weight = cluster.getReverseRunningMass(i) * g;

    const auto module = cluster.getChildByIndex<hardware::HardwareComponent>(i);
    if (!module)
        return {};
    // The Above points as the module's active connection options make them (false: every stored
    // point of the side, the options' overrides among them), carried into the tilted frame.
    std::vector<std::pair<std::string, Vector>> points;
    const math::Mat4 toTilted = cluster.getRollPitch() * module->getTransform();
    for (const auto& [name, point] : module->getConnectionPoints(mechanical::Above, false))
        points.emplace_back(name, toTilted.transformPoint(point.location));
    if (points.empty())
        return {};

    ForceMap forces;
    const auto type = module->getForceCalcType();
    if (type == hardware::ForceCalcType::BoltCircle)
    {
        const std::size_t n = points.size();
        if (n == 1)
            return {};
        double cx = 0.0, cz = 0.0;
        for (const auto& [name, q] : points)
        {
            cx += q.x;
            cz += q.z;
        }
        cx /= static_cast<double>(n);
        cz /= static_cast<double>(n);
        std::vector<Vector> offsets;
        std::vector<double> radii;
        double sumSquares = 0.0;
        for (const auto& [name, q] : points)
        {
            offsets.emplace_back(q.x - cx, q.y, q.z - cz);
            radii.push_back(lengthOf(offsets.back().x, offsets.back().y, offsets.back().z));
            sumSquares += radii.back() * radii.back();
        }
        const double momentAboutCentre = weight * (cx - gx) - (cx - p.x) * ez + (cz - p.z) * ex;
        const double vertical = ez - weight;
        for (std::size_t k = 0; k < n; ++k)
        {
            const double share = radii[k] * momentAboutCentre;
            const double f = share == 0.0 || sumSquares == 0.0 ? 0.0 : share / sumSquares;
            const Vector& v = offsets[k];
            const Vector u = unitOf({ cosQuarterTurn * v.x + v.z, v.y, -v.x + cosQuarterTurn * v.z });
            forces[points[k].first] = { f * u.x - ex / static_cast<double>(n), f * u.y,
                                        f * u.z - vertical / static_cast<double>(n) };
        }
        return forces;
    }

    const double moment = (p.x - fx) * ez - weight * (gx - fx) - (p.z - fz) * ex;
    const bool centreAngle = type == hardware::ForceCalcType::RCN;
    const double angle = centreAngle ? static_cast<double>(flown.getModuleCenterAngle(i))
                                     : static_cast<double>(flown.getModuleRearLinkAngle(i));
    const double s = std::sin(angle), c = std::cos(angle);
    const double arm = centreAngle ? (rz - fz) * s - (rx - fx) * c : (rz - fz) * c + (rx - fx) * s;
    const double link = arm == 0.0 || moment == 0.0 ? 0.0 : moment / arm;
    // Fetched again for their names; a rear point of the front's name replaces the front's entry.
    if (const auto named = flown.getConnectionPoint(i, static_cast<ClusterConfig::PointBitmask>(5), true))
        forces[named->name] = centreAngle ? ForceVector{ -link * s - ex, 0.0, -link * c - ez + weight }
                                          : ForceVector{ -link * c - ex, 0.0, link * s - ez + weight };
    if (const auto named = flown.getConnectionPoint(i, static_cast<ClusterConfig::PointBitmask>(9), true))
        forces[named->name] = centreAngle ? ForceVector{ link * s, 0.0, link * c } : ForceVector{ link * c, 0.0, -link * s };
    return forces;
}

// The three stages over a flown configuration; the result starts Failed and is only raised.
// Active pick points whose loads cannot be computed fail with no rows: the accessory and module
// loads rest on the pullback force those loads give.
ResultCodes fillRows(model::LoudspeakerCluster& cluster, const ClusterConfigFlown& flown, Rows& pickPoints,
                     Rows& accessories, Rows& components)
{
    ResultCodes result = ResultCodes::Failed;
    // None without active pick points, and none where they are off one side-view line.
    const auto forces = flown.getActivePickPointForces();
    if (cluster.getNumActivePickPoints() != 0 && !forces)
        return result;
    if (forces)
    {
        for (const auto& [uid, byName] : *forces)
            for (const auto& [name, force] : byName)
                pickPoints.push_back({ uid, name, lengthOf(force) / g });
        result = cluster.getConfigurationName() == "Flown" ? ResultCodes::NotReady : ResultCodes::Failed;
        if (!pickPoints.empty())
            result = ResultCodes::Ok;
    }

    if (const auto bar = cluster.getPullbackBar())
        if (const auto force = flown.getPullbackForce())
            if (const auto barPoints = bar->getActivePickPoints(); !barPoints.empty())
            {
                accessories.push_back({ bar->getUid(), barPoints.front().name, lengthOf(*force) * perKgf });
                const auto straps =
                    cluster.getComponentsBySubtype<hardware::CompressionStrap>(hardware::ComponentType::compressionstrap);
                if (!straps.empty() && straps.front())
                    accessories.push_back({ straps.front()->getUid(), straps.front()->getName(),
                                            flown.getExpectedCompressionStrapForce() * perKgf });
                result = ResultCodes::Ok;
            }

    const Externals externals = externalsOf(cluster, flown);
    bool visited = false;
    const auto modules = cluster.getChildren<hardware::HardwareComponent>();
    for (std::size_t i = 0; i < modules.size(); ++i)
    {
        // A strap keeps its position so that the modules after it keep theirs.
        if (!modules[i] || modules[i]->getComponentType() == hardware::ComponentType::compressionstrap)
            continue;
        visited = true;
        if (i == 0)
            continue;
        for (const auto& [name, force] : moduleForces(cluster, flown, externals, i))
            components.push_back({ modules[i]->getUid(), name, lengthOf(force) * perKgf });
    }
    return visited ? ResultCodes::Ok : result;
}

} // namespace

LoadingCommands::~LoadingCommands() = default;

ResultCodes LoadingCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    if (const ResultCodes found = findClusterImpl(request, cluster, uid, ResultCodes::InternalError);
        found != ResultCodes::Ok)
        return found;

    Rows pickPoints, accessories, components;
    ResultCodes result = ResultCodes::Failed;
    if (const auto* flown = dynamic_cast<const ClusterConfigFlown*>(cluster->getConfigPtr()))
        result = fillRows(*cluster, *flown, pickPoints, accessories, components);
    response.add("PickPointLoading", loadTable(pickPoints));
    response.add("FlownAccessoryLoading", loadTable(accessories));
    response.add("ComponentLoading", loadTable(components));
    return result;
}

} // namespace velmora::commands::cluster
