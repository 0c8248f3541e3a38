/*
 * Decides whether components may join or leave the cluster's stack, and carries out those changes
 * along with the joint options that go with them. Every shorter canAddComponent, addComponent,
 * canRemoveComponent and removeComponent overload fills in defaults and ends in one full form.
 * Adding inserts the child under the cluster lock, with the full check bound as the insertion
 * predicate. It then sets the configuration and assembly-orientation options, activates joint
 * options through chooseAndActivate, links both neighbours and subscribes to the component.
 * Removing first runs checkRemoval, which rehearses the rejoin in a scratch cluster holding a
 * clone of the anchor. It then detaches the component, frees its connections and rejoins the
 * former neighbours to the anchor through closeGap.
 */
#include "cluster/model/LoudspeakerClusterImpl.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/ModelLookup.h"
#include "options/CardioidOrientationOption.h"
#include "options/ClusterConfigOption.h"
#include "options/tree/OptionConstants.h"
#include "options/tree/OptionPath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace velmora::model {

namespace {

using Guard = std::lock_guard<const Lock>;
using hardware::ComponentType;
using hardware::HardwareComponent;
using hardware::HardwareComponentImpl;
using mechanical::Connection;
using mechanical::ConnectionOption;
using mechanical::ConnectionPosition;

// True for the three loudspeaker component types. A point-source cluster uses this test to pair
// one loudspeaker with one component that is not a loudspeaker.
bool isLoudspeakerType(const HardwareComponent& component)
{
    const auto type = component.getComponentType();
    return type == ComponentType::linearray || type == ComponentType::sub || type == ComponentType::pointsource;
}

bool declaresDefault(const Connection& connection)
{
    // A default counts only when a name is declared and that name is not empty.
    return connection.defaultOptionName.has_value() && !connection.defaultOptionName->empty();
}

std::string defaultName(const Connection& connection)
{
    // The name of the option the connection resolves as its default comes first. If that lookup
    // reports no match, the raw declared name is returned, or an empty string when nothing is
    // declared.
    bool found = false;
    const ConnectionOption option = connection.getDefaultConnectionOption(&found);
    if (found)
        return option.getName();
    return connection.defaultOptionName.value_or(std::string());
}

// With no name the check passes; with one, the connection must allow an option of that name
// (case counts) at position.
bool optionAllowed(const Connection& connection, const std::optional<std::string>& name, ConnectionPosition position)
{
    if (!name)
        return true;
    // The probe carries the position as well as the name, so a match depends on how
    // ConnectionOption equality treats both.
    const ConnectionOption probe(*name, position);
    return std::any_of(connection.allowedOptions.begin(), connection.allowedOptions.end(),
                       [&](const ConnectionOption& option) { return option == probe; });
}

// The head (or tail) name a check tests: the given one, else N's default, else none.
std::optional<std::string> chosenName(const std::optional<std::string>& given, const Connection& connection)
{
    if (given)
        return given;
    if (declaresDefault(connection))
        return defaultName(connection);
    return std::nullopt;
}

bool isSidePosition(ConnectionPosition position, ConnectionPosition build)
{
    // Any position off the build axis counts as a side. For example, with build Above, both Above
    // and Below are on the axis, while Left and Front are sides.
    return position != build && position != mechanical::oppositePosition(build);
}

} // namespace

// Adding.

LoudspeakerCluster::ComponentPtr LoudspeakerClusterImpl::getDefaultAddToComponent() const
{
    const auto components = getChildren<HardwareComponent>();
    // Components are appended after the last child in stack order by default; an empty cluster has
    // no target.
    return components.empty() ? nullptr : components.back();
}

bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component) const
{
    return canAddComponent(std::move(component), std::optional<std::string>());
}

bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component, std::optional<std::string> connectionOption) const
{
    Guard guard(Node::lock);
    // A plain add targets the last component along the build direction, with no tail option and no
    // insertion.
    return canAddComponent(std::move(component), getDefaultAddToComponent(), buildDirection(), std::move(connectionOption),
                           std::nullopt, false);
}

// Each short overload passes nullopt for missing options and an empty connection id, and ends in
// the seven-argument check below.
bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                             bool insert) const
{
    return canAddComponent(std::move(component), std::move(neighbour), position, std::nullopt, std::nullopt, std::string(),
                           insert);
}

bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                             std::optional<std::string> connectionOption,
                                             std::optional<std::string> tailConnectionOption, bool insert) const
{
    return canAddComponent(std::move(component), std::move(neighbour), position, std::move(connectionOption),
                           std::move(tailConnectionOption), std::string(), insert);
}

bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                             std::optional<std::string> connectionOption, bool insert) const
{
    return canAddComponent(std::move(component), std::move(neighbour), position, std::move(connectionOption), std::nullopt,
                           std::string(), insert);
}

bool LoudspeakerClusterImpl::canAddComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                             std::optional<std::string> connectionOption,
                                             std::optional<std::string> tailConnectionOption, std::string connectionId,
                                             bool insert) const
{
    Guard guard(Node::lock);
    if (!component)
        return false;
    const uint64_t count = getNumComponents();
    // A point-source cluster takes at most two components: a second one is allowed only while one
    // is present, and the two must differ in being loudspeakers.
    if (isPointSource)
    {
        if (count > 1)
            return false;
        if (neighbour && isLoudspeakerType(*component) == isLoudspeakerType(*neighbour))
            return false;
    }
    const ConnectionPosition build = buildDirection();
    // Positions off the build axis are refused; None is allowed as well.
    if (position != build && position != mechanical::oppositePosition(build) && position != mechanical::None)
        return false;
    // The first component has no joint, so it is accepted only when no head or tail option is
    // named.
    if (count == 0)
        return !connectionOption && !tailConnectionOption;
    if (!neighbour)
        return false;

    // The named option is checked against the first connection in the second list of each pair.
    const auto freeJoint = getConnections(component, neighbour, position, Connection::Free, connectionId);
    // When both sides have a free joint, the component attaches directly. A tail option is then
    // refused because no follower joint is involved.
    if (!freeJoint.first.connections.empty() && !freeJoint.second.connections.empty())
    {
        const Connection& n = freeJoint.second.connections.front();
        return optionAllowed(n, chosenName(connectionOption, n), position) && !tailConnectionOption;
    }
    // Without a free joint only an insertion can take the component.
    if (!insert)
        return false;
    // An insertion may use joints that are already in use, because the component is spliced
    // between the neighbour and whatever follows it.
    const auto anyJoint = getConnections(component, neighbour, position,
                                         static_cast<Connection::State>(Connection::Free | Connection::InUse), connectionId);
    if (anyJoint.first.connections.empty() || anyJoint.second.connections.empty())
        return false;
    const Connection& n = anyJoint.second.connections.front();
    if (!optionAllowed(n, chosenName(connectionOption, n), position))
        return false;
    const auto followers = neighbour->getNeighbors(position);
    // A neighbour with several components at this position cannot have one spliced in after it.
    if (followers.size() > 1)
        return false;
    // When nothing follows, the insertion acts as an append, so a tail option has nowhere to go.
    if (followers.empty())
        return !tailConnectionOption;
    // The follower must join the new component at the same position, and the tail option is
    // checked on that joint.
    const auto tailJoint = getConnections(followers.front(), component, position,
                                          static_cast<Connection::State>(Connection::Free | Connection::InUse), connectionId);
    if (tailJoint.first.connections.empty() || tailJoint.second.connections.empty())
        return false;
    const Connection& t = tailJoint.second.connections.front();
    return optionAllowed(t, chosenName(tailConnectionOption, t), position);
}

bool LoudspeakerClusterImpl::canAddStatic(const LoudspeakerClusterImpl* cluster, ComponentPtr component,
                                          ComponentPtr neighbour, ConnectionPosition position,
                                          std::optional<std::string> connectionOption,
                                          std::optional<std::string> tailConnectionOption, std::string connectionId,
                                          bool insert)
{
    // The static form lets std::bind hold the cluster as a plain pointer; a null cluster refuses
    // every addition.
    if (cluster == nullptr)
        return false;
    return cluster->canAddComponent(std::move(component), std::move(neighbour), position, std::move(connectionOption),
                                    std::move(tailConnectionOption), std::move(connectionId), insert);
}

bool LoudspeakerClusterImpl::addComponent(ComponentPtr component)
{
    return addComponent(std::move(component), std::optional<std::string>());
}

bool LoudspeakerClusterImpl::addComponent(ComponentPtr component, std::optional<std::string> connectionOption)
{
    Guard guard(Node::lock);
    return addComponent(std::move(component), getDefaultAddToComponent(), buildDirection(), std::move(connectionOption),
                        std::nullopt, std::string(), false);
}

