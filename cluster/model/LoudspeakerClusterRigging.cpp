/*
 * Derives the vertical angle the loudspeaker stack spans and its top and bottom edge angles, lists
 * pick points moved into the cluster's frame, and activates them by component UID. The angle
 * limits come from a clone with every splay at one extreme, which leaves the live cluster
 * untouched. updateConfig snapshots the rigging into a RiggingState first; when the configuration
 * refuses, it writes back only what differs. Node::lock is held across that update, and the
 * snapshot and restore also take Placement::lock and each component's lock.
 */
#include "cluster/model/LoudspeakerClusterImpl.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "core/Orientation.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Pick points across the components (in the cluster's frame), their activation and clearing, the
// angular extent of the array, and the configuration requests that leave a refused one unseen.

namespace velmora::model {

namespace {

using Guard = std::lock_guard<const Lock>;
using hardware::HardwareComponent;

// Only the location is carried through the component's transform; every other field of the point
// is returned as given.
mechanical::ForcePoint inClusterFrame(const math::Mat4& transform, mechanical::ForcePoint point)
{
    point.location = transform.transformPoint(point.location);
    return point;
}

} // namespace

// Starts from half the coverage of the first loudspeaker plus half the coverage of the last. Then,
// for every later component that is a loudspeaker not hung below a top grid, it adds the pitch of
// its first connection above and its splay. Example: top grid, A, B, both with 10° coverage, B
// with 0° pitch and 5° splay. That gives 5 + 5, A is skipped, then + 0 + 5 = 15°.
double LoudspeakerClusterImpl::getTotalAngle() const
{
    const auto children = getChildren<HardwareComponent>();
    if (children.empty())
        return 0.0;
    const auto speakers = getChildren<hardware::LoudspeakerImpl>();
    double total = 0.0;
    // With a single loudspeaker, front and back are the same, so its whole coverage counts, e.g.
    // 10° for 10° coverage.
    if (!speakers.empty())
        total = speakers.front()->getVerticalCoverageAngle() / 2 + speakers.back()->getVerticalCoverageAngle() / 2;
    for (std::size_t i = 1; i < children.size(); ++i)
    {
        const auto speaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(children[i]);
        const auto& previous = children[i - 1];
        // The joint below a grid adds no angle.
        if (!speaker || !previous || previous->getComponentType() == hardware::ComponentType::topgrid)
            continue;
        const auto above =
            speaker->getConnectionsInUse().getConnectionsByPosition(mechanical::Above, mechanical::Connection::AnyState);
        if (!above.connections.empty())
            total += above.connections.front().offset.getOrientation().pitch;
        if (speaker->hasSplayAngle())
            total += speaker->getSplayValue();
    }
    return total;
}

// Works on a clone. Every loudspeaker after the first is set to its largest or smallest splay
// while internal updates are paused. The clone is then laid out once and its angle summed.
double LoudspeakerClusterImpl::totalAngleWithSplaysAt(bool largest) const
{
    // A private copy: the cluster itself keeps its splays, layout and safety state.
    std::shared_ptr<LoudspeakerClusterImpl> copy(clone(true));
    copy->internalUpdatesPaused.store(true);
    const auto speakers = copy->getChildren<hardware::LoudspeakerImpl>();
    for (std::size_t i = 1; i < speakers.size(); ++i)
        speakers[i]->setSplayAngle(largest ? speakers[i]->getMaxSplayAngleValue() : speakers[i]->getMinSplayAngleValue());
    copy->internalUpdatesPaused.store(false);
    copy->updateInternalState();
    return copy->getTotalAngle();
}

double LoudspeakerClusterImpl::getMaxTotalAngle() const
{
    return totalAngleWithSplaysAt(true);
}

double LoudspeakerClusterImpl::getMinTotalAngle() const
{
    return totalAngleWithSplaysAt(false);
}

// Takes the configuration's centre angle for the module at the loudspeaker's index among all
// hardware components, not only loudspeakers. It subtracts half the coverage for the top edge and
// adds it for the bottom. Example: centre 12° and coverage 10° give 7° at the top and 17° at the
// bottom. Returns 0 with no loudspeakers or no current configuration.
double LoudspeakerClusterImpl::edgeAngle(bool bottom) const
{
    const auto speakers = getChildren<hardware::LoudspeakerImpl>();
    if (speakers.empty())
        return 0.0;
    const auto& speaker = bottom ? speakers.back() : speakers.front();
    // The walk stops at the current component count; a loudspeaker gone meanwhile gives 0.
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < getNumComponents(); ++i)
        if (getChildByIndex<HardwareComponent>(i) == speaker)
        {
            position = i;
            break;
        }
    // Only the configuration reads are under the node lock; the index search above runs without
    // it.
    Guard guard(Node::lock);
    const auto current = currentConfig();
    if (!position || current == nullptr)
        return 0.0;
    const double half = speaker->getVerticalCoverageAngle() / 2;
    const double center = current->getModuleCenterAngle(*position);
    return bottom ? center + half : center - half;
}

