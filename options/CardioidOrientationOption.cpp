/*
 * Reads and applies a cardioid orientation option. Parsing collects connection-option rules and an
 * offset placement from XML. Updating a component walks its joints that are in use, asks
 * DetermineConnectionOption for each joint's option and hands the choice to the cluster. The rules
 * sit behind the option's lock, and getRulesets returns a copy so the update loop runs without
 * holding that lock. CanSetAsActiveOption needs a cluster, and in a cluster named "Flown" it
 * refuses the component that is the cluster's second child.
 */
#include "options/CardioidOrientationOption.h"

#include "api/data/PropertyTable.h"
#include "core/EqualIgnoreCase.h"
#include "core/math/Units.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/ModelLookup.h"
#include "hardware/model/XmlReading.h"
#include "options/OptionElements.h"

#include <mutex>

namespace velmora::data::options {

using Guard = std::lock_guard<const Lock>;

void CardioidOrientationOption::OffsetPlacement::store(math::Vector3T<double> newLocation, Orientation newOrientation,
                                                       math::Vector3T<double> newPivot)
{
    Guard guard(lock);
    // If any of the three values fails validation, nothing is written and the earlier location,
    // orientation and pivot all stay as they were.
    if (!validate(newLocation) || !validate(newOrientation) || !validate(newPivot))
        return;
    location = newLocation;
    orientation = newOrientation;
    pivot = newPivot;
    // Runs only after all three fields are written, while the placement's lock is still held, so
    // it always sees a matching triple.
    syncMatrix();
}

CardioidOrientationOption::CardioidOrientationOption(const juce::String& name)
    : ParsableOption(name, OPTION_TYPE_CARDIOID_ORIENTATION, false, "", false)
{
    // Synced once here so the placement is in step even if no parse ever stores into it.
    placementOffset.syncMatrix();
}

bool CardioidOrientationOption::ParseOption(const juce::XmlElement* element)
{
    if (!element)
        return false;
    // The rules are gathered in a local vector and swapped in under the lock, so readers see
    // either the whole old set or the whole new one; a second parse replaces the rules and does
    // not add to them.
    std::vector<ConnectionOptionRuleset> rules;
    if (const auto* list = childElement(element, "ConnectionOptions"))
        for (const auto* rule : list->getChildIterator()) {
            // Children with any other tag inside "ConnectionOptions" are skipped.
            if (!rule->getTagName().equalsIgnoreCase("ConnectionOption"))
                continue;
            std::string optionName = attributeOrChildText(rule, "name", "Name");
            std::string neighbourModel = attributeOrChildText(rule, "connection", "Connection");
            std::string paired = attributeOrChildText(rule, "pairedOption", "PairedOption");
            // A rule needs both an option name and a neighbour model, while the paired option may
            // be empty; an entry missing either is dropped without error.
            if (!optionName.empty() && !neighbourModel.empty())
                rules.emplace_back(std::move(optionName), std::move(neighbourModel), std::move(paired));
        }
    // All XML reading is done before the lock is taken, so the lock is held only for the two
    // assignments.
    const auto location = hwc::childVector(childElement(element, "PlacementOffset"), 0, 0, 0);
    const auto angles = hwc::childOrientation(childElement(element, "RotationOffset"), 0, 0, 0);
    const auto pivot = hwc::childVector(childElement(element, "PivotOffset"), 0, 0, 0);
    // The option's lock is taken first and store then takes the placement's lock, which is the
    // order the class keeps.
    Guard guard(lock);
    rulesets = std::move(rules);
    placementOffset.store(location, angles, pivot);
    return true;
}

void CardioidOrientationOption::AddToPropertyTable(data::PropertyTable& table)
{
    table.addHeader({ "PlacementOffsetX", "PlacementOffsetY", "PlacementOffsetZ", "RotationOffsetRoll",
                      "RotationOffsetPitch", "RotationOffsetYaw", "PivotOffsetX", "PivotOffsetY", "PivotOffsetZ" });
    const auto location = placementOffset.getLocation();
    const auto angles = placementOffset.getOrientation();
    const auto pivot = placementOffset.getPivot();
    // Angles are stored in radians and shown in degrees; for example, a roll of 1.5708 appears as
    // about 90.
    table.addRow({ location.x, location.y, location.z, static_cast<double>(angles.roll) * math::degreesPerRadian,
                   static_cast<double>(angles.pitch) * math::degreesPerRadian, static_cast<double>(angles.yaw) * math::degreesPerRadian, pivot.x,
                   pivot.y, pivot.z });
}

std::shared_ptr<model::ComponentCluster>
CardioidOrientationOption::clusterOf(const std::shared_ptr<hardware::HardwareComponent>& component)
{
    // The model's cluster (found without a model lock: the caller may hold the cluster's) or one
    // this thread builds; never a cluster reached through the parent link, which another thread
    // may be destroying after removing it from the model.
    return component ? getClusterOf(*component) : nullptr;
}

std::string CardioidOrientationOption::DetermineConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                                                 const mechanical::Connection& connection,
                                                                 std::shared_ptr<model::ComponentCluster> cluster) const
{
    // Example: with rules (A, "M1", "backward") and (B, "M1", "forward"), a neighbour of model
    // "m1" whose active option is "Forward" skips the first rule and returns B.
    if (!component || !cluster)
        return {};
    // The neighbour is looked up in the cluster by the joint's position, not through the
    // component's own links.
    const auto neighbour = cluster->getConnectedComponent(component, connection.position);
    const auto ownImpl = std::dynamic_pointer_cast<hardware::HardwareComponentImpl>(component);
    const auto neighbourImpl = std::dynamic_pointer_cast<hardware::HardwareComponentImpl>(neighbour);
    // If there is no neighbour, or either side is not a HardwareComponentImpl, the result is
    // empty.
    if (!ownImpl || !neighbourImpl)
        return {};
    const auto path = CARDIOID_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    // The component must have an active cardioid option of its own, but the rules consulted are
    // always this option's.
    if (!ownImpl->getActiveOption<CardioidOrientationOption>(path))
        return {};
    const auto neighbourOption = neighbourImpl->getActiveOption<CardioidOrientationOption>(path);
    const std::string pairedName = neighbourOption ? neighbourOption->getName().toStdString() : std::string();
    for (const auto& rule : getRulesets()) {
        if (!std::equalIgnoreCase(rule.getConnection(), neighbourImpl->getName()))
            continue;
        // When the neighbour has no active cardioid option, pairedName is empty and the first rule
        // naming its model wins whatever its paired option says. A rule with an empty paired
        // option matches only in that case.
        if (pairedName.empty() || std::equalIgnoreCase(rule.getPairedOption(), pairedName))
            return rule.getConnectionOption();
    }
    return {};
}

