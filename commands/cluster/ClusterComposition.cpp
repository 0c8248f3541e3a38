/*
 * Carries out the Add, Remove and GetList steps shared by the cluster commands, each on the
 * top-level cluster named by the request's "UID". Add creates the component through the caller's
 * Create, reads an optional destination child and position, asks the cluster whether the component
 * fits and then adds it. Remove finds the child and turns an optional ConnectionOptionTable into
 * reconnection options per position, then checks before it removes. In both, a dry run answers
 * only the check's result and changes nothing. List collects child UIDs of one of three kinds.
 */
#include "commands/cluster/ClusterComposition.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <variant>
#include <vector>

namespace velmora::commands::cluster {

namespace {

using ComponentPtr = std::shared_ptr<hardware::HardwareComponent>;

// Only the low 32 bits of a wire position name a side.
mechanical::ConnectionPosition toPosition(uint64_t value)
{
    // Example: 0x100000003 keeps 3, and 0xFFFFFFFF becomes -1 through the signed 32-bit step.
    return static_cast<mechanical::ConnectionPosition>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// Any value that getValue cannot give becomes nullopt, so callers take defaults with value_or.
template <typename T>
std::optional<T> optionalValue(const data::Properties& request, const char* key)
{
    T value{};
    if (request.getValue(key, value))
        return value;
    return std::nullopt;
}

// The destination of an Add: none requested, a component of the cluster (possibly no hardware
// component), or the code that refuses the pair.
struct Destination
{
    bool requested = false;
    ResultCodes failure = ResultCodes::Ok;
    ComponentPtr component;
    mechanical::ConnectionPosition position = mechanical::None;
};

// Either key alone marks a destination as requested. A request with "Position" but no
// "Destination" therefore answers InvalidArgument instead of adding without a destination.
Destination readDestination(const data::Properties& request, const model::LoudspeakerCluster& cluster)
{
    Destination destination;
    destination.requested = request.contains({ "Destination" }) || request.contains({ "Position" });
    if (!destination.requested)
        return destination;
    uint64_t uid = 0;
    uint64_t position = 0;
    if (!request.getValue("Destination", uid) || !request.getValue("Position", position))
        destination.failure = ResultCodes::InvalidArgument;
    else if (!cluster.hasNodeId(uid))
        destination.failure = ResultCodes::NotFound;
    else
    {
        destination.component = cluster.getChild<hardware::HardwareComponent>(uid);
        destination.position = toPosition(position);
    }
    return destination;
}

} // namespace

// Answers come in this order: the argument or engine code from getArgumentsAndEngine, NotReady
// while the hardware database is not ready, NotFound for an unknown cluster, a destination
// failure, and finally Failed when the check or the add refuses.
ResultCodes ClusterComposition::add(const data::Properties& request, data::Properties& response, const char* nameKey,
                                    const Create& create)
{
    response.clear();
    uint64_t uid = 0;
    std::string name;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentsAndEngine(request, "UID", uid, nameKey, name, engine);
        read != ResultCodes::Ok)
        return read;
    if (!hardware::HardwareComponentFactory::instance().isReady())
        return ResultCodes::NotReady;
    const std::shared_ptr<model::LoudspeakerCluster> cluster = engine->GetCluster(uid);
    if (!cluster)
        return ResultCodes::NotFound;

    // An unknown name gives no instance; the cluster's check refuses it below.
    const ComponentPtr component = create(name);
    const Destination destination = readDestination(request, *cluster);
    const auto option = optionalValue<std::string>(request, "ConnectionOption");
    // The tail option is read only with a destination component, so it is ignored when no
    // destination is given.
    const auto tail = destination.component ? optionalValue<std::string>(request, "TailConnectionOption")
                                            : std::nullopt;
    const bool insert = optionalValue<bool>(request, "Insert").value_or(false);
    // The options are read before this test, but a bad destination still answers its own code
    // ahead of any check.
    if (destination.failure != ResultCodes::Ok)
        return destination.failure;

