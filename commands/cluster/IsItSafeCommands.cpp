/*
 * Answers whether one cluster is safe. The cluster is found by the request's "UID" through the
 * engine, and its own isItSafe result goes back under "IsItSafe". The lock is held throughout and
 * the response is cleared first, so every failure returns an empty response.
 */
#include "commands/cluster/IsItSafeCommands.h"

#include "api/data/Properties.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "engine/EngineFactory.h"

#include <mutex>

namespace velmora::commands::cluster {

IsItSafeCommands::~IsItSafeCommands() = default;

ResultCodes IsItSafeCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    // A "UID" of another type answers as an absent one.
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::BadRequest;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    // Without an engine no cluster can be looked up at all, so this is InternalError rather than
    // NotFound.
    if (!engine)
        return ResultCodes::InternalError;
    const std::shared_ptr<model::LoudspeakerCluster> cluster = engine->GetCluster(uid);
    if (!cluster)
        return ResultCodes::NotFound;
    response.add("IsItSafe", cluster->isItSafe());
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
