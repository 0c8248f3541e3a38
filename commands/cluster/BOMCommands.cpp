/*
 * Answers a cluster's bill of material under "BOM" as a table with one row per item, holding the
 * quantity as text beside the SKU, name and description.
 */
#include "commands/cluster/BOMCommands.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/ClusterLookup.h"

#include <mutex>
#include <string>

namespace velmora::commands::cluster {

BOMCommands::~BOMCommands() = default;

ResultCodes BOMCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    data::PropertyTable table;
    table.addHeader({ "Quantity", "SKU", "Name", "Description" });
    for (const auto& line : cluster->getBom().items)
        table.addRow({ std::to_string(static_cast<uint32_t>(line.quantity)), line.sku, line.name, line.description });
    response.add("BOM", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
