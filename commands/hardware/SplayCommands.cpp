/*
 * Reads and sets a hardware component's splay angle by name, and each verb finds the component by
 * its "UID" among the engine's clusters. Get returns the current angle. GetList returns the option
 * names of the component's current splay options, in the order of their map. Set activates one
 * named option while a cluster guard on the component is held. Every verb holds the command's lock
 * for the whole call.
 */
#include "commands/hardware/SplayCommands.h"

#include "commands/hardware/ComponentAccess.h"
#include "commands/utils/CommandsUtils.h"

namespace velmora::commands::hardware {

namespace {

using velmora::hardware::HardwareComponent;

// A missing engine answers InternalError, and a UID that no cluster holds answers NotFound; out is
// written only when an engine exists.
ResultCodes lookUp(uint64_t uid, std::shared_ptr<HardwareComponent>& out)
{
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    out = engine->GetHWComponentFromClusters(uid);
    return out ? ResultCodes::Ok : ResultCodes::NotFound;
}

// "UID" (BadRequest absent, InvalidArgument of another type), then the component.
ResultCodes findByUid(const data::Properties& request, std::shared_ptr<HardwareComponent>& out)
{
    uint64_t uid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "UID", uid); read != ResultCodes::Ok)
        return read;
    return lookUp(uid, out);
}

} // namespace

SplayCommands::~SplayCommands() = default;

ResultCodes SplayCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<HardwareComponent> component;
    if (const ResultCodes found = findByUid(request, component); found != ResultCodes::Ok)
        return found;
    response.add("Splay", component->getSplayAngle());
    return ResultCodes::Ok;
}

ResultCodes SplayCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // Get and GetList empty the response before any lookup, so a failure never carries old values
    // back. Set leaves the response as it came.
    response.clear();
    std::shared_ptr<HardwareComponent> component;
    if (const ResultCodes found = findByUid(request, component); found != ResultCodes::Ok)
        return found;
    std::vector<std::string> names;
    for (const auto& [name, angle] : component->getCurrentSplayAngleOptions())
        names.push_back(name);
    response.add("Splay", std::move(names));
    return ResultCodes::Ok;
}

ResultCodes SplayCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    std::string name;
    // Set reads both keys before it asks for the engine, so a request with an absent or mistyped
    // key fails with that code even when no engine exists.
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "Splay", name);
        read != ResultCodes::Ok)
        return read;
    std::shared_ptr<HardwareComponent> component;
    if (const ResultCodes found = lookUp(uid, component); found != ResultCodes::Ok)
        return found;
    // The guard lives until the return, so setSplayAngle runs while it is held. A name that the
    // component refuses answers Failed.
    const ClusterGuard cluster(*component);
    return component->setSplayAngle(name) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::hardware
