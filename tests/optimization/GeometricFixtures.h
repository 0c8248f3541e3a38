#pragma once

// Clusters, audiences and targets for the geometric optimiser's tests. Cabinets are the "LA" model
// with the hard-pin table "0", "1", "2", "3", "5", "7.5", "10", hung 0.5 below one another by a
// hinge at the front corners (a location and pivot of their own, as the keel reads them). The
// cluster hangs at height 10 over audiences built by hand in its vertical plane.

#include "cluster/model/LoudspeakerCluster.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/SplayMode.h"
#include "optimization/CoverageAreas.h"
#include "optimization/CoverageTarget.h"
#include "optimization/GeometricOptimizer.h"
#include "optimization/LevelAtXZ.h"
#include "optimization/OptimizationParams.h"
#include "tests/hardware/model/builder/ClusterModels.h"
#include "tests/optimization/CoverageLineFixtures.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::optimization::geometric_fixtures {

constexpr double toRadians = 0.017453292519943295;
constexpr double clusterHeight = 10.0;
constexpr double hangStep = 0.5;
constexpr double frontEdge = 0.3;

using SplayTable = std::vector<std::pair<std::string, double>>;

inline const SplayTable& hardPinTable()
{
    static const SplayTable table{ { "1", 1 }, { "2", 2 }, { "3", 3 }, { "7.5", 7.5 }, { "10", 10 } };
    return table;
}

// A cabinet whose current splay to the one above is splayName; extra names join the model's
// "0" and "5".
inline std::shared_ptr<hardware::LoudspeakerImpl> hungCabinet(const std::string& splayName, double locationZ,
                                                              const SplayTable& extra = hardPinTable())
{
    testing::ComponentBuilder model = testing::lineArrayModel();
    for (const auto& entry : extra)
        model.splay(hardware::SplayMode::hardpin, entry.first, entry.second);
    auto speaker = model.build<hardware::LoudspeakerImpl>();
    speaker->setSplayMode(hardware::SplayMode::hardpin);
    speaker->setSplayAngle(splayName);
    speaker->setPivot({ frontEdge, 0.0, 0.0 });
    speaker->setLocation({ 0.0, 0.0, locationZ });
    return speaker;
}

struct ClusterSpec
{
    std::vector<std::string> splays; // one name per cabinet; the top cabinet's is its own
    bool grid = false;
    double pitchDegrees = 0.0;
    SplayTable table = hardPinTable();
};

// A cluster at height 10: optionally a top grid at its origin with the top cabinet 0.5 below it,
// then one cabinet per splay name.
inline std::shared_ptr<model::LoudspeakerCluster> hungCluster(const ClusterSpec& spec)
{
    auto cluster = model::LoudspeakerCluster::create();
    cluster->setLocation({ 0.0, 0.0, clusterHeight });
    cluster->setOrientation(Orientation(0.0, spec.pitchDegrees * toRadians, 0.0));
    if (spec.grid)
        cluster->addChild(testing::topGrid());
    for (std::size_t i = 0; i < spec.splays.size(); ++i)
        cluster->addChild(hungCabinet(spec.splays[i], (i == 0 && !spec.grid) ? 0.0 : -hangStep, spec.table));
    return cluster;
}

inline std::shared_ptr<model::LoudspeakerCluster> straightCluster(std::size_t cabinets, double pitchDegrees = 0.0)
{
    return hungCluster({ std::vector<std::string>(cabinets, "0"), false, pitchDegrees });
}

// The audience seen from the cluster: the pieces, in the plane, without limits.
inline std::shared_ptr<CoverageAreas> audience(std::vector<AreaCrossSegment> pieces)
{
    auto areas = std::make_shared<CoverageAreas>();
    areas->setCrossSegments(coverage_fixtures::planeCut(std::move(pieces)), { 0.0, 0.0, clusterHeight },
                            Orientation(), coverage_fixtures::noLowerLimit, coverage_fixtures::noUpperLimit);
    return areas;
}

// A floor raked from z 0 at x 5 to z 3.5 at x 40.
inline std::shared_ptr<CoverageAreas> rakedFloor()
{
    return audience({ coverage_fixtures::audiencePiece(1, { 5.0, 0.0 }, { 40.0, 3.5 }) });
}

inline std::shared_ptr<CoverageTarget> targetOn(std::shared_ptr<CoverageAreas> areas, std::vector<LevelAtXZ> levels)
{
    auto target = std::make_shared<CoverageTarget>();
    target->setCoverageAreas(std::move(areas));
    target->setTargetLevels(std::move(levels), 0);
    return target;
}

// Three equal targets along the raked floor.
inline std::shared_ptr<CoverageTarget> evenTarget(std::shared_ptr<CoverageAreas> areas)
{
    return targetOn(std::move(areas), { { 5.0, 0.0, 90.0 }, { 22.5, 1.75, 90.0 }, { 40.0, 3.5, 90.0 } });
}

inline std::shared_ptr<OptimizationParams> paramsFor(uint64_t cabinets, bool lockTop, double topOvershoot)
{
    auto params = std::make_shared<OptimizationParams>();
    params->setCabinetCount(cabinets);
    params->setTopConstraint(lockTop, topOvershoot);
    params->setUndershoot(0.0);
    return params;
}

inline std::shared_ptr<GeometricOptimizer> optimizerFor(std::shared_ptr<model::LoudspeakerCluster> cluster,
                                                        std::shared_ptr<CoverageTarget> target,
                                                        std::shared_ptr<OptimizationParams> params)
{
    return std::make_shared<GeometricOptimizer>(std::move(params), std::move(target), std::move(cluster),
                                                PointXZ{ 0.0, clusterHeight });
}

} // namespace velmora::optimization::geometric_fixtures
