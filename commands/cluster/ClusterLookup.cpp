/*
 * Resolves a request's "UID" to one of the engine's top-level clusters, in layers. findCluster
 * reads the UID and calls lookupCluster, and findClusterImpl narrows that result to the
 * implementation class.
 */
#include "commands/cluster/ClusterLookup.h"

#include "commands/utils/CommandsUtils.h"

#include <variant>

namespace velmora::commands::cluster {

ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster,
                        uint64_t& uid)
{
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "UID", uid); read != ResultCodes::Ok)
        return read;
    return lookupCluster(uid, cluster);
}

ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster)
{
    uint64_t uid = 0;
    // The UID that was read is discarded; callers that need it use the three-argument form.
    return findCluster(request, cluster, uid);
}

ResultCodes findClusterImpl(const data::Properties& request, std::shared_ptr<model::LoudspeakerClusterImpl>& cluster,
                            uint64_t& uid, ResultCodes notImplementation)
{
    std::shared_ptr<model::LoudspeakerCluster> found;
    if (const ResultCodes lookup = findCluster(request, found, uid); lookup != ResultCodes::Ok)
        return lookup;
    // The cast runs only after a successful lookup. A cluster of another class answers
    // notImplementation and leaves cluster null.
    cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(found);
    return cluster ? ResultCodes::Ok : notImplementation;
}

ResultCodes lookupCluster(uint64_t uid, std::shared_ptr<model::LoudspeakerCluster>& cluster)
{
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    cluster = engine->GetCluster(uid);
    return cluster ? ResultCodes::Ok : ResultCodes::NotFound;
}

bool holdsDoubles(const data::Triplet& triplet)
{
    // Only whether doublesOf gives a value is used; the doubles themselves are dropped.
    return CommandsUtils::doublesOf(triplet).has_value();
}

} // namespace velmora::commands::cluster
