/*
 * Lists the predefined clusters, optionally filtered by type, and creates clusters by name and
 * hands them to the engine. Both commands hold the command's lock and clear the response. Both
 * answer NotReady while the predefined clusters factory is not initialized.
 */
#include "commands/factory/PredefinedClustersCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"
#include "hardware/database/predefined/PredefinedClustersFactory.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::commands::factory {

PredefinedClustersCommands::~PredefinedClustersCommands() = default;

ResultCodes PredefinedClustersCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    auto& factory = hardware::PredefinedClustersFactory::instance();
    if (!factory.isInitialized())
        return ResultCodes::NotReady;
    std::optional<uint32_t> wanted;
    if (request.contains({ "Type" }))
    {
        int64_t type = 0;
        if (!request.getValue("Type", type))
            return ResultCodes::InvalidArgument;
        const auto low = static_cast<uint32_t>(type);
        // Only types 1 through 7 are accepted as a filter.
        if (low < 1 || low > 7)
            return ResultCodes::InvalidArgument;
        wanted = low;
    }
    data::PropertyTable table;
    table.addHeader({ "Name", "Family", "Type", "ConfigurationName", "Description" });
    std::size_t rows = 0;
    for (const auto& name : factory.getNames())
    {
        const auto info = factory.getPredefinedClusterInfo(name);
        // Names that give no info are skipped silently.
        if (info == nullptr || (wanted && static_cast<uint32_t>(info->type) != *wanted))
            continue;
        table.addRow({ info->name, info->family, static_cast<uint32_t>(info->type), info->configurationType,
                       info->description });
        ++rows;
    }
    // With no rows, a type filter answers Ok with no table, while an unfiltered list answers
    // NotReady.
    if (rows == 0)
        return wanted ? ResultCodes::Ok : ResultCodes::NotReady;
    response.add("PredefinedClusterTable", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes PredefinedClustersCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::vector<std::string> names;
    std::string name;
    // Name takes precedence over Names. A request with neither is BadRequest, and this is checked
    // before the factory's readiness.
    if (request.getValue("Name", name))
        names.push_back(name);
    else if (!request.getValue("Names", names))
        return ResultCodes::BadRequest;
    auto& factory = hardware::PredefinedClustersFactory::instance();
    if (!factory.isInitialized())
        return ResultCodes::NotReady;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    std::vector<uint64_t> uids;
    // A name that loads nothing is skipped, so UIDs lists only the clusters that were made, in
    // request order. Clusters already added stay with the engine even when the result is Failed.
    for (const auto& wanted : names)
    {
        // The factory's lock is released before the engine takes the cluster.
        const auto cluster = factory.load(wanted);
        if (!cluster)
            continue;
        uids.push_back(cluster->getUid());
        engine->AddCluster(cluster);
    }
    // An empty Names list gives 0 == 0, so it answers Ok with an empty UIDs list.
    const bool all = uids.size() == names.size();
    response.add("UIDs", std::move(uids));
    return all ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::factory
