#pragma once

#include "cluster/mechanical/RiggedCluster.h"
#include "cluster/model/ClusterAssembly.h"
#include "core/Node.h"
#include "core/Orientation.h"
#include "core/Placement.h"
#include "core/math/Angle.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"
#include "hardware/model/BOM.h"
#include "hardware/model/BeamAlgorithm.h"
#include "hardware/model/ComponentCluster.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/CompressionStrap.h"
#include "hardware/model/FilterInterface.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/IPhysicalObject.h"
#include "hardware/model/SplayMode.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/ForcePoint.h"
#include "options/tree/Option.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::mechanical {
class ClusterConfig;
}

namespace velmora::model {

// A loudspeaker cluster (line array, subwoofer stack, point source): a child of the engine's model
// root that owns its components as its own children, in stack order, and one rigging
// configuration. It is not a hardware component. LoudspeakerClusterImpl is the implementation
// the engine accepts. Its configuration reads it as a mechanical::RiggedCluster.
//
// Stack convention: module i is child i; children run in the configuration's build direction
// (Below for the default and flown configurations: child 0 on top; Above for a ground stack:
// child 0 at the bottom), each joined to its predecessor at the predecessor's build side.
class LoudspeakerCluster : public Placement,
                           public Node,
                           public hardware::IPhysicalObject,
                           public acoustics::FilterInterface,
                           public ComponentCluster,
                           public mechanical::RiggedCluster
{
public:
    using ComponentPtr = std::shared_ptr<hardware::HardwareComponent>;
    using OptionPtr = std::shared_ptr<data::options::Option>;
    using OptionFilter = std::function<bool(const OptionPtr&)>;
    using OptionSiblingsFilter = std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)>;
    // Per side, the connection option to activate where the removed component's neighbours meet
    // again (no value: none).
    using ReconnectionOptions = std::map<mechanical::ConnectionPosition, std::optional<std::string>>;
    // Keyed by component UID, in ascending order.
    using PickPointNames = std::map<uint64_t, std::vector<std::string>>;
    using PickPointLists = std::map<uint64_t, std::vector<mechanical::ForcePoint>>;
    using PickPointMaps = std::map<uint64_t, std::map<std::string, mechanical::ForcePoint>>;

    ~LoudspeakerCluster() override = default;

    // A new, empty LoudspeakerClusterImpl with a fresh UID, owned by a shared pointer.
    static std::shared_ptr<LoudspeakerCluster> create();

    // The cluster lock (the node's recursive lock). Its rigging configuration takes it before its
    // own lock, and a component of the cluster before its own (see core/Lock.h).
    const Lock& getClusterLock() const override { return Node::lock; }
    const Node& moduleStack() const override { return *this; }
    Placement& clusterPlacement() override { return *this; }
    const Placement& clusterPlacement() const override { return *this; }
    // Named in two bases: declared here so that a call through the cluster is not ambiguous.
    double getWeight() const override = 0;

    // The children of class T whose component type is type, in child order.
    template <typename T>
    std::deque<std::shared_ptr<T>> getComponentsBySubtype(hardware::ComponentType type) const
    {
        std::deque<std::shared_ptr<T>> result;
        for (const auto& child : getChildren<T>())
            if (child->getComponentType() == type)
                result.push_back(child);
        return result;
    }

    // Lifecycle and composition.
    LoudspeakerCluster* clone(bool pauseSafetyChecks) const override = 0;
    uint64_t getNumComponents() const override = 0;

