/*
 * Computes, for a point given as "LocX", "LocY" and "LocZ", the propagation delay of each listed
 * cluster and returns them in a two-column table. All four keys must be present or the request is
 * refused. After that the answer is always Ok, and the table simply leaves out what it cannot
 * fill.
 */
#include "commands/cluster/PropagationDelayCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "engine/TAVOImpl.h"

#include <mutex>
#include <vector>

namespace velmora::commands::cluster {

PropagationDelayCommands::~PropagationDelayCommands() = default;

ResultCodes PropagationDelayCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    // "UIDs" is missed together with "LocZ", after the other two coordinates.
    if (!request.contains({ "LocX" }) || !request.contains({ "LocY" }) || !request.contains({ "LocZ" }) ||
        !request.contains({ "UIDs" }))
        return ResultCodes::BadRequest;
    // Values of other types count as an empty list and as 0.
    std::vector<uint64_t> uids;
    request.getValue("UIDs", uids);
    math::Vector3T<double> point;
    request.getValue("LocX", point.x);
    request.getValue("LocY", point.y);
    request.getValue("LocZ", point.z);

    data::PropertyTable table;
    table.addHeader({ "ClusterUID", "PropagationDelay" });
    // If the engine is missing or not the implementation type, the table keeps only its header.
    // UIDs with no cluster are skipped. A UID listed twice gives two rows, in request order.
    if (const auto engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine()))
        for (const uint64_t uid : uids)
            if (const auto cluster = engine->GetCluster(uid))
                table.addRow({ uid, cluster->getPropagationDelay(point) });
    response.add("PropagationDelayTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