// These overloads forward like the canAddComponent ones, with nullopt options and an empty
// connection id.
bool LoudspeakerClusterImpl::addComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                          bool insert)
{
    return addComponent(std::move(component), std::move(neighbour), position, std::nullopt, std::nullopt, insert);
}

bool LoudspeakerClusterImpl::addComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                          std::optional<std::string> connectionOption,
                                          std::optional<std::string> tailConnectionOption, bool insert)
{
    return addComponent(std::move(component), std::move(neighbour), position, std::move(connectionOption),
                        std::move(tailConnectionOption), std::string(), insert);
}

bool LoudspeakerClusterImpl::addComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                          std::optional<std::string> connectionOption, bool insert)
{
    return addComponent(std::move(component), std::move(neighbour), position, std::move(connectionOption), std::nullopt,
                        std::string(), insert);
}

namespace {

// Stack order of a component attached at position of its neighbour: after it, or before it.
bool placedAfter(ConnectionPosition position, bool buildsAbove)
{
    // Stack order depends on whether the stack builds upward. With buildsAbove true, Above, Left
    // and Back go after the neighbour, while Below, Right and Front go before it. The default
    // case, None included, always goes after.
    switch (position)
    {
    case mechanical::Above:
    case mechanical::Left:
    case mechanical::Back: return buildsAbove;
    case mechanical::Below:
    case mechanical::Right:
    case mechanical::Front: return !buildsAbove;
    default: return true;
    }
}

} // namespace

