/*
 * Answers a cluster's pick points as a table. Get gives the active ones and GetList the available
 * ones. Both handlers lock and share one helper that finds the cluster, requires the
 * implementation type, and builds the table from that list. Components with no names are left out.
 */
#include "commands/cluster/PickpointCommands.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/ClusterLookup.h"

#include <mutex>
#include <string>

namespace velmora::commands::cluster {

namespace {

// One row per component with names, in ascending UID order; names joined by "," without a
// trailing one.
data::PropertyTable pickPointTable(const model::LoudspeakerCluster::PickPointNames& names)
{
    data::PropertyTable table;
    table.addHeader({ "UIDComponent", "PickPoints" });
    for (const auto& [uid, list] : names)
    {
        // Skipping empty lists keeps components without pick points out of the table and keeps
        // pop_back below off an empty string.
        if (list.empty())
            continue;
        std::string joined;
        for (const auto& name : list)
            joined += name + ",";
        // Drops the comma added after the last name, so names "A" and "B" become "A,B".
        joined.pop_back();
        table.addRow({ uid, joined });
    }
    return table;
}

ResultCodes answer(const data::Properties& request, data::Properties& response, bool active)
{
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> found;
    if (const ResultCodes lookup = findCluster(request, found); lookup != ResultCodes::Ok)
        return lookup;
    // A cluster found by the lookup but not of the implementation type is answered as absent.
    const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(found);
    if (!cluster)
        return ResultCodes::NotFound;
    response.add("PickPointTable",
                 pickPointTable(active ? cluster->getActivePickPointNames() : cluster->getAvailablePickPoints(false)));
    return ResultCodes::Ok;
}

} // namespace

PickpointCommands::~PickpointCommands() = default;

ResultCodes PickpointCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answer(request, response, true);
}

ResultCodes PickpointCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answer(request, response, false);
}

} // namespace velmora::commands::cluster