double LoudspeakerClusterImpl::getBottomAngle() const
{
    return edgeAngle(true);
}

double LoudspeakerClusterImpl::getTopAngle() const
{
    return edgeAngle(false);
}

void LoudspeakerClusterImpl::clearActivePickPoints()
{
    for (const auto& component : getChildren<HardwareComponent>())
        component->clearActivePickPoints();
    // Pitch goes back to zero while roll and yaw are kept.
    const Orientation current = getOrientation();
    setOrientation(Orientation(current.roll, 0.0, current.yaw));
}

// Only the names in each inner map are used, not the point data. Unknown UIDs are skipped. The
// first component that refuses its names ends the call with false, and components already handled
// stay active. Returns true even when no UID matched a child.
bool LoudspeakerClusterImpl::setPickPointsActive(const PickPointMaps& points, bool clearFirst)
{
    if (clearFirst)
        clearActivePickPoints();
    if (points.empty())
        return false;
    for (const auto& [uid, byName] : points)
    {
        const auto component = getChild<hardware::HardwareComponentImpl>(uid);
        if (!component)
            continue;
        std::vector<std::string> names;
        for (const auto& [name, point] : byName)
            names.push_back(name);
        if (!component->setPickpointsToActive(names))
            return false;
        // Runs once per accepted component, not once at the end.
        syncClusterPivotpoint();
        rollIfNecessary();
    }
    return true;
}

// Same as the map overload, except that it returns false when no UID matched a child, because
// accepted is set only after a component takes its names.
bool LoudspeakerClusterImpl::setPickPointsActive(const PickPointNames& names, bool clearFirst)
{
    if (clearFirst)
        clearActivePickPoints();
    if (names.empty())
        return false;
    bool accepted = false;
    for (const auto& [uid, list] : names)
    {
        const auto component = getChild<hardware::HardwareComponentImpl>(uid);
        if (!component)
            continue;
        if (!component->setPickpointsToActive(list))
            return false;
        syncClusterPivotpoint();
        rollIfNecessary();
        accepted = true;
    }
    return accepted;
}

// Every component gets an entry keyed by its UID, empty if it has no points; each point's location
// is in the cluster's frame.
LoudspeakerCluster::PickPointMaps LoudspeakerClusterImpl::getPickPoints(bool includeMasked) const
{
    PickPointMaps result;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        const auto transform = component->getTransform();
        auto& entry = result[component->getUid()];
        for (const auto& [name, point] : component->getPickPoints(includeMasked))
            entry.emplace(name, inClusterFrame(transform, point));
    }
    return result;
}

// found is set when the point exists, masked ones included. masked, when given, is set when the
// point is absent from the unmasked set, which means building the whole map a second time. A
// default point is returned when not found.
mechanical::ForcePoint LoudspeakerClusterImpl::getPickPoint(uint64_t uid, std::string name, bool& found, bool* masked) const
{
    found = false;
    const auto lookUp = [&uid, &name](const PickPointMaps& maps) -> const mechanical::ForcePoint* {
        const auto entry = maps.find(uid);
        if (entry == maps.end())
            return nullptr;
        const auto point = entry->second.find(name);
        return point == entry->second.end() ? nullptr : &point->second;
    };
    const auto all = getPickPoints(true);
    const auto* point = lookUp(all);
    if (point == nullptr)
        return {};
    found = true;
    if (masked != nullptr)
        *masked = lookUp(getPickPoints(false)) == nullptr;
    return *point;
}