bool LoudspeakerClusterImpl::addComponent(ComponentPtr component, ComponentPtr neighbour, ConnectionPosition position,
                                          std::optional<std::string> connectionOption,
                                          std::optional<std::string> tailConnectionOption, std::string connectionId,
                                          bool insert)
{
    // The cluster lock is held for the whole addition, so no other thread sees a half-joined
    // component.
    Guard guard(Node::lock);
    // The full addition check, bound with every argument, is handed to insertChild.
    const auto predicate = std::bind(&LoudspeakerClusterImpl::canAddStatic, this, component, neighbour, position,
                                     connectionOption, tailConnectionOption, connectionId, insert);
    const ConnectionPosition build = buildDirection();
    const auto current = currentConfig();
    // With no current configuration, the stack is treated as building upward.
    const bool buildsAbove = current == nullptr || build == mechanical::Above;
    const bool after = placedAfter(position, buildsAbove);
    if (!component)
        return false;
    const auto componentNode = std::dynamic_pointer_cast<Node>(component);
    const auto neighbourNode = std::dynamic_pointer_cast<Node>(neighbour);
    // A refused insertion returns before any option, joint or neighbour link is touched.
    if (!insertChild(componentNode, neighbourNode, after, predicate))
        return false;

    const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(component);
    // With no configuration the name is "Unknown". The name is lowercased to form the option path,
    // so a configuration named Flown selects the option at the cluster-config path plus "flown".
    const std::string configName(current != nullptr ? current->name() : std::string_view("Unknown"));

    // The configuration option named after the cluster's configuration.
    if (component->hasOption(data::options::CLUSTER_CONFIG_OPTION_TYPE_PATH.toStdString()))
    {
        const auto path = data::options::CreatePath(
            { data::options::CLUSTER_CONFIG_OPTION_TYPE_PATH, juce::String(configName).toLowerCase() });
        const auto option = component->getOption(path.toStdString());
        // The option is activated only if the option found at that path is a ClusterConfigOption.
        if (std::dynamic_pointer_cast<data::options::ClusterConfigOption>(option))
            component->setActiveOption(option);
    }
    if (impl)
        impl->setAttachConnectionId(connectionId);

    if (neighbour)
    {
        // The follower is the component currently at position on the neighbour, read before
        // setNeighbor below links the new one. With several followers, none is used.
        const auto followers = neighbour->getNeighbors(position);
        const ComponentPtr follower = followers.size() == 1 ? followers.front() : nullptr;
        const ConnectionPosition opposite = mechanical::oppositePosition(position);
        // Joints are configured before the neighbour links change, so the old follower is still
        // reachable from the neighbour.
        configureJoints(component, neighbour, follower, position, opposite, connectionOption, tailConnectionOption);
    }

    // The assembly orientation follows the neighbour's, or the configuration and the cluster's
    // assembly for a first component.
    if (component->hasOption(data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString()))
    {
        std::string path;
        if (neighbour)
        {
            if (const auto active =
                    neighbour->getActiveOption(data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString()))
                path = active->GetRelativePath(1, 0).toStdString();
        }
        else if (current != nullptr && activeAssembly != loudspeaker::ClusterAssembly::None)
        {
            const juce::String name(configName);
            // The configuration name is compared without regard to case. Flown and Ground each
            // have their own row and column constants; every other name uses the default pair.
            const bool row = activeAssembly == loudspeaker::ClusterAssembly::Row;
            juce::String constant;
            if (name.equalsIgnoreCase("Flown"))
                constant = row ? data::options::OPTION_ASSEMBLY_ORIENTATION_FLOWN_ROW
                               : data::options::OPTION_ASSEMBLY_ORIENTATION_FLOWN_COLUMN;
            else if (name.equalsIgnoreCase("Ground"))
                constant = row ? data::options::OPTION_ASSEMBLY_ORIENTATION_GROUND_ROW
                               : data::options::OPTION_ASSEMBLY_ORIENTATION_GROUND_COLUMN;
            else
                constant = row ? data::options::OPTION_ASSEMBLY_ORIENTATION_DEFAULT_ROW
                               : data::options::OPTION_ASSEMBLY_ORIENTATION_DEFAULT_COLUMN;
            path = data::options::CreatePath({ data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH, constant })
                       .toStdString();
        }
        if (!path.empty())
            if (const auto option = component->getOption(path))
                component->setActiveOption(option);
        // The internal state and assembly offset are refreshed as soon as the orientation is set,
        // and again below for every component.
        updateInternalState();
        syncAssemblyOffset();
    }
    updateInternalState();
    syncAssemblyOffset();

    if (neighbour)
    {
        // The link is recorded on both ends: the neighbour sees the component at position, and the
        // component sees the neighbour at the opposite position.
        neighbour->setNeighbor(component, position);
        component->setNeighbor(neighbour, mechanical::oppositePosition(position));
    }
    if (auto* broadcaster = dynamic_cast<ChangeSelfBroadcaster*>(component.get()))
    {
        broadcaster->AddListener(this, ChangeAspect::DefaultChangeAspect());
        // Expired entries are pruned before the new component is appended, so the list does not
        // grow with components that have been destroyed.
        subscribed.erase(std::remove_if(subscribed.begin(), subscribed.end(),
                                        [](const std::weak_ptr<HardwareComponent>& entry) { return entry.expired(); }),
                         subscribed.end());
        subscribed.push_back(component);
    }
    // The added notice goes out only once the component is linked and subscribed.
    notify(ASPECT_CLUSTER_COMPONENT_ADDED);
    return true;
}

// For each connection of owner, a connection that matches kind has all its options deactivated and
// then gets a chosen name. That name is the given one; failing that, the one the cardioid
// orientation option determines; failing that, the default. A name is activated only when one was
// given or the connection declares a default. A connection that matches only clearOnly is just
// cleared.
void LoudspeakerClusterImpl::chooseAndActivate(const ComponentPtr& owner, const std::function<bool(const Connection&)>& kind,
                                               const std::function<bool(const Connection&)>& clearOnly,
                                               const std::optional<std::string>& given)
{
    const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(owner);
    if (!impl)
        return;
    // Work on a copy: choosing may ask the cluster and other components, which must not happen
    // under this component's lock.
    const auto connections = impl->getConnections().connections;
    for (std::size_t i = 0; i < connections.size(); ++i)
    {
        const Connection& connection = connections[i];
        const bool ofKind = kind(connection);
        if (!ofKind && !(clearOnly && clearOnly(connection)))
            continue;
        std::optional<std::string> name;
        if (ofKind)
        {
            std::string variable = given.value_or(std::string());
            const bool declares = declaresDefault(connection);
            if (!given && declares)
            {
                if (const auto cardioid = impl->getActiveOption<data::options::CardioidOrientationOption>(
                        data::options::CARDIOID_ORIENTATION_OPTION_TYPE_PATH.toStdString()))
                {
                    const std::string determined = cardioid->DetermineConnectionOption(owner, connection, shared_from_this());
                    if (!determined.empty())
                        variable = determined;
                }
                if (variable.empty())
                    variable = defaultName(connection);
            }
            if (given || declares)
                name = variable;
        }
        // The component's lock is taken only around each write, on the live list, and only after
        // the name has been chosen.
        Guard componentGuard(impl->getLock());
        auto& live = impl->getConnectionsRef().connections;
        // If the live list has shrunk since the copy, the remaining indexes no longer line up, so
        // the loop stops.
        if (i >= live.size())
            break;
        // Every option is deactivated first, so this call leaves at most one option active on the
        // connection.
        for (auto& option : live[i].allowedOptions)
            option.setActive(false);
        if (name)
            live[i].setConnectionOptionActive(*name);
    }
}

