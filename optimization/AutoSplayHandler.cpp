#include "optimization/AutoSplayHandler.h"

#include "acoustics/FieldPoint.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/Orientation.h"
#include "core/logger/StandardErrorWriter.h"
#include "core/math/Tolerance.h"
#include "core/math/Units.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"
#include "optimization/AcousticOptimizer.h"
#include "optimization/CoverageAreas.h"
#include "optimization/CoverageTarget.h"
#include "optimization/CurveAlongS.h"
#include "optimization/GeometricOptimizer.h"
#include "optimization/OvershootKeel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace velmora::optimization {

namespace {

using Guard = std::lock_guard<const Lock>;
using Point = math::Vector3T<double>;

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();
// A tuning line holds at most this many characters; a longer one ends the reading.
constexpr std::size_t longestTuningLine = 63;
// How closely a cut point's bearing must match the cluster's to count as ahead of it, degrees.
constexpr double aheadTolerance = 1e-6;
// How closely the direction from an edge's start to the cut must match the edge's.
constexpr double onEdgeTolerance = 1e-6;

bool samePoint(const Point& a, const Point& b)
{
    return math::almostEqual(a.x, b.x) && math::almostEqual(a.y, b.y) && math::almostEqual(a.z, b.z);
}

bool isFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double lengthOf(const Point& p)
{
    return std::sqrt(dot(p, p));
}

Point scaled(const Point& p, double k)
{
    return { p.x * k, p.y * k, p.z * k };
}

Point pointDifference(const Point& a, const Point& b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

// An angle difference in degrees brought into (-180, 180], so that bearings that name one
// direction compare equal whatever turn they were given with.
double wrappedDegrees(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d > 180.0)
        d -= 360.0;
    else if (d <= -180.0)
        d += 360.0;
    return d;
}

// The vertical plane of a cluster: a point on it, its unit normal and the bearing the cluster
// faces, degrees.
struct ClusterPlane
{
    Point origin;
    Point normal;
    double yawDegrees = 0.0;
};

// The plane stands upright through the cluster's origin and holds the bearing of its yaw, the
// bearing toPlane measures "ahead" against. An unrolled cluster's own side axis is that plane's
// normal already and is taken as it is. A roll tilts the side axis (a flown stack whose weight is
// off its centre line rolls a little under a centre pick point): a plane across it would meet the
// floor beside the heading, and every cut point would read as behind the cluster. A rolled
// cluster is therefore cut by the level normal of its heading.
ClusterPlane planeOf(const model::LoudspeakerCluster& cluster)
{
    ClusterPlane plane;
    const math::Matrix4x4T<double> transform = cluster.getTransform();
    const Orientation turn = cluster.getOrientation();
    plane.origin = transform.transformPoint({ 0.0, 0.0, 0.0 });
    plane.yawDegrees = turn.yaw * math::degreesPerRadian;
    if (turn.roll != 0.0)
    {
        plane.normal = { -std::sin(turn.yaw), std::cos(turn.yaw), 0.0 };
        return plane;
    }
    const Point side = pointDifference(transform.transformPoint({ 0.0, 1.0, 0.0 }), plane.origin);
    const double length = lengthOf(side);
    plane.normal = math::almostZero(length) ? Point{} : scaled(side, 1.0 / length);
    return plane;
}

// Where the closed outline meets the plane, each point once.
std::vector<Point> planeHits(const std::vector<Point>& vertices, const ClusterPlane& plane)
{
    std::vector<Point> hits;
    const auto add = [&hits](const Point& p) {
        if (std::none_of(hits.begin(), hits.end(), [&p](const Point& q) { return samePoint(p, q); }))
            hits.push_back(p);
    };
    for (std::size_t i = 0; i < vertices.size(); ++i)
    {
        const Point& a = vertices[i];
        const Point& b = vertices[(i + 1) % vertices.size()];
        const double edgeLength = lengthOf(pointDifference(b, a));
        const Point d = scaled(pointDifference(b, a), 1.0 / edgeLength);
        const double den = dot(plane.normal, d);
        const double num = dot(plane.normal, pointDifference(plane.origin, a));
        if (math::almostZero(den))
        {
            if (math::almostZero(num))
            {
                add(a);
                add(b);
            }
            continue;
        }
        const double t = num / den;
        const Point p{ a.x + t * d.x, a.y + t * d.y, a.z + t * d.z };
        if (samePoint(p, a))
            add(a);
        else if (samePoint(p, b))
            add(b);
        else
        {
            const Point e = pointDifference(p, a);
            const double along = lengthOf(e);
            const Point u = scaled(e, 1.0 / along);
            if (std::fabs(u.x - d.x) < onEdgeTolerance && std::fabs(u.y - d.y) < onEdgeTolerance &&
                std::fabs(u.z - d.z) < onEdgeTolerance && along <= edgeLength)
                add(p);
        }
    }
    return hits;
}

// The point in the plane: its horizontal distance from the cluster, negative behind it, and its
// height.
PointXZ toPlane(const Point& p, const ClusterPlane& plane)
{
    double dx = p.x - plane.origin.x;
    double dy = p.y - plane.origin.y;
    if (math::almostZero(dx))
        dx = 0.0;
    if (math::almostZero(dy))
        dy = 0.0;
    double distance = std::hypot(dx, dy);
    if (math::almostZero(distance))
        distance = 0.0;
    const double bearing = distance == 0.0 ? 0.0 : std::atan2(dy, dx) * math::degreesPerRadian;
    const bool ahead = std::fabs(wrappedDegrees(bearing - plane.yawDegrees)) < aheadTolerance;
    return { ahead ? distance : -distance, p.z };
}

std::optional<AreaCrossSegment> cutSurface(uint64_t uid, const SurfaceOutline& outline, const ClusterPlane& plane)
{
    const std::vector<Point> hits = planeHits(outline.worldVertices, plane);
    if (hits.size() != 2)
        return std::nullopt;
    Point first = hits[0];
    Point second = hits[1];
    first.z += outline.audienceHeight;
    second.z += outline.audienceHeight;
    PointXZ firstXZ = toPlane(first, plane);
    PointXZ secondXZ = toPlane(second, plane);
    bool swap = false;
    if (!math::almostEqual(firstXZ.x, secondXZ.x))
        swap = secondXZ.x < firstXZ.x;
    else
        swap = math::almostEqual(firstXZ.z, secondXZ.z) || secondXZ.z < firstXZ.z;
    if (swap)
    {
        std::swap(first, second);
        std::swap(firstXZ, secondXZ);
    }
    AreaCrossSegment segment;
    segment.surfaceUid = uid;
    segment.start = first;
    segment.end = second;
    segment.surfaceType = outline.surfaceType;
    segment.startXZ = firstXZ;
    segment.endXZ = secondXZ;
    return segment;
}

// The longest decimal number at the front of text, after white space; empty for no number or one
// that is not finite (a NaN or infinite coefficient would turn the whole target tilt NaN).
std::optional<double> tuningValue(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double meanLevel(const CurveAlongS& curve)
{
    const std::vector<CurveValue> samples = curve.getSamples();
    double sum = 0.0;
    for (const auto& sample : samples)
        if (!std::isnan(sample.value))
            sum += sample.value;
    if (samples.empty() || sum == 0.0)
        return 0.0;
    return sum / static_cast<double>(samples.size());
}

bool hasLevel(const CurveAlongS& curve)
{
    const std::vector<CurveValue> samples = curve.getSamples();
    return std::any_of(samples.begin(), samples.end(), [](const CurveValue& v) { return !std::isnan(v.value); });
}

// The geometric result names each joint's splay; the acoustic optimiser lays cabinets out by
// angle. Each cabinet below the top gets the angle its own hardware gives the chosen name, or
// keeps the one it has when the name is unknown to it.
std::vector<CabinetConfig> withSplayAngles(std::vector<CabinetConfig> cabinets, const model::LoudspeakerCluster& cluster)
{
    std::vector<std::shared_ptr<hardware::HardwareComponent>> loudspeakers;
    for (const auto& child : cluster.getChildren<hardware::Loudspeaker>())
        if (auto component = std::dynamic_pointer_cast<hardware::HardwareComponent>(child))
            loudspeakers.push_back(component);
    for (std::size_t i = 1; i < cabinets.size() && i < loudspeakers.size(); ++i)
    {
        const hardware::SplayAngleMap allowed = loudspeakers[i]->getCurrentSplayAngleOptions();
        const auto named = allowed.find(cabinets[i].splay);
        cabinets[i].angle = named != allowed.end() ? named->second : loudspeakers[i]->getSplayValue();
    }
    return cabinets;
}

} // namespace

AutoSplayHandler::AutoSplayHandler(ClusterUidPair uids, ModelUIDs model, std::shared_ptr<EngineCallbacks> engineCallbacks)
    : clusterUid(uids.clusterUid),
      partnerUid(uids.partnerUid),
      modelUids(std::move(model)),
      callbacks(std::move(engineCallbacks)),
      acousticOptimizer(std::make_shared<AcousticOptimizer>())
{
    Guard guard(lock);
    if (callbacks)
        cluster = callbacks->getCluster(clusterUid);
}

AutoSplayHandler::~AutoSplayHandler() = default;

std::shared_ptr<model::LoudspeakerCluster> AutoSplayHandler::getCluster() const
{
    Guard guard(lock);
    return cluster;
}

AreaCrossSegments AutoSplayHandler::getCrossSegments() const
{
    Guard guard(lock);
    return crossSegments;
}

uint64_t AutoSplayHandler::getPartnerUid() const
{
    Guard guard(lock);
    return partnerUid;
}

OptimizationParams AutoSplayHandler::getParams() const
{
    Guard guard(lock);
    return params;
}

std::shared_ptr<CoverageTarget> AutoSplayHandler::getCoverageTarget() const
{
    Guard guard(lock);
    return coverageTarget;
}

std::shared_ptr<AcousticOptimizer> AutoSplayHandler::getAcousticOptimizer() const
{
    Guard guard(lock);
    return acousticOptimizer;
}

std::shared_ptr<GeometricOptimizer> AutoSplayHandler::getGeometricOptimizer() const
{
    Guard guard(lock);
    return geometricOptimizer;
}

double AutoSplayHandler::readUserCoefficient(const std::string& path, double current)
{
    std::ifstream file(path, std::ios::binary);
    // Read a character at a time so that a file of one endless line costs no more than a short one.
    const auto nextLine = [&file](std::string& line) {
        line.clear();
        for (int c = file.get(); c != std::char_traits<char>::eof(); c = file.get())
        {
            if (c == '\n')
                return true;
            if (line.size() == longestTuningLine)
                return false;
            line.push_back(static_cast<char>(c));
        }
        return !line.empty();
    };
    std::string line;
    while (nextLine(line))
    {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals + 1 == line.size())
            continue;
        // The key is followed by exactly one character, normally a blank, before the "=".
        const std::string key = equals == 0 ? std::string() : line.substr(0, equals - 1);
        if (key != "UserCoefficient")
            continue;
        if (const auto value = tuningValue(line.substr(equals + 1)))
            current = *value;
    }
    return current;
}