bool CardioidOrientationOption::UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                                        std::uint64_t& changeAspect)
{
    if (!component)
        return false;
    const mechanical::Connections inUse = component->getConnectionsInUse();
    const auto cluster = clusterOf(component);
    // Without a cluster the method returns false and leaves changeAspect untouched.
    if (!cluster)
        return false;
    bool applied = false;
    const auto rules = getRulesets();
    // When there are no joints or no rules the loop is skipped and applied stays false, but
    // changeAspect is still set below.
    if (!inUse.connections.empty() && !rules.empty())
        for (const auto& connection : inUse.connections) {
            // Only joints whose state carries the InUse bit are considered.
            if ((connection.state & mechanical::Connection::InUse) == 0)
                continue;
            std::string optionName = DetermineConnectionOption(component, connection, cluster);
            // When the rules give nothing and the joint has exactly one active connection option,
            // that option's name is passed on, so a single-choice joint keeps its option.
            // Otherwise an empty name goes to the cluster.
            if (optionName.empty() && connection.getNumActiveConnectionOptions() == 1) {
                bool found = false;
                optionName = connection.getActiveConnectionOption(found).getName();
            }
            // The cluster call comes before the `||` so it runs for every joint even after an
            // earlier one succeeded; with the operands the other way round, the call would be
            // skipped once applied is true.
            applied = cluster->SetActiveComponentConnectionOption(component, connection.position, optionName) || applied;
        }
    // Set whenever a cluster was found, whether or not any joint changed.
    changeAspect = hardware::ASPECT_COMPONENT_CHANGED;
    if (applied)
        if (const auto loudspeaker = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(component))
            loudspeaker->syncSpm();
    return applied;
}

bool CardioidOrientationOption::CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const
{
    const auto cluster = clusterOf(component);
    if (!cluster)
        return false;
    // Outside a cluster whose configuration name is "Flown" (case ignored), any component with a
    // cluster is accepted.
    if (!std::equalIgnoreCase(std::string(cluster->getConfigurationName()), "Flown"))
        return true;
    const auto clusterNode = std::dynamic_pointer_cast<Node>(cluster);
    if (!clusterNode)
        return true;
    // Walks the children by index until a null child. For children [A, B, C], B at index 1 is
    // refused while A and C are accepted; a component that is not among the children is accepted.
    for (std::size_t index = 0;; ++index) {
        const auto child = clusterNode->getChildByIndex<Node>(index);
        if (!child)
            return true;
        if (child->getUid() == component->getUid())
            return index != 1;
    }
}

std::vector<ConnectionOptionRuleset> CardioidOrientationOption::getRulesets() const
{
    // Copying each rule also locks that rule's own lock, inside the option's lock.
    Guard guard(lock);
    return rulesets;
}

Placement CardioidOrientationOption::getPlacementOffset() const
{
    // Copies only the Placement part of the stored offset and takes no option lock here.
    return Placement(placementOffset);
}

} // namespace velmora::data::options