// The component's connection named after the neighbour, at the opposite position, always gets an
// option. The neighbour's connection named after the component, at position, gets one only when
// head is given or it declares a default.
void LoudspeakerClusterImpl::configureHeadJoint(const ComponentPtr& component, const ComponentPtr& neighbour,
                                                ConnectionPosition position, const std::optional<std::string>& head)
{
    const std::string neighbourName = neighbour->getName();
    const std::string componentName = component->getName();
    const ConnectionPosition opposite = mechanical::oppositePosition(position);
    chooseAndActivate(
        component, [&](const Connection& c) { return c.name == neighbourName && c.position == opposite; }, nullptr, head);
    // The neighbour's side, when an option is named or the connection has a default.
    chooseAndActivate(
        neighbour,
        [&](const Connection& c) {
            return (head || declaresDefault(c)) && c.name == componentName && c.position == position;
        },
        nullptr, head);
}

// The head joint is set first. Then every joint of the new component at position is cleared, and
// the one named after the follower gets the tail option. With no follower, that kind test never
// matches, so those joints are only cleared.
void LoudspeakerClusterImpl::configureJoints(const ComponentPtr& component, const ComponentPtr& neighbour,
                                             const ComponentPtr& follower, ConnectionPosition position,
                                             ConnectionPosition opposite, const std::optional<std::string>& head,
                                             const std::optional<std::string>& tail)
{
    const std::string componentName = component->getName();
    const std::string followerName = follower ? follower->getName() : std::string();

    configureHeadJoint(component, neighbour, position, head);
    // New component: every joint at position cleared, the tail joint chosen.
    chooseAndActivate(
        component, [&](const Connection& c) { return follower && c.position == position && c.name == followerName; },
        [&](const Connection& c) { return c.position == position; }, tail);
    if (follower)
        chooseAndActivate(
            follower, [&](const Connection& c) { return c.name == componentName && c.position == opposite; }, nullptr, tail);
}

// Joint options.

bool LoudspeakerClusterImpl::canChangeComponentConnectionOption(ComponentPtr component, ConnectionPosition position,
                                                                std::string& name)
{
    if (!component)
        return false;
    // Names are compared case-insensitively. Position is tested as a bit mask, so a combined
    // position matches any connection in use that shares a bit with it.
    const std::string wanted = juce::String(name).toLowerCase().toStdString();
    for (const auto& connection : component->getConnectionsInUse().connections)
    {
        if ((connection.position & position) == 0)
            continue;
        for (const auto& option : connection.allowedOptions)
            if (juce::String(option.getName()).toLowerCase().toStdString() == wanted)
                return true;
    }
    return false;
}

bool LoudspeakerClusterImpl::SetActiveComponentConnectionOption(ComponentPtr component, ConnectionPosition position,
                                                                std::string name)
{
    // Both ends of an existing joint get the same option name: the component's at position and the
    // neighbour's at the opposite position.
    const auto neighbour = getConnectedComponent(component, position);
    if (!neighbour)
        return false;
    component->setActiveConnectionOption(name, position);
    neighbour->setActiveConnectionOption(name, mechanical::oppositePosition(position));
    updateInternalState();
    return true;
}

bool LoudspeakerClusterImpl::clearComponentActiveConnectionOption(ComponentPtr component, ConnectionPosition position)
{
    const auto neighbour = getConnectedComponent(component, position);
    if (!neighbour)
        return false;
    const auto opposite = mechanical::oppositePosition(position);
    // Both ends must allow clearing before either one is cleared, so a refusal leaves the joint
    // untouched.
    if (!component->canClearActiveConnectionOption(position) || !neighbour->canClearActiveConnectionOption(opposite))
        return false;
    component->clearActiveConnectionOption(position);
    neighbour->clearActiveConnectionOption(opposite);
    updateInternalState();
    return true;
}