bool AutoSplayHandler::setOptimization(OptimizationParams given, std::pair<std::vector<LevelAtXZ>, uint64_t> targets)
{
    Guard guard(lock);
    std::vector<LevelAtXZ>& levels = targets.first;
    const uint64_t referenceIndex = targets.second;
    if (!callbacks || !cluster || levels.size() < 3 || referenceIndex >= levels.size())
        return false;

    params = given;
    params.setCabinetCount(cluster->getChildren<hardware::Loudspeaker>().size());
    std::error_code noDirectory;
    const std::filesystem::path directory = std::filesystem::current_path(noDirectory);
    if (!noDirectory)
        params.setUserCoefficient(
            readUserCoefficient((directory / tuningFileName).string(), params.getTuningParams().userCoefficient));

    const double reference = levels[referenceIndex].level;
    for (auto& level : levels)
        level.level -= reference;

    buildOptimizers(levels, referenceIndex);
    return true;
}

void AutoSplayHandler::buildOptimizers(const std::vector<LevelAtXZ>& relative, uint64_t referenceIndex)
{
    coverageTarget = std::make_shared<CoverageTarget>();
    coverageTarget->setTargetLevels(relative, referenceIndex);

    computeCrossSegments();
    const math::Vector3T<double> location = cluster->getLocation();
    const Orientation orientation = cluster->getOrientation();
    // The coverage area runs between the nearest and the farthest target, whatever the rows' order.
    std::vector<PointXZ> targetPlaces;
    targetPlaces.reserve(relative.size());
    for (const LevelAtXZ& target : relative)
        targetPlaces.push_back({ target.x, target.z });
    auto areas = std::make_shared<CoverageAreas>();
    coverageTarget->setCoverageAreas(areas);
    areas->setCrossSegments(std::make_shared<AreaCrossSegments>(crossSegments), location, orientation, targetPlaces);

    const TuningParams tuning = params.getTuningParams();
    if (tuning.findMirrorTwin && partnerUid == 0)
        findMirrorTwin();

    std::vector<uint64_t> others;
    for (const uint64_t id : modelUids.clusterIds)
        if (id != clusterUid && (partnerUid == 0 || id != partnerUid))
            others.push_back(id);

    auto shared = std::make_shared<OptimizationParams>(params);

    geometricOptimizer =
        std::make_shared<GeometricOptimizer>(shared, coverageTarget, cluster, PointXZ{ 0.0, cluster->getLocation().z });
    geometricOptimizer->setOvershootKeel(std::make_shared<OvershootKeel>());

    std::shared_ptr<model::LoudspeakerClusterImpl> twin;
    if (partnerUid != 0)
        twin = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(callbacks->getCluster(partnerUid));
    acousticOptimizer = std::make_shared<AcousticOptimizer>(
        callbacks->computeLevels, std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster), twin);
    acousticOptimizer->setParams(shared);
    acousticOptimizer->setTargetCurve(coverageTarget->getTargetCurve());
    const LevelAtXZ& referenceTarget = relative[referenceIndex];
    acousticOptimizer->setReferenceS(areas->xz2s({ referenceTarget.x, referenceTarget.z }));

    const auto aimPointCount = static_cast<std::size_t>(std::max<int64_t>(0, tuning.initialAimPointCount));
    coverageTarget->buildAimPoints(aimPointCount, std::nullopt, TuningParams{});
    std::vector<AutoSplayFieldpoint> probes;
    const AimPointsVector aims = coverageTarget->getAimPoints();
    if (aims.points)
        for (const AimPoint& aim : *aims.points)
            probes.push_back({ aim.xyz, simulation::FieldPoint::getNextId(), aim.s, noValue, aim.xz });
    acousticOptimizer->setProbePoints(std::move(probes));
    acousticOptimizer->setOtherClusterIds(std::move(others));
}

