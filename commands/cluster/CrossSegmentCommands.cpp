/*
 * Computes, for a Get, the segments where the cluster's plane cuts the engine's surfaces, and
 * answers them as a table. crossSegmentsOf builds an auto-splay handler over all surfaces and has
 * it compute cross segments under its lock. It then passes them through CoverageAreas with
 * unbounded limits. tableOf writes either world or in-plane coordinates, with the surface type of
 * each segment.
 */
#include "commands/cluster/CrossSegmentCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "engine/TAVOImpl.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/AutoSplayHandler.h"
#include "optimization/CoverageAreas.h"

#include <limits>
#include <memory>
#include <mutex>

namespace velmora::commands::cluster {

namespace {

// The processed segments of the cluster's plane over the whole plane; null when the UID names
// no cluster.
std::shared_ptr<optimization::AreaCrossSegments> crossSegmentsOf(TAVOImpl& engine, uint64_t uid)
{
    optimization::ModelUIDs model;
    model.surfaceIds = engine.GetSurfaceList();
    // The handler is built for this cluster alone, with every surface of the engine as its model.
    optimization::AutoSplayHandler handler({ uid, 0 }, model, engine.getBoundOptimizationCallbacks());
    std::lock_guard<const Lock> guard(handler.getLock());
    const auto cluster = handler.getCluster();
    if (!cluster)
        return nullptr;
    handler.computeCrossSegments();
    auto segments = std::make_shared<optimization::AreaCrossSegments>(handler.getCrossSegments());
    optimization::CoverageAreas areas;
    // Using the largest double as bounds on both axes leaves every finite segment inside the area.
    const double far = std::numeric_limits<double>::max();
    areas.setCrossSegments(segments, cluster->getLocation(), cluster->getOrientation(), { -far, -far }, { far, far });
    return areas.getSegments();
}

data::PropertyTable tableOf(const optimization::AreaCrossSegments& segments, bool world)
{
    data::PropertyTable table;
    if (world)
        table.addHeader({ "X1", "Y1", "Z1", "X2", "Y2", "Z2", "SurfaceType" });
    else
        table.addHeader({ "X1", "Z1", "X2", "Z2", "SurfaceType" });
    // The segments' own lock is held while the rows are copied.
    std::lock_guard<const Lock> guard(segments.lock);
    for (const auto& segment : segments.segments)
    {
        if (world)
            table.addRow({ segment.start.x, segment.start.y, segment.start.z, segment.end.x, segment.end.y,
                           segment.end.z, segment.surfaceType });
        else
            table.addRow({ segment.startXZ.x, segment.startXZ.z, segment.endXZ.x, segment.endXZ.z, segment.surfaceType });
    }
    return table;
}

} // namespace

CrossSegmentCommands::~CrossSegmentCommands() = default;

ResultCodes CrossSegmentCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    // An engine of another class counts as no engine and answers BadRequest.
    const auto engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
    if (!engine)
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    request.getValue("UID", uid);
    bool world = false;
    request.getValue("GlobalFlag", world);

    data::PropertyTable table;
    // An unknown UID, or a handler that finds no cluster, answers Ok with a default table that has
    // no header and no rows.
    if (engine->HasCluster(uid))
        if (const auto segments = crossSegmentsOf(*engine, uid))
            table = tableOf(*segments, world);
    response.add("AreaCrossSegments", table);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
