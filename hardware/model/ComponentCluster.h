#pragma once

#include "hardware/model/mechanical/ConnectionPosition.h"

#include <memory>
#include <string>
#include <string_view>

namespace velmora {
class Lock;
}

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::model {

// What hardware options ask of the cluster that holds their component. model::LoudspeakerCluster
// (cluster model, above the options) implements it; the engine finds a cluster by its UID for
// them (getComponentCluster of ModelLookup).
class ComponentCluster
{
public:
    virtual ~ComponentCluster() = default;

    // The cluster's lock, which comes before the locks of its components: a component takes it
    // before a change that its cluster acts on (splay, options).
    virtual const Lock& getClusterLock() const = 0;

    // "Default", "Flown" or "Ground"; "Unknown" without a configuration.
    virtual std::string_view getConfigurationName() const = 0;
    // The component joined to component at that position in the cluster's stack; empty when
    // nothing is joined there or the component is not in the cluster.
    virtual std::shared_ptr<hardware::HardwareComponent>
    getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>& component,
                          mechanical::ConnectionPosition position) const = 0;
    // Activates the named connection option on the component's joint at position and on the
    // joined neighbour's joint at the opposite position; false when nothing is joined there.
    virtual bool SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                                    mechanical::ConnectionPosition position, std::string name) = 0;
};

} // namespace velmora::model
