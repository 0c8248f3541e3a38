/*
 * Lists every component of a cluster through the shared composition listing, holding the command
 * lock for the whole call; the response and code come from it.
 */
#include "commands/cluster/HardwareCommands.h"

#include "commands/cluster/ClusterComposition.h"

#include <mutex>

namespace velmora::commands::cluster {

HardwareCommands::~HardwareCommands() = default;

ResultCodes HardwareCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return ClusterComposition::list(request, response, ClusterComposition::Listing::All);
}

} // namespace velmora::commands::cluster
