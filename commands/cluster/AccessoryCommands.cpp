/*
 * Each verb takes the command's lock and hands the work to ClusterComposition. Listing uses the
 * Accessories filter, adding uses the name under "AccessoryName", and removal is checked by
 * component. The connection-option table reader is a static pass-through that takes no lock.
 */
#include "commands/cluster/AccessoryCommands.h"

#include "commands/cluster/ClusterComposition.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::cluster {

AccessoryCommands::~AccessoryCommands() = default;

ResultCodes AccessoryCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::list(request, response, ClusterComposition::Listing::Accessories);
}

ResultCodes AccessoryCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::add(request, response, "AccessoryName",
                                   [](const std::string& name) -> std::shared_ptr<hardware::HardwareComponent> {
                                       // Resolves the requested name through the hardware
                                       // component factory; ClusterComposition::add receives
                                       // whatever this returns.
                                       return hardware::HardwareComponentFactory::instance().getHardwareComponent(name, true);
                                   });
}

ResultCodes AccessoryCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::remove(request, response, ClusterComposition::RemovalCheck::ByComponent);
}

bool AccessoryCommands::getConnectionOptionTableValues(const data::PropertyTable& table,
                                                   std::map<uint64_t, std::optional<std::string>>& overrides)
{
    // It is static and takes no lock, so it can be called without a command instance.
    return ClusterComposition::readConnectionOptionTable(table, overrides);
}

} // namespace velmora::commands::cluster