bool AutoSplayHandler::isMirrorTwin(const std::shared_ptr<model::LoudspeakerCluster>& candidate) const
{
    if (!candidate)
        return false;
    if (candidate->getChildren<hardware::HardwareComponent>().size() !=
        cluster->getChildren<hardware::HardwareComponent>().size())
        return false;
    if (!samePoint(candidate->getClusterCenterOfGravity(), cluster->getClusterCenterOfGravity()))
        return false;
    const Point here = cluster->getLocation();
    const Point there = candidate->getLocation();
    const Orientation turn = cluster->getOrientation();
    const Orientation otherTurn = candidate->getOrientation();
    return math::almostEqual(here.x, there.x) && math::almostEqual(here.y, -there.y) &&
           math::almostEqual(here.z, there.z) && math::almostEqual(turn.roll, otherTurn.roll) &&
           math::almostEqual(turn.pitch, otherTurn.pitch) && math::almostEqual(turn.yaw, -otherTurn.yaw);
}

void AutoSplayHandler::findMirrorTwin()
{
    const auto listed = [this](uint64_t id) {
        return std::find(modelUids.clusterIds.begin(), modelUids.clusterIds.end(), id) != modelUids.clusterIds.end();
    };
    // Only the neighbour above is tried when it exists, even when it is no twin.
    uint64_t candidate = 0;
    if (clusterUid != std::numeric_limits<uint64_t>::max() && listed(clusterUid + 1))
        candidate = clusterUid + 1;
    else if (clusterUid != 0 && listed(clusterUid - 1))
        candidate = clusterUid - 1;
    if (candidate != 0 && isMirrorTwin(callbacks->getCluster(candidate)))
        partnerUid = candidate;
}

