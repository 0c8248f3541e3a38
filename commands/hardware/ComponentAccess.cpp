/*
 * Implements the lookups the hardware commands share: a component by "UID", a placement's
 * transform, a component's owning cluster among the engine's clusters, and the lock of that
 * cluster through ClusterGuard. ClusterGuard builds on parentCluster and retries until the cluster
 * it has locked is still the component's parent.
 */
#include "commands/hardware/ComponentAccess.h"

#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

namespace velmora::commands::hardware {

ResultCodes findComponent(const data::Properties& request, std::shared_ptr<velmora::hardware::HardwareComponent>& out)
{
    uint64_t uid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "UID", uid); read != ResultCodes::Ok)
        return read;
    return CommandsUtils::getObject(uid, out);
}

ResultCodes answerPlacementMatrix(const data::Properties& request, data::Properties& response, const char* key,
                                  bool inverse)
{
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine); read != ResultCodes::Ok)
        return read;
    // Only placements found through the clusters are searched; any other UID is NotFound.
    const std::shared_ptr<Placement> placement = engine->GetPlacementFromClusters(uid);
    if (!placement)
        return ResultCodes::NotFound;
    // Both getters copy the whole matrix under the placement's lock.
    response.add(key, inverse ? placement->getInverseTransform() : placement->getTransform());
    return ResultCodes::Ok;
}

std::shared_ptr<model::LoudspeakerClusterImpl> parentCluster(const velmora::hardware::HardwareComponent& component)
{
    const Node* parent = component.getParent();
    const auto engine = EngineFactory::GetEngine();
    if (parent == nullptr || !engine)
        return nullptr;
    // A linear scan over all clusters, each fetched anew. A cluster that is not a
    // LoudspeakerClusterImpl fails the cast and is skipped.
    for (const uint64_t uid : engine->GetClusterList())
    {
        auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(engine->GetCluster(uid));
        if (cluster && static_cast<const Node*>(cluster.get()) == parent)
            return cluster;
    }
    return nullptr;
}

ClusterGuard::ClusterGuard(const velmora::hardware::HardwareComponent& component)
{
    // The cluster is found without any model lock; another connection may move the component
    // out of it before its lock is ours, so the parent is checked again under the lock.
    for (;;)
    {
        holder = parentCluster(component);
        if (!holder)
            return;
        guard = std::unique_lock<const Lock>(holder->getClusterLock());
        // If the parent changed while waiting for the lock, the lock is released and the search
        // runs again. A component moved into another cluster gets that cluster's lock on the next
        // pass.
        if (component.getParent() == static_cast<const Node*>(holder.get()))
            return;
        guard.unlock();
        // Reset before the next pass, so the guard no longer refers to the old cluster's lock when
        // holder is replaced.
        guard = std::unique_lock<const Lock>();
    }
}

ClusterGuard::ClusterGuard(std::shared_ptr<model::LoudspeakerClusterImpl> cluster)
    : holder(std::move(cluster))
{
    // An empty pointer leaves the guard holding no lock.
    if (holder)
        guard = std::unique_lock<const Lock>(holder->getClusterLock());
}

} // namespace velmora::commands::hardware
