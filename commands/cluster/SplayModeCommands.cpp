/*
 * Reads and sets a cluster's splay mode as a word, each verb under the command's lock. Get finds
 * the cluster and turns its mode into "hardpin", "groundstack" or "compression". Set requires UID
 * and SplayMode and parses the word with the hardware component's own parser. It applies the mode
 * only when the cluster accepts it.
 */
#include "commands/cluster/SplayModeCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <mutex>
#include <string>

namespace velmora::commands::cluster {

namespace {

std::string splayModeWord(hardware::SplayMode mode)
{
    // Values 1 and 2 have their own words; every other value, 0 included, reads as "compression".
    switch (static_cast<int>(mode))
    {
    case 1: return "hardpin";
    case 2: return "groundstack";
    default: return "compression";
    }
}

} // namespace

SplayModeCommands::~SplayModeCommands() = default;

ResultCodes SplayModeCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("SplayMode", splayModeWord(cluster->getSplayMode()));
    return ResultCodes::Ok;
}

ResultCodes SplayModeCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    std::string word;
    // Both arguments are checked before the lookup, so a missing SplayMode answers from here even
    // when the UID is unknown.
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "SplayMode", word);
        read != ResultCodes::Ok)
        return read;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    const hardware::SplayMode mode = hardware::HardwareComponentImpl::splayModeFromString(word);
    // A mode the cluster refuses answers Failed, and setSplayMode is not called.
    if (!cluster->canSetSplayMode(mode))
        return ResultCodes::Failed;
    cluster->setSplayMode(mode);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
