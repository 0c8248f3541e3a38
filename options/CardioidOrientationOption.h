#pragma once

#include "core/Placement.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/mechanical/Connection.h"
#include "options/ConnectionOptionRuleset.h"
#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/ParsableOption.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora::data::options {

// Whether a loudspeaker faces forward or is turned round in its cluster ("forward",
// "backward"). It carries the rules that choose the connection option of each joint from the
// neighbour's model and the neighbour's own cardioid orientation, and the placement offset the
// cluster applies to a turned box.
//
// Locks: the option's lock, then its placement's. The cluster is found through the engine
// (model::findCluster of the component's parent).
class CardioidOrientationOption : public ParsableOption, public IHardwareUpdatableOption
{
public:
    explicit CardioidOrientationOption(const juce::String& name);

    // False only for a null element. A second parse replaces the rules.
    bool ParseOption(const juce::XmlElement* element) override;
    // Nine doubles: the offset's location, angles (degrees) and pivot.
    void AddToPropertyTable(data::PropertyTable& table) override;
    // Re-chooses the connection option of every joint in use through the cluster; true when the
    // cluster applied one. Reports 'hwci'.
    bool UpdateHardwareComponent(std::shared_ptr<hardware::HardwareComponent> component,
                                 std::uint64_t& changeAspect) override;
    // Needs a cluster; in a "Flown" cluster refused on its second child.
    bool CanSetAsActiveOption(std::shared_ptr<hardware::HardwareComponent> component) const override;

    // The connection option this option's rules give the joint at connection's position: the
    // first rule naming the neighbour's model (ignoring case) whose paired option is the
    // neighbour's active cardioid option (not looked at when the neighbour has none). Empty when
    // nothing is joined there, the component has no active cardioid option, or no rule applies.
    std::string DetermineConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                          const mechanical::Connection& connection,
                                          std::shared_ptr<model::ComponentCluster> cluster) const;

    std::vector<ConnectionOptionRuleset> getRulesets() const;
    // A copy of the offset placement.
    Placement getPlacementOffset() const;

private:
    static std::shared_ptr<model::ComponentCluster> clusterOf(const std::shared_ptr<hardware::HardwareComponent>& component);

    // A plain placement that takes location, angles and pivot in one step.
    struct OffsetPlacement : Placement
    {
        void store(math::Vector3T<double> newLocation, Orientation newOrientation, math::Vector3T<double> newPivot);
    };

    OffsetPlacement placementOffset;
    std::vector<ConnectionOptionRuleset> rulesets;
};

} // namespace velmora::data::options
