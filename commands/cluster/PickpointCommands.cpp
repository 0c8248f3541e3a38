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
        if (list.empty())
            continue;
        std::string joined;
        for (const auto& name : list)
            joined += name + ",";
        joined.pop_back();
        table.addRow({ uid, joined });
    }
    return table;
}

ResultCodes answer(const data::Properties& request, data::Properties& response, bool active)
{
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    if (const ResultCodes found = findClusterImpl(request, cluster, uid, ResultCodes::NotFound); found != ResultCodes::Ok)
        return found;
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
