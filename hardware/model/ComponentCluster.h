#pragma once

#include "hardware/model/mechanical/ConnectionPosition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::model {

// What hardware options ask of the cluster that holds their component. model::LoudspeakerCluster
// (cluster model, above the options) implements it; the engine, which owns the clusters, hands
// down how a cluster is found by its UID.
class ComponentCluster
{
public:
    virtual ~ComponentCluster() = default;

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

using ClusterFinder = std::function<std::shared_ptr<ComponentCluster>(std::uint64_t uid)>;

// Installed by the engine when it is created; a later call replaces the finder.
void installClusterFinder(ClusterFinder finder);
// The cluster of that UID in the process's engine; empty without an engine or such a cluster.
std::shared_ptr<ComponentCluster> findCluster(std::uint64_t uid);

} // namespace velmora::model
