/*
 * Reads and sets a cluster's mute flag. Both handlers hold the command lock and resolve the
 * cluster through findCluster, which gives the error codes for a missing or unknown cluster. Get
 * clears the response before lookup, so a failed lookup leaves the response empty.
 */
#include "commands/cluster/MuteCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"

#include <mutex>

namespace velmora::commands::cluster {

MuteCommands::~MuteCommands() = default;

ResultCodes MuteCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("Mute", cluster->getMute());
    return ResultCodes::Ok;
}

ResultCodes MuteCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    bool mute = false;
    // Both arguments are checked before the lookup, so a request missing "Mute" fails here even
    // for an unknown UID. The uid read is only this check; findCluster resolves the cluster from
    // the request again.
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "Mute", mute);
        read != ResultCodes::Ok)
        return read;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // Set leaves the response untouched and always reports Ok once the flag is stored.
    cluster->setMute(mute);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