// Removal.

bool LoudspeakerClusterImpl::canRemoveComponent(uint64_t uid)
{
    // The defaults are no reconnection options and position None, so the side is derived from the
    // component.
    return canRemoveComponent(uid, ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::canRemoveComponent(ComponentPtr component)
{
    return canRemoveComponent(std::move(component), ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::canRemoveComponentByIndex(uint64_t index)
{
    return canRemoveComponentByIndex(index, ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::canRemoveComponent(uint64_t uid, const ReconnectionOptions& options,
                                                ConnectionPosition position) const
{
    Guard guard(Node::lock);
    return canRemoveComponent(getChild<HardwareComponent>(uid), options, position);
}

bool LoudspeakerClusterImpl::canRemoveComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                                       ConnectionPosition position) const
{
    Guard guard(Node::lock);
    return canRemoveComponent(getChildByIndex<HardwareComponent>(index), options, position);
}

bool LoudspeakerClusterImpl::canRemoveComponent(ComponentPtr component, const ReconnectionOptions& options,
                                                ConnectionPosition position) const
{
    Guard guard(Node::lock);
    return checkRemoval(component, options, position);
}

namespace {

// The side the removed component's other neighbours are joined to, for a position of 0.
ConnectionPosition derivedSide(const HardwareComponent& component, ConnectionPosition build)
{
    // With exactly one connection in use, the side is the opposite of that connection's position.
    // Otherwise it is the opposite of the build direction; for example, build Above gives Below.
    const auto inUse = component.getConnectionsInUse().connections;
    if (inUse.size() == 1)
        return mechanical::oppositePosition(inUse.front().position);
    return mechanical::oppositePosition(build);
}

// Copies a lone entry of the side or its opposite to the other key; false when both are there and
// differ.
bool mirrorOptions(LoudspeakerCluster::ReconnectionOptions& options, ConnectionPosition side)
{
    // Example: with {Above: "a"} and side Above, Below: "a" is added. With {Above: "a", Below:
    // "b"} the result is false.
    const auto opposite = mechanical::oppositePosition(side);
    const auto a = options.find(side);
    const auto b = options.find(opposite);
    if (a != options.end() && b == options.end())
        options[opposite] = a->second;
    else if (a == options.end() && b != options.end())
        options[side] = b->second;
    else if (a != options.end() && b != options.end())
        return a->second == b->second;
    return true;
}

} // namespace

// The options are taken by value, so mirroring here never changes the caller's map.
bool LoudspeakerClusterImpl::checkRemoval(const ComponentPtr& component, ReconnectionOptions options,
                                          ConnectionPosition position) const
{
    Guard guard(Node::lock);
    // Only a component that is a child of this cluster can be checked.
    if (!component || !hasNodeId(component->Node::getUid()))
        return false;
    // Scratch clusters are made whole, owned by a shared pointer, so that an addition can hand
    // the cluster to the options as any live cluster does.
    const auto scratch = std::static_pointer_cast<LoudspeakerClusterImpl>(LoudspeakerCluster::create());
    scratch->setConfigurationName(getConfigurationName());

    const ConnectionPosition build = buildDirection();
    ConnectionPosition side = position;
    const bool derived = position == mechanical::None;
    // For position None the side is derived; any other position must pass positionIsValid.
    if (derived)
        side = derivedSide(*component, build);
    else if (!Connection::positionIsValid(position))
        return false;

    const auto inUse = component->getConnectionsInUse().connections;
    // A component joined at any side position cannot be removed, and neither can one whose
    // explicit side is a side position.
    if (std::any_of(inUse.begin(), inUse.end(), [&](const Connection& c) { return isSidePosition(c.position, build); }))
        return false;
    if (!derived && isSidePosition(side, build))
        return false;
    // Reconnection options may be keyed only by positions on the build axis.
    for (const auto sidePosition : { mechanical::Left, mechanical::Right, mechanical::Front, mechanical::Back })
        if (options.count(sidePosition) != 0)
            return false;

    // The anchor is the single neighbour on side, the one the other neighbours would be rejoined
    // to. More than one neighbour there means there is no single anchor, so removal is refused.
    const auto anchors = component->getNeighbors(side);
    if (anchors.size() > 1)
        return false;
    std::shared_ptr<HardwareComponentImpl> anchor;
    if (anchors.size() == 1)
        anchor = std::dynamic_pointer_cast<HardwareComponentImpl>(anchors.front());
    // Options name the joints made to the anchor, so they are meaningless without one.
    if (!options.empty() && !anchor)
        return false;
    if (!mirrorOptions(options, side))
        return false;

    std::shared_ptr<HardwareComponent> anchorClone;
    if (anchor)
    {
        // The clone stands in for the anchor, so the rehearsal never touches the live stack.
        anchorClone.reset(anchor->clone(false));
        // A clone starts with its source's listeners: it must notify only the scratch cluster.
        if (auto* broadcaster = dynamic_cast<ChangeSelfBroadcaster*>(anchorClone.get()))
            broadcaster->RemoveAllListeners();
        scratch->addComponent(anchorClone);
    }

    bool result = true;
    bool reconnects = false;
    // Every joint in use must have exactly one neighbour. Each neighbour other than the anchor
    // must then be insertable into the anchor clone at its joint's position, with the option named
    // for that position.
    for (const auto& connection : inUse)
    {
        const auto neighbours = component->getNeighbors(connection);
        if (neighbours.size() != 1)
        {
            result = false;
            break;
        }
        const auto& other = neighbours.front();
        if (anchor && other == std::static_pointer_cast<HardwareComponent>(anchor))
            continue;
        reconnects = true;
        std::optional<std::string> option;
        if (const auto entry = options.find(connection.position); entry != options.end())
            option = entry->second;
        const bool fits = anchorClone
            ? scratch->canAddComponent(other, anchorClone, connection.position, option, std::nullopt, true)
            : scratch->canAddComponent(other, option);
        if (!fits)
        {
            result = false;
            break;
        }
    }
    // The clone is taken out of the scratch cluster whether or not the rehearsal passed.
    if (anchorClone)
        scratch->removeComponent(anchorClone);
    if (!result)
        return false;

    // Every key, mirrored ones included, must be a valid position where the component has a joint
    // in use. For example, with side Above and {Above: "a"}, mirroring adds Below, so both Above
    // and Below must be joints in use.
    for (const auto& [key, name] : options)
    {
        if (!Connection::positionIsValid(key))
            return false;
        if (std::none_of(inUse.begin(), inUse.end(), [key = key](const Connection& c) { return c.position == key; }))
            return false;
    }
    // Options are accepted only if at least one neighbour is actually rejoined.
    return options.empty() || reconnects;
}

bool LoudspeakerClusterImpl::removeComponent(uint64_t uid)
{
    return removeComponent(uid, ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::removeComponent(ComponentPtr component)
{
    return removeComponent(std::move(component), ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::removeComponentByIndex(uint64_t index)
{
    return removeComponentByIndex(index, ReconnectionOptions(), mechanical::None);
}

bool LoudspeakerClusterImpl::removeComponent(uint64_t uid, const ReconnectionOptions& options, ConnectionPosition position)
{
    Guard guard(Node::lock);
    return removeComponent(getChild<HardwareComponent>(uid), options, position);
}

bool LoudspeakerClusterImpl::removeComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                                    ConnectionPosition position)
{
    Guard guard(Node::lock);
    return removeComponent(getChildByIndex<HardwareComponent>(index), options, position);
}

bool LoudspeakerClusterImpl::removeComponent(ComponentPtr component, const ReconnectionOptions& givenOptions,
                                             ConnectionPosition position)
{
    Guard guard(Node::lock);
    ReconnectionOptions options = givenOptions;
    const auto impl = std::dynamic_pointer_cast<HardwareComponentImpl>(component);
    // A component of another cluster (or of none) is left as it is.
    if (!impl || !hasNodeId(component->Node::getUid()))
        return false;
    // The side is derived exactly as checkRemoval derives it, so closeGap picks the same anchor
    // the check rehearsed.
    const ConnectionPosition side = position == mechanical::None ? derivedSide(*component, buildDirection()) : position;
    // The result is ignored: conflicting entries stay in the map, and checkRemoval's own mirroring
    // then refuses them.
    mirrorOptions(options, side);
    if (!checkRemoval(component, options, position))
        return false;

    // One neighbour is kept per position, the first one found. Joints with no neighbour, or with
    // several, are skipped.
    std::vector<std::pair<ConnectionPosition, ComponentPtr>> joined;
    for (const auto& connection : component->getConnectionsInUse().connections)
    {
        const auto neighbours = component->getNeighbors(connection);
        if (neighbours.size() != 1)
            continue;
        if (std::none_of(joined.begin(), joined.end(), [&](const auto& entry) { return entry.first == connection.position; }))
            joined.emplace_back(connection.position, neighbours.front());
    }

    // Stop listening before the component leaves: a change made to it once it has no parent
    // takes no cluster lock, so it must not reach this cluster's handler any more.
    withdrawFrom(component);
    // The component leaves with a default-constructed base matrix.
    component->setBaseMatrix(math::Matrix4x4T<double>());
    // The cleanup below runs even when removeChild fails; only the unlinking at the end waits for
    // it.
    const bool removed = removeChild(std::dynamic_pointer_cast<Node>(component));
    {
        Guard componentGuard(impl->getLock());
        // Every connection holding the InUse bit becomes Free, and all joined ids are cleared, so
        // the component can be added again from scratch.
        for (auto& connection : impl->getConnectionsRef().connections)
        {
            if ((connection.state & Connection::InUse) != 0)
                connection.state = Connection::Free;
            connection.joinedComponentIds.clear();
        }
    }
    // The name is read once, to match the former neighbours' connections that were joined to this
    // component.
    const std::string removedName = component->getName();
    for (const auto& [joinedAt, other] : joined)
    {
        const auto otherImpl = std::dynamic_pointer_cast<HardwareComponentImpl>(other);
        if (!otherImpl)
            continue;
        const auto facing = mechanical::oppositePosition(joinedAt);
        Guard otherGuard(otherImpl->getLock());
        for (auto& connection : otherImpl->getConnectionsRef().connections)
        {
            // Only a connection that faces the removed component, is named after it and is exactly
            // InUse loses its active options.
            if (connection.position != facing || connection.name != removedName || connection.state != Connection::InUse)
                continue;
            for (auto& option : connection.allowedOptions)
                option.setActive(false);
        }
    }
    // closeGap receives the mirrored options, so a name given for only one side of the anchor
    // still reaches the joint.
    closeGap(joined, side, options);
    updateInternalState();
    syncAssemblyOffset();
    notify(ASPECT_CLUSTER_COMPONENT_REMOVED);
    // Loudspeakers are unlinked only when the child was actually removed.
    if (removed)
        hardware::unlinkLeavingLoudspeakers(std::dynamic_pointer_cast<Node>(component));
    return removed;
}

void LoudspeakerClusterImpl::closeGap(const std::vector<std::pair<ConnectionPosition, ComponentPtr>>& joined,
                                      ConnectionPosition side, const ReconnectionOptions& options)
{
    // The joint between the anchor and each other former neighbour takes its options as adding
    // that neighbour to the anchor would: the option named for its side, else the connections'
    // defaults. Without one the next layout would stack the two without their spacing.
    const auto anchor =
        std::find_if(joined.begin(), joined.end(), [side](const auto& entry) { return entry.first == side; });
    // Without a former neighbour at side there is no anchor, so nothing is rejoined.
    if (anchor == joined.end())
        return;
    for (const auto& [joinedAt, other] : joined)
    {
        if (joinedAt == side)
            continue;
        std::optional<std::string> option;
        if (const auto entry = options.find(joinedAt); entry != options.end())
            option = entry->second;
        // Each other neighbour is treated as a component newly attached to the anchor at the
        // position where it was joined.
        configureHeadJoint(other, anchor->second, joinedAt, option);
    }
}

void LoudspeakerClusterImpl::removeAllComponents()
{
    Guard guard(Node::lock);
    ScopePauseSafetyChecks pause(this);
    // Removal runs from the last index down, so each index still names the intended component;
    // three components go as 2, 1, 0.
    for (uint64_t i = getNumComponents(); i-- > 0;)
    {
        removeComponentByIndex(i);
        updateInternalState();
    }
}

uint64_t LoudspeakerClusterImpl::numHWCsBeforeLoudspeaker()
{
    // Counts the components that come before the first loudspeaker in child order. Frame, frame,
    // loudspeaker gives 2; with no loudspeaker, every component is counted.
    uint64_t count = 0;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        if (std::dynamic_pointer_cast<hardware::Loudspeaker>(component))
            break;
        ++count;
    }
    return count;
}

} // namespace velmora::model