void AutoSplayHandler::computeCrossSegments()
{
    Guard guard(lock);
    if (!cluster || !callbacks)
        return;
    const ClusterPlane plane = planeOf(*cluster);
    AreaCrossSegments cuts;
    for (const uint64_t uid : modelUids.surfaceIds)
    {
        const std::optional<SurfaceOutline> outline =
            callbacks->getSurfaceOutline ? callbacks->getSurfaceOutline(uid) : std::nullopt;
        // A corner that is not finite would spread NaN through every bearing and sort.
        if (!outline || outline->worldVertices.size() < 3 ||
            !std::all_of(outline->worldVertices.begin(), outline->worldVertices.end(), isFinite) ||
            !std::isfinite(outline->audienceHeight))
            continue;
        if (auto segment = cutSurface(uid, *outline, plane))
            cuts.segments.push_back(std::move(*segment));
    }
    cuts.origin = { 0.0, 0.0 };
    crossSegments = cuts;
}

AutoSplayResult AutoSplayHandler::runAutoSplay()
{
    Guard guard(lock);
    if (!geometricOptimizer || !acousticOptimizer)
        return result;
    return runPasses();
}

CurveAlongS AutoSplayHandler::levelDeviation(const CurveAlongS& all, const CurveAlongS& own)
{
    return all - meanLevel(own);
}