uint64_t LoudspeakerClusterImpl::getNumTotalPickPoints(bool includeMasked) const
{
    uint64_t count = 0;
    for (const auto& [uid, points] : getPickPoints(includeMasked))
        count += points.size();
    return count;
}

// Components without default names are left out of the result.
LoudspeakerCluster::PickPointNames LoudspeakerClusterImpl::getDefaultPickPoints() const
{
    PickPointNames result;
    for (const auto& component : getChildren<HardwareComponent>())
    {
        auto names = component->getDefaultPickpoints(false);
        if (!names.empty())
            result[component->getUid()] = std::move(names);
    }
    return result;
}

// Unlike setPickPointsActive, this returns false at the first unknown UID and does not sync the
// pivot or roll. It returns only the result of the last component visited.
bool LoudspeakerClusterImpl::setActivePickPoints(PickPointNames& names)
{
    if (names.empty())
        return false;
    bool last = false;
    for (const auto& [uid, list] : names)
    {
        const auto component = getChild<HardwareComponent>(uid);
        if (!component)
            return false;
        last = component->setPickpointsToActive(list);
    }
    return last;
}

LoudspeakerCluster::PickPointNames LoudspeakerClusterImpl::getAvailablePickPoints(bool includeMasked) const
{
    PickPointNames result;
    for (const auto& [uid, points] : getPickPoints(includeMasked))
    {
        auto& names = result[uid];
        for (const auto& [name, point] : points)
            names.push_back(name);
    }
    return result;
}

// A point is active only when it exists unmasked and one of the component's active points carries
// its name. available, when given, receives whether it exists unmasked.
bool LoudspeakerClusterImpl::getPickPointActiveState(uint64_t uid, std::string name, bool* available) const
{
    bool found = false;
    bool masked = false;
    getPickPoint(uid, name, found, &masked);
    bool active = false;
    if (found && !masked)
    {
        const auto activePoints = getActivePickPoints();
        const auto entry = activePoints.find(uid);
        if (entry != activePoints.end())
            active = std::any_of(entry->second.begin(), entry->second.end(),
                                 [&name](const mechanical::ForcePoint& point) { return point.name == name; });
    }
    if (available != nullptr)
        *available = found && !masked;
    return active;
}

} // namespace velmora::model

