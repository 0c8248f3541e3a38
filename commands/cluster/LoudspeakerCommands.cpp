/*
 * Handles a cluster's loudspeakers by passing each request to the shared cluster-composition
 * routines: listing filtered to loudspeakers, adding by a name resolved through the hardware
 * component factory, and removal checked by UID. Each handler holds the command lock for its whole
 * call. Reading a connection-option table goes straight to the shared reader.
 */
#include "commands/cluster/LoudspeakerCommands.h"

#include "commands/cluster/ClusterComposition.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::cluster {

LoudspeakerCommands::~LoudspeakerCommands() = default;

ResultCodes LoudspeakerCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::list(request, response, ClusterComposition::Listing::Loudspeakers);
}

ResultCodes LoudspeakerCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    // The shared add routine gets the request field to read and a callback that turns a name into
    // a loudspeaker component from the factory singleton.
    return ClusterComposition::add(request, response, "LoudspeakerName",
                                   [](const std::string& name) -> std::shared_ptr<hardware::HardwareComponent> {
                                       return hardware::HardwareComponentFactory::instance().getLoudspeaker(name, true);
                                   });
}

ResultCodes LoudspeakerCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::remove(request, response, ClusterComposition::RemovalCheck::ByUid);
}

// Takes no lock, unlike the handlers above; the result and the filled overrides come straight from
// the shared table reader.
bool LoudspeakerCommands::getConnectionOptionTableValues(const data::PropertyTable& table,
                                                   std::map<uint64_t, std::optional<std::string>>& overrides)
{
    return ClusterComposition::readConnectionOptionTable(table, overrides);
}

} // namespace velmora::commands::cluster
