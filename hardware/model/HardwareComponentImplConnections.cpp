// Joints, neighbours, connection points and connection options of a component.

#include "hardware/model/HardwareComponentImpl.h"

#include <algorithm>

namespace velmora::hardware {

using Guard = std::lock_guard<const Lock>;
using mechanical::Connection;
using mechanical::ConnectionOption;
using mechanical::ConnectionPosition;
using mechanical::Connections;
using mechanical::sharesBit;

namespace {

// A joint counts as in use when its state shares any bit with Connection::InUse, so a state that
// adds other flags to InUse still counts.
bool inUse(const Connection& joint)
{
    return sharesBit(joint.state, Connection::InUse);
}

} // namespace

Connections HardwareComponentImpl::getConnections() const
{
    Guard guard(Node::lock);
    return connections;
}

Connections& HardwareComponentImpl::getConnectionsRef()
{
    // The guard ends when this returns, so the reference is used outside it; callers hold
    // getLock() for as long as they use the reference.
    Guard guard(Node::lock);
    return connections;
}

Connections HardwareComponentImpl::getConnectionsInUse() const
{
    Guard guard(Node::lock);
    // Only the joint list is filled, keeping the stored order; the other members of the result
    // stay at their defaults.
    Connections result;
    for (const auto& joint : connections.connections)
        if (inUse(joint))
            result.connections.push_back(joint);
    return result;
}

void HardwareComponentImpl::setConnectionState(const std::string& jointName, ConnectionPosition position,
                                               Connection::State state, const std::string& id)
{
    Guard guard(Node::lock);
    for (auto& joint : connections.connections)
    {
        // Only the first matching joint changes, and an empty id matches any id; when nothing
        // matches, the call does nothing and reports nothing.
        if (joint.name == jointName && joint.position == position && (id.empty() || joint.id == id))
        {
            joint.state = state;
            return;
        }
    }
}

std::string HardwareComponentImpl::getAttachConnectionId() const
{
    Guard guard(Node::lock);
    return attachConnectionId;
}

void HardwareComponentImpl::setAttachConnectionId(std::string id)
{
    Guard guard(Node::lock);
    attachConnectionId = std::move(id);
}

// Connection points.

void HardwareComponentImpl::addActivePoints(const Connection& joint, ForcePointMap& result) const
{
    bool found = false;
    // found stays false when the joint has no single active option, and then the overrides below
    // stay empty.
    const ConnectionOption active = joint.getActiveConnectionOption(found);
    const std::vector<std::string> overrides =
        found && active.hasConnectionPointOverrides() ? active.getConnectionPointOverrides() : std::vector<std::string>();

    const auto stored = connectionPoints.find(joint.position);
    // Overrides replace the defaults only when the side also has stored points. For example,
    // overrides {A, X} with stored {A, B} add only A. Non-empty overrides on a side with no stored
    // map fall through to the defaults.
    if (!overrides.empty() && stored != connectionPoints.end())
    {
        // Overrides that name no stored point contribute nothing; the defaults are not used.
        for (const auto& pointName : overrides)
        {
            const auto point = stored->second.find(pointName);
            if (point != stored->second.end())
                result.emplace(point->first, point->second);
        }
        return;
    }
    const auto defaults = defaultConnectionPoints.find(joint.position);
    // insert, like emplace above, keeps a name already in result, so the first joint to supply a
    // name wins.
    if (defaults != defaultConnectionPoints.end())
        result.insert(defaults->second.begin(), defaults->second.end());
}

ForcePointMap HardwareComponentImpl::getConnectionPoints(ConnectionPosition mask, bool onlyActive) const
{
    // The lock is recursive, so getConnectionsInUse can take it again. Holding it here keeps the
    // joint copy and the point maps from the same moment.
    Guard guard(Node::lock);
    const Connections jointsInUse = getConnectionsInUse();
    ForcePointMap result;
    if (onlyActive)
    {
        // Only in-use joints that overlap the mask contribute, and each gives just its active
        // points.
        for (const auto& joint : jointsInUse.connections)
            if (sharesBit(joint.position, mask))
                addActivePoints(joint, result);
        return result;
    }
    for (const auto& [side, points] : connectionPoints)
    {
        if (!sharesBit(side, mask))
            continue;
        // The first in-use joint overlapping this side within the mask adds its active points
        // before the stored ones. For example, default P and stored P on the same side leave the
        // default P in the result, because insert keeps existing names.
        const auto joint = std::find_if(jointsInUse.connections.begin(), jointsInUse.connections.end(),
                                        [side = side, mask](const Connection& j) { return sharesBit(j.position, side & mask); });
        if (joint != jointsInUse.connections.end())
            addActivePoints(*joint, result);
        result.insert(points.begin(), points.end());
    }
    return result;
}

std::size_t HardwareComponentImpl::getNumConnectionPoints(ConnectionPosition mask, bool onlyActive) const
{
    // The count is the size of the merged map, so a name supplied by several sides or joints
    // counts once.
    return getConnectionPoints(mask, onlyActive).size();
}

ForcePointMap HardwareComponentImpl::getConnectionPoints(bool onlyActive) const
{
    // mechanical::All as the mask covers every side.
    return getConnectionPoints(mechanical::All, onlyActive);
}

std::size_t HardwareComponentImpl::getNumConnectionPoints(bool onlyActive) const
{
    return getConnectionPoints(mechanical::All, onlyActive).size();
}

std::optional<mechanical::ForcePoint> HardwareComponentImpl::getConnectionPoint(ConnectionPosition mask,
                                                                                std::string_view pointName,
                                                                                bool onlyActive) const
{
    // Builds the whole map for the mask and then looks up one name, so the lookup follows the same
    // precedence as getConnectionPoints.
    const auto points = getConnectionPoints(mask, onlyActive);
    const auto found = points.find(std::string(pointName));
    if (found == points.end())
        return std::nullopt;
    return found->second;
}

ConnectionPointMap HardwareComponentImpl::getConnectionPointMap(bool defaults) const
{
    Guard guard(Node::lock);
    // A copy of the whole map, grouped by position.
    return defaults ? defaultConnectionPoints : connectionPoints;
}

bool HardwareComponentImpl::isConnectionPointActive(ConnectionPosition mask, std::string, bool* several) const
{
    // The answer depends only on the active points found for the mask. several may be null; when
    // given, it is set true for two or more points.
    const auto points = getConnectionPoints(mask, true);
    if (several)
        *several = points.size() >= 2;
    return !points.empty();
}

// Neighbours.

std::vector<std::shared_ptr<HardwareComponent>> HardwareComponentImpl::getNeighbors(const Connections& list) const
{
    // The ids are read under the component lock; the siblings are searched after it is released,
    // as the parent's lock comes before a child's.
    std::vector<uint64_t> neighbourIds;
    {
        Guard guard(Node::lock);
        // An empty list stands for all of this component's own joints.
        const auto& joints = list.connections.empty() ? connections.connections : list.connections;
        for (const auto& joint : joints)
        {
            const auto& ids = joint.joinedComponentIds;
            // A joint that does not list this component's own UID names no neighbours of it and is
            // skipped.
            if (std::find(ids.begin(), ids.end(), getUid()) == ids.end())
                continue;
            // Every other joined id is collected. An id joined through several joints appears once
            // per joint, and so does its neighbour in the result.
            for (const uint64_t id : ids)
                if (id != getUid())
                    neighbourIds.push_back(id);
        }
    }
    std::vector<std::shared_ptr<HardwareComponent>> neighbours;
    if (neighbourIds.empty())
        return neighbours;
    const auto siblings = getSiblings<Node>(false);
    for (const uint64_t id : neighbourIds)
    {
        const auto sibling = std::find_if(siblings.begin(), siblings.end(),
                                          [id](const std::shared_ptr<Node>& node) { return node->getUid() == id; });
        // Ids with no matching sibling, and siblings that are not HardwareComponents, are dropped
        // without notice; the result keeps the order of the ids.
        if (sibling == siblings.end())
            continue;
        if (auto component = std::dynamic_pointer_cast<HardwareComponent>(*sibling))
            neighbours.push_back(std::move(component));
    }
    return neighbours;
}

std::vector<std::shared_ptr<HardwareComponent>> HardwareComponentImpl::getNeighbors(const Connection& connection) const
{
    // The ids come from the joint passed in, not from this component's stored copy of it.
    Connections list;
    list.connections.push_back(connection);
    return getNeighbors(list);
}

std::vector<std::shared_ptr<HardwareComponent>> HardwareComponentImpl::getNeighbors(ConnectionPosition mask) const
{
    // Works on a copy of the joints and keeps every state at the mask; getNeighbors(list) then
    // skips the joints that do not join this component.
    return getNeighbors(getConnections().getConnectionsByPosition(mask, Connection::AnyState));
}

bool HardwareComponentImpl::setNeighbor(std::shared_ptr<HardwareComponent> neighbor, const Connection& connection)
{
    // The state checked is that of the connection passed in, not the stored joint's.
    if (!neighbor || !inUse(connection))
        return false;
    Guard guard(Node::lock);
    for (auto& joint : connections.connections)
    {
        // Joints that take fewer than two components, or that do not compare equal to connection,
        // are passed over.
        if (joint.maxJoinedComponents < 2 || !(joint == connection))
            continue;
        // Any ids joined earlier are replaced, so the joint lists exactly this component and the
        // new neighbour; only the first matching joint is set.
        joint.joinedComponentIds = { getUid(), neighbor->getUid() };
        return true;
    }
    return false;
}

bool HardwareComponentImpl::setNeighbor(std::shared_ptr<HardwareComponent> neighbor, ConnectionPosition mask)
{
    Guard guard(Node::lock);
    const Connections atSide = getConnectionsInUse().getConnectionsByPosition(mask, Connection::AnyState);
    // Exactly one in-use joint at the mask is required; with two in use at the mask the call
    // returns false rather than choosing one.
    if (atSide.connections.size() != 1)
        return false;
    return setNeighbor(std::move(neighbor), atSide.connections.front());
}

// Connection options.

std::vector<std::shared_ptr<ConnectionOption>> HardwareComponentImpl::getConnectionOptions() const
{
    Guard guard(Node::lock);
    // The vector is copied, but its shared pointers still point to the same option objects.
    return connectionOptions;
}

std::vector<std::shared_ptr<ConnectionOption>>& HardwareComponentImpl::getConnectionOptionsRef()
{
    Guard guard(Node::lock);
    // As with getConnectionsRef, the reference outlives this guard.
    return connectionOptions;
}

void HardwareComponentImpl::setConnectionOptions(std::vector<std::shared_ptr<ConnectionOption>> options)
{
    Guard guard(Node::lock);
    connectionOptions = std::move(options);
}

void HardwareComponentImpl::addConnectionOption(std::shared_ptr<ConnectionOption> option)
{
    Guard guard(Node::lock);
    connectionOptions.push_back(std::move(option));
}

bool HardwareComponentImpl::hasConnectionOption(const std::string& optionName, ConnectionPosition mask) const
{
    Guard guard(Node::lock);
    return std::any_of(connectionOptions.begin(), connectionOptions.end(), [&](const auto& option) {
        // Null entries never match.
        if (!option || option->getName() != optionName)
            return false;
        const ConnectionPosition position = option->getPosition();
        // An option at None matches only a None mask; every other case needs a shared bit.
        return (position == mechanical::None && mask == mechanical::None) || sharesBit(position, mask);
    });
}

bool HardwareComponentImpl::canSetAsActiveConnectionOption(const std::string& optionName, ConnectionPosition mask) const
{
    // Looks at the options each in-use joint allows, not at the component's own option list; one
    // allowing joint at the mask is enough.
    for (const auto& joint : getConnectionsInUse().connections)
    {
        if (!sharesBit(joint.position, mask))
            continue;
        for (const auto& option : joint.allowedOptions)
            if (option.getName() == optionName)
                return true;
    }
    return false;
}

void HardwareComponentImpl::setActiveConnectionOption(const std::string& optionName, ConnectionPosition mask)
{
    Guard guard(Node::lock);
    // Every in-use joint at the mask gets the option; nothing is returned and no message is sent.
    for (auto& joint : connections.connections)
        if (inUse(joint) && sharesBit(joint.position, mask))
            joint.setConnectionOptionActive(optionName, true);
}

std::vector<ConnectionOption> HardwareComponentImpl::getActiveConnectionOptions() const
{
    std::vector<ConnectionOption> active;
    for (const auto& joint : getConnectionsInUse().connections)
    {
        if (joint.getNumActiveConnectionOptions() == 0)
            continue;
        // A joint with several active options contributes the empty option it answers with.
        bool found = false;
        active.push_back(joint.getActiveConnectionOption(found));
    }
    return active;
}

bool HardwareComponentImpl::canClearActiveConnectionOption(ConnectionPosition mask) const
{
    Guard guard(Node::lock);
    // Only the first in-use joint overlapping the mask decides the answer; false when no in-use
    // joint overlaps it.
    for (const auto& joint : connections.connections)
        if (inUse(joint) && sharesBit(joint.position, mask))
            return !joint.optionRequired;
    return false;
}

bool HardwareComponentImpl::clearActiveConnectionOption(ConnectionPosition position)
{
    // Unlike the check above, the position must match exactly and joints that require an option
    // are passed over.
    Guard guard(Node::lock);
    for (auto& joint : connections.connections)
    {
        if (!inUse(joint) || joint.position != position || joint.optionRequired)
            continue;
        // Every allowed option of the first such joint is switched off. The result is true even
        // when none was active, and later joints at the same position keep theirs.
        for (auto& option : joint.allowedOptions)
            option.setActive(false);
        return true;
    }
    return false;
}

std::vector<ConnectionOption> HardwareComponentImpl::getAvailableConnectionOptions(ConnectionPosition mask) const
{
    std::vector<ConnectionOption> available;
    for (const auto& joint : getConnectionsInUse().connections)
        if (sharesBit(joint.position, mask))
            available.insert(available.end(), joint.allowedOptions.begin(), joint.allowedOptions.end());
    return available;
}

} // namespace velmora::hardware
