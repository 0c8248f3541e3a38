#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "core/Lock.h"
#include "commands/utils/CommandsUtils.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/IPhysicalObject.h"

#include <memory>
#include <mutex>

namespace velmora::commands::hardware {

// "UID" (required uint64: BadRequest when absent, InvalidArgument for another type) and the
// hardware component with that UID below the model system (InternalError without an engine,
// NotFound when nothing, or no component, has the UID).
ResultCodes findComponent(const data::Properties& request, std::shared_ptr<velmora::hardware::HardwareComponent>& out);

// The frame of the size commands: clear the reply, "UID", the physical object below the model
// system with it (a cluster, a component, an amp rack, an amplifier), then key = getter(object).
template <typename Getter>
ResultCodes answerPhysicalValue(const data::Properties& request, data::Properties& response, const char* key,
                                Getter getter)
{
    response.clear();
    uint64_t uid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "UID", uid); read != ResultCodes::Ok)
        return read;
    std::shared_ptr<velmora::hardware::IPhysicalObject> object;
    if (const ResultCodes found = CommandsUtils::getObject(uid, object); found != ResultCodes::Ok)
        return found;
    response.add(key, getter(*object));
    return ResultCodes::Ok;
}

// The frame of the two transform commands: clear the reply, "UID", the placed object below the
// model system with it, then key = its transform or the inverse that the placement keeps.
ResultCodes answerPlacementMatrix(const data::Properties& request, data::Properties& response, const char* key,
                                  bool inverse);

// The engine's cluster that holds the component as a direct child; empty for a component in an
// amp rack, or without parent. The parent link is only compared with the clusters the engine
// holds, never followed, so a cluster removed meanwhile is never touched.
std::shared_ptr<model::LoudspeakerClusterImpl> parentCluster(const velmora::hardware::HardwareComponent& component);

// Holds the lock of the cluster that holds a component, for commands that change the component.
// The cluster's own operations lock the cluster before its components; taking the cluster first
// here keeps that one order (cluster, then component), so a change on one connection and a cluster
// operation on another cannot wait for each other. Holds nothing for a component outside a
// cluster. The component's parent is checked again once the lock is held, so a component removed
// from the cluster meanwhile is treated as outside it (its cluster no longer listens to it).
class ClusterGuard
{
public:
    explicit ClusterGuard(const velmora::hardware::HardwareComponent& component);
    explicit ClusterGuard(std::shared_ptr<model::LoudspeakerClusterImpl> cluster);

    // The cluster held, or empty.
    const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster() const { return holder; }

private:
    std::shared_ptr<model::LoudspeakerClusterImpl> holder;
    std::unique_lock<const Lock> guard;
};

} // namespace velmora::commands::hardware