namespace velmora::model {

// Snapshot made by keepRiggingState and written back by restoreRiggingState when a configuration
// update is refused.
struct LoudspeakerClusterImpl::RiggingState
{
    Orientation orientation;
    math::Vector3T<double> pivot;
    std::optional<RollBasis> rollBasis;
    // By component UID: the names its active pick points were given (without the mirrors it adds
    // to off-centre points, which it makes again), and the active flag of every allowed option of
    // each of its joints, in joint and file order.
    std::map<uint64_t, std::vector<std::string>> pickPoints;
    std::map<uint64_t, std::vector<std::vector<bool>>> options;
    mechanical::ClusterConfig::UpdateType updateType = static_cast<mechanical::ClusterConfig::UpdateType>(0);
    int32_t safetyLevel = 0;
    std::vector<uint64_t> safetyWarnings;
};

namespace {

// Keeps the component's active point names that also occur in its full pick point set, masked
// points included, in the order of the active list.
std::vector<std::string> givenPickPointNames(const HardwareComponent& component)
{
    const auto own = component.getPickPoints(true);
    std::vector<std::string> names;
    for (const auto& point : component.getActivePickPoints())
        if (own.count(point.name) != 0)
            names.push_back(point.name);
    return names;
}

} // namespace

// Returns false with nothing changed when there is no current configuration; otherwise the node
// lock covers both the update and any restore.
bool LoudspeakerClusterImpl::updateConfig(uint64_t action, std::optional<math::Angle> pitch, PickPointNames pickPoints)
{
    Guard guard(Node::lock);
    const auto current = currentConfig();
    if (current == nullptr)
        return false;
    // The flown configuration clears the pick points and levels the stack before some of its
    // checks, and may activate a slider's option or hang the stack before its last step refuses:
    // whichever step refuses, the cluster is left as the client last read it.
    const RiggingState before = keepRiggingState(*current);
    if (current->updateConfig(action, pitch, std::move(pickPoints)))
        return true;
    restoreRiggingState(*current, before);
    return false;
}

// Copies the placement under Placement::lock. Then, per component, it copies the given pick point
// names and, under the component's lock, one flag list per joint with one flag per allowed option.
LoudspeakerClusterImpl::RiggingState
LoudspeakerClusterImpl::keepRiggingState(const mechanical::ClusterConfig& current) const
{
    RiggingState state;
    {
        std::lock_guard<const Lock> placementGuard(Placement::lock);
        state.orientation = orientation;
        state.pivot = pivot;
        state.rollBasis = rollBasis;
    }
    for (const auto& component : getChildren<hardware::HardwareComponentImpl>())
    {
        const uint64_t uid = component->getUid();
        state.pickPoints[uid] = givenPickPointNames(*component);
        Guard componentGuard(component->getLock());
        auto& flags = state.options[uid];
        for (const auto& joint : component->getConnectionsRef().connections)
        {
            flags.emplace_back();
            for (const auto& option : joint.allowedOptions)
                flags.back().push_back(option.isActive());
        }
    }
    state.updateType = current.getType();
    state.safetyLevel = safetyLevel;
    state.safetyWarnings = safetyWarnings;
    return state;
}

// Writes back only values that differ. Components missing from the snapshot are skipped, and
// joints or options beyond the saved counts keep their current flags.
void LoudspeakerClusterImpl::restoreRiggingState(mechanical::ClusterConfig& current, const RiggingState& state)
{
    const auto components = getChildren<hardware::HardwareComponentImpl>();
    // Joints first: an option put back lays the stack out again, and that pass may re-apply pick
    // points and roll the stack, which the steps after it put back as well.
    bool jointsChanged = false;
    for (const auto& component : components)
    {
        const auto saved = state.options.find(component->getUid());
        if (saved == state.options.end())
            continue;
        Guard componentGuard(component->getLock());
        auto& joints = component->getConnectionsRef().connections;
        for (std::size_t j = 0; j < joints.size() && j < saved->second.size(); ++j)
            for (std::size_t k = 0; k < joints[j].allowedOptions.size() && k < saved->second[j].size(); ++k)
                if (joints[j].allowedOptions[k].isActive() != saved->second[j][k])
                {
                    joints[j].allowedOptions[k].setActive(saved->second[j][k]);
                    jointsChanged = true;
                }
    }
    // One relayout covers all changed options and runs after every component's flags are set.
    if (jointsChanged)
        updateInternalState();
    for (const auto& component : components)
    {
        const auto saved = state.pickPoints.find(component->getUid());
        // Equal name lists are left alone, so unchanged pick points are not applied again.
        if (saved == state.pickPoints.end() || givenPickPointNames(*component) == saved->second)
            continue;
        // An empty saved list means none were active, so they are cleared rather than set.
        if (saved->second.empty())
            component->clearActivePickPoints();
        else
            component->setPickpointsToActive(saved->second);
    }
    {
        std::lock_guard<const Lock> placementGuard(Placement::lock);
        // The roll basis is always written back. Orientation and pivot are written back only when
        // one of them differs, and then the matrix is rebuilt from them.
        rollBasis = state.rollBasis;
        const bool turned = double(orientation.roll) != double(state.orientation.roll)
            || double(orientation.pitch) != double(state.orientation.pitch)
            || double(orientation.yaw) != double(state.orientation.yaw);
        if (turned || pivot != state.pivot)
        {
            orientation = state.orientation;
            pivot = state.pivot;
            syncMatrix();
        }
    }
    // The update type and safety state are restored unconditionally.
    current.setType(state.updateType);
    safetyLevel = state.safetyLevel;
    safetyWarnings = state.safetyWarnings;
}

} // namespace velmora::model
