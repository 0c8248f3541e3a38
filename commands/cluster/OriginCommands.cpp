/*
 * Reads and writes a cluster's location as the "Vertex" triplet. Set validates the triplet before
 * looking up the cluster, unlike the orientation command, so an unknown UID with a bad vertex
 * answers InvalidArgument or InternalError rather than NotFound. A location the model refuses
 * answers Failed.
 */
#include "commands/cluster/OriginCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"

#include <mutex>

namespace velmora::commands::cluster {

OriginCommands::~OriginCommands() = default;

ResultCodes OriginCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("Vertex", data::Properties::Vector3TToTriplet<double>(cluster->getLocation()));
    return ResultCodes::Ok;
}

ResultCodes OriginCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    data::Triplet vertex;
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "Vertex", vertex);
        read != ResultCodes::Ok)
        return read;
    // Components of another type are answered InternalError, before the engine is asked.
    if (!holdsDoubles(vertex))
        return ResultCodes::InternalError;
    const auto location = CommandsUtils::finiteDoublesOf(vertex);
    // Any non-finite coordinate, NaN or infinite, is refused here before the cluster is touched.
    if (!location)
        return ResultCodes::InvalidArgument;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // The response stays untouched on Set; only the code reports the outcome.
    return cluster->setLocation(*location) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::cluster
