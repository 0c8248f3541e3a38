#pragma once

#include "cluster/model/ClusterAssembly.h"
#include "core/Node.h"
#include "core/Placement.h"
#include "core/math/Vector3T.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/FilterInterface.h"
#include "hardware/model/IPhysicalObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace velmora::model {

// A loudspeaker cluster (line array, subwoofer stack, point source): a child of the engine's model
// root that owns its components as its own children. It is not a hardware component.
//
// The physical-object, configuration, assembly and point-source operations answer here as a
// cluster that takes no change would (the values of a new cluster, every change refused), so that
// a class outside the model may still derive from the interface; LoudspeakerClusterImpl gives
// them their meaning.
class LoudspeakerCluster : public Placement,
                           public Node,
                           public hardware::IPhysicalObject,
                           public acoustics::FilterInterface,
                           public ComponentCluster
{
public:
    ~LoudspeakerCluster() override = default;

    // A new, empty LoudspeakerClusterImpl with a fresh UID, owned by a shared pointer.
    static std::shared_ptr<LoudspeakerCluster> create();

    // Size and mass of the cluster's components: all 0 here and in LoudspeakerClusterImpl until
    // the cluster adds up its components.
    math::BBoxT<double> getBounds() const override;
    double getWeight() const override;
    double getHeight() const override;
    double getWidth() const override;
    double getDepth() const override;

    // The number of arrivals the cluster contributes to one field point.
    virtual uint64_t getNumArrivals() const = 0;

    // Rigging configuration by name: exactly "Default", "Flown" or "Ground" (letter case counts).
    // True when accepted; the stored assembly is then selected again under the new configuration.
    // Any other name changes nothing.
    virtual bool setConfigurationName(std::string_view name);
    // "Default", "Flown" or "Ground"; "Unknown" without a configuration. Refers to a constant.
    std::string_view getConfigurationName() const override;

    // The stack: here nothing is joined, so nothing is found and nothing activated.
    std::shared_ptr<hardware::HardwareComponent>
    getConnectedComponent(const std::shared_ptr<hardware::HardwareComponent>& component,
                          mechanical::ConnectionPosition position) const override;
    bool SetActiveComponentConnectionOption(std::shared_ptr<hardware::HardwareComponent> component,
                                            mechanical::ConnectionPosition position, std::string name) override;

    virtual loudspeaker::ClusterAssembly getActiveAssembly() const;
    // Never None; any other assembly on a cluster without components; otherwise only one that an
    // assembly option of the components offers.
    virtual bool canSetAssembly(loudspeaker::ClusterAssembly assembly) const;
    // Stores the assembly when canSetAssembly allows it and activates the components' matching
    // assembly option; true only when such an option was activated. A refused assembly changes
    // nothing.
    virtual bool setAssembly(loudspeaker::ClusterAssembly assembly);

    // The delay of the cluster's sound to location, in seconds (the unit of the arrivals' band
    // delays). A cluster without loudspeakers has nothing to measure it from: 0.
    virtual double getPropagationDelay(math::Vector3T<double> location) const;

    // Sends no change message.
    virtual bool getIsPointSource() const;
    virtual void setIsPointSource(bool pointSource);
};

} // namespace velmora::model