    // A destination that names a child which is no hardware component is refused.
    const bool fits =
        !destination.requested
            ? cluster->canAddComponent(component, option)
            : destination.component &&
                  cluster->canAddComponent(component, destination.component, destination.position, option, tail, insert);
    // A dry run answers Ok with "DryRun" true or false, even when the component would not fit, and
    // adds nothing.
    if (CommandsUtils::isDryRun(request))
    {
        response.add("DryRun", fits);
        return ResultCodes::Ok;
    }
    if (!fits)
        return ResultCodes::Failed;
    // The add uses the same overload and arguments as the check. A refusal here, after a positive
    // check, also answers Failed.
    const bool added = !destination.requested
                           ? cluster->addComponent(component, option)
                           : cluster->addComponent(component, destination.component, destination.position, option,
                                                   tail, insert);
    if (!added)
        return ResultCodes::Failed;
    // Only a successful add answers anything; every failure leaves the cleared response empty.
    response.add("UID", component->getUid());
    return ResultCodes::Ok;
}

// Unlike add, both UIDs are required and the cluster is found through lookupCluster. ByUid checks
// by componentUid and ByComponent by the child found, but the removal itself always passes the
// child.
ResultCodes ClusterComposition::remove(const data::Properties& request, data::Properties& response,
                                       RemovalCheck check)
{
    uint64_t uid = 0;
    uint64_t componentUid = 0;
    if (const ResultCodes read =
            CommandsUtils::getRequiredArguments(request, "UID", uid, "UIDComponent", componentUid);
        read != ResultCodes::Ok)
        return read;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = lookupCluster(uid, cluster); found != ResultCodes::Ok)
        return found;
    const ComponentPtr component = cluster->getChild<hardware::HardwareComponent>(componentUid);
    if (!component)
        return ResultCodes::NotFound;

    // An absent or unreadable "Position" becomes 0 and is passed on as that position.
    const mechanical::ConnectionPosition position = toPosition(optionalValue<uint64_t>(request, "Position").value_or(0));
    Overrides overrides;
    // Only a present, readable table is parsed; a malformed one answers InvalidArgument before any
    // check runs.
    if (const auto table = optionalValue<data::PropertyTable>(request, "ConnectionOptionTable"))
        if (!readConnectionOptionTable(*table, overrides))
            return ResultCodes::InvalidArgument;
    model::LoudspeakerCluster::ReconnectionOptions options;
    // Keys from the table also pass through toPosition, so only their low 32 bits count.
    for (const auto& [side, name] : overrides)
        options.emplace(toPosition(side), name);

    const bool removable = check == RemovalCheck::ByUid ? cluster->canRemoveComponent(componentUid, options, position)
                                                        : cluster->canRemoveComponent(component, options, position);
    if (CommandsUtils::isDryRun(request))
    {
        response.add("DryRun", removable);
        return ResultCodes::Ok;
    }
    if (!removable)
        return ResultCodes::Failed;
    // The cluster may have changed since the check (another connection): its refusal is a failure.
    return cluster->removeComponent(component, options, position) ? ResultCodes::Ok : ResultCodes::Failed;
}

ResultCodes ClusterComposition::list(const data::Properties& request, data::Properties& response, Listing listing)
{
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    std::vector<uint64_t> uids;
    switch (listing)
    {
    case Listing::All:
        uids = cluster->getChildrenIds<Node>();
        break;
    case Listing::Loudspeakers:
        for (const auto& speaker : cluster->getChildren<hardware::Loudspeaker>())
            uids.push_back(speaker->getUid());
        break;
    // A child that is no hardware component casts to null, is therefore no loudspeaker either, and
    // is listed as an accessory.
    case Listing::Accessories:
        for (const uint64_t child : cluster->getChildrenIds<Node>())
        {
            const ComponentPtr component = cluster->getChild<hardware::HardwareComponent>(child);
            if (!std::dynamic_pointer_cast<hardware::Loudspeaker>(component))
                uids.push_back(child);
        }
        break;
    }
    response.add("UIDs", std::move(uids));
    return ResultCodes::Ok;
}

// The overrides are filled from a separate map only after every row has been read, so a failing
// row leaves them as they were. Entries already in overrides keep their value over the table's.
bool ClusterComposition::readConnectionOptionTable(const data::PropertyTable& table, Overrides& overrides)
{
    std::vector<std::string> header;
    table.getHeader(header);
    // Only the number of columns is tested here; a table whose columns have other names fails on
    // the first-row reads below.
    if (header.size() != 2 || table.getRowCount() == 0)
        return false;
    uint64_t position = 0;
    std::string name;
    if (!table.getCell(0, "Position", position) || !table.getCell(0, "ConnectionOption", name))
        return false;
    // Every row has the cell types of the first, so every row gives its pair; the first row
    // naming a position wins.
    Overrides read;
    for (std::size_t row = 0; row < table.getRowCount(); ++row)
    {
        if (!table.getCell(row, "Position", position) || !table.getCell(row, "ConnectionOption", name))
            return false;
        // An empty name becomes nullopt. Example: rows (1,"A"), (1,"B"), (2,"") give {1: "A", 2:
        // none}.
        read.emplace(position, name.empty() ? std::nullopt : std::optional<std::string>(name));
    }
    for (auto& entry : read)
        overrides.emplace(entry);
    return true;
}

} // namespace velmora::commands::cluster
