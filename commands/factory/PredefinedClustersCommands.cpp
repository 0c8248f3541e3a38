#include "commands/factory/PredefinedClustersCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "hardware/database/PredefinedClustersFactory.h"

#include <mutex>
#include <optional>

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
        if (info == nullptr || (wanted && static_cast<uint32_t>(info->type) != *wanted))
            continue;
        table.addRow({ info->name, info->family, static_cast<uint32_t>(info->type), info->configurationType,
                       info->description });
        ++rows;
    }
    if (rows == 0)
        return wanted ? ResultCodes::Ok : ResultCodes::NotReady;
    response.add("PredefinedClusterTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::factory