AutoSplayResult AutoSplayHandler::runPasses()
{
    geometricOptimizer->runOptimization();
    result = geometricOptimizer->getResult();
    if (result.getState() != success)
        return result;

    // From the first engagement on, the clusters carry working configurations; whatever ends the
    // acoustic passes, they get back what they had. The restore runs here rather than from a
    // destructor, so that a restore that fails cannot end the process.
    std::exception_ptr failure;
    try
    {
        runAcousticPasses();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    restoreClusters();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void AutoSplayHandler::restoreClusters()
{
    try
    {
        acousticOptimizer->restore();
    }
    catch (const std::exception& e)
    {
        StandardErrorWriter::writeLine("Auto-splay of cluster " + std::to_string(clusterUid)
                                       + " could not put the clusters back as they were: " + e.what());
        throw;
    }
    catch (...)
    {
        StandardErrorWriter::writeLine("Auto-splay of cluster " + std::to_string(clusterUid)
                                       + " could not put the clusters back as they were: unknown exception");
        throw;
    }
}

void AutoSplayHandler::runAcousticPasses()
{
    acousticOptimizer->setWorkingResult(withSplayAngles(result.getCabinets(), *cluster), result.getPitch());
    acousticOptimizer->engageClusters();
    const CurveAlongS all = acousticOptimizer->runSPLComputation(true);
    // Without a single level there is no deviation to correct by, and the second pass would work
    // on NaN.
    if (!hasLevel(all))
    {
        result.setState(nfcInvalid);
        return;
    }

    bool othersSound = false;
    for (const uint64_t id : modelUids.clusterIds)
    {
        if (id == clusterUid || (partnerUid != 0 && id == partnerUid))
            continue;
        const auto other = callbacks->getCluster(id);
        if (other && !other->getMute())
        {
            othersSound = true;
            break;
        }
    }
    const CurveAlongS own = othersSound ? acousticOptimizer->runSPLComputation(false) : all;
    geometricOptimizer->setSplDeviation(levelDeviation(all, own));

    geometricOptimizer->runOptimization();
    result = geometricOptimizer->getResult();
    if (result.getState() != success)
        return;

    acousticOptimizer->setWorkingResult(withSplayAngles(result.getCabinets(), *cluster), result.getPitch());
    acousticOptimizer->engageClusters();
    const std::vector<CabinetConfig> chosen = acousticOptimizer->computeNFCs();
    // No entry at all reads as a NaN first entry.
    if (chosen.empty() || std::isnan(chosen.front().nfc))
        result.setState(nfcInvalid);
    else
        result.setCabinets(chosen);
}

} // namespace velmora::optimization
