#include "commands/hardware/ActiveConnectionOptionCommands.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "commands/hardware/ComponentAccess.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::commands::hardware {

namespace {

using velmora::hardware::HardwareComponent;
using mechanical::ConnectionPosition;

// The wire's uint64 position uses its low 32 bits.
ConnectionPosition positionOf(uint64_t value)
{
    return static_cast<ConnectionPosition>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

uint64_t wirePosition(ConnectionPosition position)
{
    return static_cast<uint32_t>(position);
}

// "ConnectionOptionTable" with one row per option, unless there is none.
void addOptionTable(const std::vector<mechanical::ConnectionOption>& options, data::Properties& response)
{
    if (options.empty())
        return;
    data::PropertyTable table;
    table.addHeader({ "Position", "ConnectionOption" });
    for (const auto& option : options)
        table.addRow({ wirePosition(option.getPosition()), option.getName() });
    response.add("ConnectionOptionTable", std::move(table));
}

// The component's cluster neighbours lie only along the cluster's build direction and its
// opposite; the cluster cannot pair an option at any other side (it would raise an error), so
// such a position is refused before the cluster is asked. Called under the cluster's lock, which
// also keeps its configuration in place.
bool isStackSide(model::LoudspeakerClusterImpl& cluster, ConnectionPosition position)
{
    const mechanical::ClusterConfig* config = cluster.getConfigPtr();
    if (config == nullptr)
        return false;
    const ConnectionPosition build = config->getBuildDirection();
    return position == build || position == mechanical::oppositePosition(build);
}

// The component with the UID and, locked for the rest of the request, the cluster that holds it.
struct ComponentInCluster
{
    std::shared_ptr<HardwareComponent> component;
    std::optional<ClusterGuard> guard;

    // NotFound; InternalError for a component outside a cluster (an amplifier, an amp rack).
    ResultCodes find(uint64_t uid)
    {
        if (const ResultCodes found = CommandsUtils::getObject(uid, component); found != ResultCodes::Ok)
            return found;
        guard.emplace(*component);
        return guard->cluster() ? ResultCodes::Ok : ResultCodes::InternalError;
    }
    model::LoudspeakerClusterImpl& cluster() const { return *guard->cluster(); }
};

} // namespace

ActiveConnectionOptionCommands::~ActiveConnectionOptionCommands() = default;

ResultCodes ActiveConnectionOptionCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<HardwareComponent> component;
    if (const ResultCodes found = findComponent(request, component); found != ResultCodes::Ok)
        return found;
    addOptionTable(component->getActiveConnectionOptions(), response);
    return ResultCodes::Ok;
}

ResultCodes ActiveConnectionOptionCommands::executeGetList(const data::Properties& request,
                                                           data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<HardwareComponent> component;
    if (const ResultCodes found = findComponent(request, component); found != ResultCodes::Ok)
        return found;
    // An absent filter, or one of another type, lists everything.
    uint64_t filter = 0;
    request.getValue("Position", filter);
    const auto mask = static_cast<uint32_t>(filter);
    std::vector<mechanical::ConnectionOption> listed;
    for (auto& option : component->getAvailableConnectionOptions(mechanical::All))
    {
        const auto position = static_cast<uint32_t>(option.getPosition());
        if (filter == 0 || (position & mask) != 0 || (position == 0 && mask == 0))
            listed.push_back(std::move(option));
    }
    addOptionTable(listed, response);
    return ResultCodes::Ok;
}

ResultCodes ActiveConnectionOptionCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    // An absent key is InvalidArgument here, as is a key of another type.
    uint64_t uid = 0;
    uint64_t wire = 0;
    std::string sent;
    if (!request.getValue("UID", uid) || !request.getValue("Name", sent) || !request.getValue("Position", wire))
        return ResultCodes::InvalidArgument;
    const std::string name = juce::String(sent).trim().toStdString();
    if (name.empty())
        return ResultCodes::InvalidArgument;
    ComponentInCluster target;
    if (const ResultCodes found = target.find(uid); found != ResultCodes::Ok)
        return found;
    const ConnectionPosition position = positionOf(wire);
    if (!target.component->canSetAsActiveConnectionOption(name, position) || !isStackSide(target.cluster(), position))
        return ResultCodes::Failed;
    return target.cluster().SetActiveComponentConnectionOption(target.component, position, name) ? ResultCodes::Ok
                                                                                                 : ResultCodes::Failed;
}

ResultCodes ActiveConnectionOptionCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    uint64_t wire = 0;
    if (!request.getValue("UID", uid) || !request.getValue("Position", wire))
        return ResultCodes::InvalidArgument;
    ComponentInCluster target;
    if (const ResultCodes found = target.find(uid); found != ResultCodes::Ok)
        return found;
    const ConnectionPosition position = positionOf(wire);
    if (!isStackSide(target.cluster(), position))
        return ResultCodes::Failed;
    return target.cluster().clearComponentActiveConnectionOption(target.component, position) ? ResultCodes::Ok
                                                                                            : ResultCodes::Failed;
}

} // namespace velmora::commands::hardware