    virtual bool canAddComponent(ComponentPtr component) const = 0;
    virtual bool canAddComponent(ComponentPtr component, std::optional<std::string> connectionOption) const = 0;
    virtual bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                                 bool insert) const = 0;
    virtual bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                                 std::optional<std::string> connectionOption,
                                 std::optional<std::string> tailConnectionOption, bool insert) const = 0;
    virtual bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                                 std::optional<std::string> connectionOption,
                                 std::optional<std::string> tailConnectionOption, std::string connectionId,
                                 bool insert) const = 0;
    virtual bool canAddComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                                 std::optional<std::string> connectionOption, bool insert) const = 0;
    virtual bool addComponent(ComponentPtr component) = 0;
    virtual bool addComponent(ComponentPtr component, std::optional<std::string> connectionOption) = 0;
    virtual bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                              bool insert) = 0;
    virtual bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                              std::optional<std::string> connectionOption,
                              std::optional<std::string> tailConnectionOption, bool insert) = 0;
    virtual bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                              std::optional<std::string> connectionOption,
                              std::optional<std::string> tailConnectionOption, std::string connectionId, bool insert) = 0;
    virtual bool addComponent(ComponentPtr component, ComponentPtr neighbour, mechanical::ConnectionPosition position,
                              std::optional<std::string> connectionOption, bool insert) = 0;

    // Joint options.
    virtual bool canChangeComponentConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position,
                                                    std::string& name) = 0;
    bool SetActiveComponentConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position,
                                            std::string name) override = 0;
    ComponentPtr getConnectedComponent(const ComponentPtr& component,
                                       mechanical::ConnectionPosition position) const override = 0;
    virtual bool clearComponentActiveConnectionOption(ComponentPtr component, mechanical::ConnectionPosition position) = 0;

    // Removal.
    virtual bool canRemoveComponent(uint64_t uid) = 0;
    virtual bool canRemoveComponent(ComponentPtr component) = 0;
    virtual bool canRemoveComponentByIndex(uint64_t index) = 0;
    virtual bool canRemoveComponent(uint64_t uid, const ReconnectionOptions& options,
                                    mechanical::ConnectionPosition position) const = 0;
    virtual bool canRemoveComponent(ComponentPtr component, const ReconnectionOptions& options,
                                    mechanical::ConnectionPosition position) const = 0;
    virtual bool canRemoveComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                           mechanical::ConnectionPosition position) const = 0;
    virtual bool removeComponent(uint64_t uid) = 0;
    virtual bool removeComponent(ComponentPtr component) = 0;
    virtual bool removeComponentByIndex(uint64_t index) = 0;
    virtual bool removeComponent(uint64_t uid, const ReconnectionOptions& options,
                                 mechanical::ConnectionPosition position) = 0;
    virtual bool removeComponent(ComponentPtr component, const ReconnectionOptions& options,
                                 mechanical::ConnectionPosition position) = 0;
    virtual bool removeComponentByIndex(uint64_t index, const ReconnectionOptions& options,
                                        mechanical::ConnectionPosition position) = 0;
    virtual void removeAllComponents() = 0;
    virtual uint64_t numHWCsBeforeLoudspeaker() = 0;

    // Acoustic controls: gain in dB, delay in milliseconds (the set forms return the value kept).
    virtual void setMute(bool mute) = 0;
    virtual bool getMute() const = 0;
    bool addFilter(acoustics::FilterDataSet set) override = 0;
    std::vector<acoustics::FilterDataCore> listFilters() override = 0;
    bool removeFilter(std::string name) override = 0;
    void removeAllFilters() override = 0;
    virtual double setGain(double gainDb) = 0;
    virtual double getGain() const = 0;
    virtual double getHeadroom() const = 0;
    virtual double setDelay(double delayMs) = 0;
    virtual double getDelay() const = 0;

    // Beams.
    virtual bool isBeamSteerable() const = 0;
    virtual bool addBeam(std::shared_ptr<acoustics::BeamSteer> beam) = 0;
    virtual bool replaceBeam(std::shared_ptr<acoustics::BeamSteer> beam, unsigned long index) = 0;
    virtual void removeBeam(std::shared_ptr<acoustics::BeamSteer> beam) = 0;
    virtual void removeBeam(unsigned long index) = 0;
    virtual void removeAllBeams() = 0;
    virtual std::shared_ptr<acoustics::BeamSteer> getBeam(unsigned long index) const = 0;
    virtual unsigned long getNumBeams() const = 0;
    virtual uint32_t getMaxBeamsAllowed() const = 0;

    // Arrivals: the number the cluster contributes to one field point; the delay of its sound to
    // a location, in seconds.
    virtual uint64_t getNumArrivals() const = 0;
    virtual double getPropagationDelay(math::Vector3T<double> location) const = 0;
    virtual std::vector<acoustics::BeamSteer::BeamAlgorithm> getAlgorithmTypes() const = 0;

    // Bill of materials, running masses (module indices), accessories.
    virtual BOM getBom() const = 0;
    virtual double getRunningMass(uint64_t index) const = 0;
    double getReverseRunningMass(uint64_t index) const override = 0;
    ComponentPtr getPullbackBar() const override = 0;
    virtual bool hasPullbackBar() const = 0;
    ComponentPtr getGrid() const override = 0;
    bool hasGrid() const override = 0;
    virtual ComponentPtr getGroundStackWedge() const = 0;
    virtual bool hasGroundStackWedge() const = 0;
    std::shared_ptr<hardware::CompressionStrap> getCompressionStrap() const override = 0;
    virtual bool hasCompressionStrap() const = 0;
    ComponentPtr getSlider() const override = 0;
    bool hasSlider() const override = 0;
    virtual ComponentPtr getAmpRack() const = 0;
    virtual bool hasAmpRack() const = 0;

    // Centre of gravity, safety and angles (radians).
    math::Vector3T<double> getClusterCenterOfGravity() const override = 0;
    virtual bool isItSafe() const = 0;
    double getTotalAngle() const override = 0;
    virtual double getMaxTotalAngle() const = 0;
    virtual double getMinTotalAngle() const = 0;
    virtual double getBottomAngle() const = 0;
    virtual double getTopAngle() const = 0;

    // Rigging configuration.
    virtual mechanical::ClusterConfig* getConfigPtr() = 0;
    // Exactly "Default", "Flown" or "Ground" (letter case counts); any accepted name starts a
    // fresh configuration of that kind.
    virtual bool setConfigurationName(std::string_view name) = 0;
    // "Default", "Flown" or "Ground"; "Unknown" without a configuration. Refers to a constant.
    std::string_view getConfigurationName() const override = 0;
    virtual bool updateConfig(uint64_t action, std::optional<math::Angle> pitch, PickPointNames pickPoints) = 0;

    // Layout.
    virtual void syncClusterPivotpoint() = 0;
    void rollIfNecessary() override = 0;
    math::Matrix4x4T<double> getRollPitch() const override = 0;
    void syncNeighborTransforms() override = 0;
    virtual std::vector<math::Matrix4x4T<double>> pullActiveConnectionOffsets() const = 0;

    // Pick points, in the cluster's frame.
    PickPointNames getActivePickPointNames() const override = 0;
    PickPointLists getActivePickPoints() const override = 0;
    void clearActivePickPoints() override = 0;
    bool setPickPointsActive(const PickPointMaps& points, bool clearFirst) override = 0;
    bool setPickPointsActive(const PickPointNames& names, bool clearFirst) override = 0;
    PickPointMaps getPickPoints(bool includeMasked) const override = 0;
    mechanical::ForcePoint getPickPoint(uint64_t uid, std::string name, bool& found, bool* masked) const override = 0;
    virtual uint64_t getNumTotalPickPoints(bool includeMasked) const = 0;
    uint64_t getNumActivePickPoints() const override = 0;
    PickPointNames getDefaultPickPoints() const override = 0;
    virtual bool setActivePickPoints(PickPointNames& names) = 0;
    PickPointNames getAvailablePickPoints(bool includeMasked) const override = 0;
    virtual bool getPickPointActiveState(uint64_t uid, std::string name, bool* available) const = 0;

    // Speaker limit and splay mode.
    virtual int64_t getMaxSpeakerCount() const = 0;
    virtual hardware::SplayMode getSplayMode() const = 0;
    virtual bool canSetSplayMode(hardware::SplayMode mode) const = 0;
    virtual void setSplayMode(hardware::SplayMode mode) = 0;

    // Hardware options of the components, gathered.
    virtual OptionPtr getOption(const std::string& path) const = 0;
    virtual OptionPtr getOption(const std::string& path, OptionFilter filter, bool recursive) const = 0;
    virtual OptionPtr getOption(const std::string& path, OptionSiblingsFilter filter, bool recursive) const = 0;
    virtual std::vector<OptionPtr> getOptions(const std::string& path, OptionFilter filter, bool recursive) const = 0;
    virtual std::vector<OptionPtr> getOptions(const std::string& path, OptionSiblingsFilter filter,
                                              bool recursive) const = 0;
    virtual std::vector<OptionPtr> getActiveOptions(const std::string& path) const = 0;
    virtual bool setActiveOption(const std::string& path) = 0;

    // Assemblies and the point-source flag (which sends no change message).
    virtual std::vector<OptionPtr> getAssemblies(bool validOnly) const = 0;
    virtual loudspeaker::ClusterAssembly getActiveAssembly() const = 0;
    virtual std::string getActiveAssemblyName() const = 0;
    virtual bool canSetAssembly(loudspeaker::ClusterAssembly assembly) const = 0;
    virtual bool setAssembly(loudspeaker::ClusterAssembly assembly) = 0;
    virtual Orientation getAssemblyOrientation() const = 0;
    virtual void syncAssemblyOffset() = 0;
    virtual math::Vector3T<double> getAssemblyPivotOffset() const = 0;
    virtual bool getIsPointSource() const = 0;
    virtual void setIsPointSource(bool pointSource) = 0;
};

} // namespace velmora::model
