#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/mechanical/FlownInfo.h"
#include "hardware/model/mechanical/GroundstackInfo.h"
#include "options/tree/OptionManager.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::hardware {

// The implementation of HardwareComponent, and the virtual base of the specialised components
// (amplifiers, amp racks, loudspeakers, compression straps). Make instances with make_shared of
// the most-derived class: a component hands out shared pointers to itself.
//
// Locks. The component lock is the recursive lock of its Node; every operation on mutable state
// holds it for its whole run, and may call other operations through the interface meanwhile.
// Order: the component lock before the placement's lock, before the connection options' own
// locks, before the broadcaster's lock. The placement calls onPlacementChange under its own lock
// only, so the bounds are written under the placement's lock and read under both. Neighbours are
// looked up among the siblings after the component lock is released, keeping the tree's order
// (parent before child).
//
// Change messages: ASPECT_COMPONENT_SPLAY when the splay is set or reset, sent once the component
// lock is released (listeners act on other components); every ASPECT_COMPONENT_CHANGED heard is
// passed on as it is. Nothing else is sent here.
class HardwareComponentImpl : public virtual HardwareComponent,
                              public IChangeListener,
                              public ChangeSelfBroadcaster,
                              public std::enable_shared_from_this<HardwareComponentImpl>
{
public:
    // A component with every member at its default: type unknown, no name, zero bounds, force
    // calculation RDK, default flown and ground-stack limits, no splay.
    HardwareComponentImpl();
    // A new UID, no parent, clones of the children, the source's listeners (re-wired from the
    // source to the copy on the children), the members copied, the connection options and the
    // picture list shared. Sends nothing.
    HardwareComponentImpl(const HardwareComponentImpl& other);
    HardwareComponentImpl& operator=(const HardwareComponentImpl&) = delete;
    ~HardwareComponentImpl() override;

    HardwareComponentImpl* clone(bool flag) const override;

    // Write access to the members that a component file fills: the one way the hardware database
    // (and the test builders that stand in for files) fill a component. Holds the component lock
    // from construction to destruction. Outline faces, pictures, splay maps and defined
    // connection options have setters of their own (setDXFFaces also recomputes the bounds).
    class FileFields
    {
    public:
        explicit FileFields(HardwareComponentImpl& component);
        FileFields(const FileFields&) = delete;
        FileFields& operator=(const FileFields&) = delete;

    private:
        std::unique_lock<const Lock> guard;

    public:
        std::string& name;
        std::string& family;
        std::string& description;
        double& version;
        double& weight; // the reader keeps 0 for a negative text
        double& connectionPointDepth;
        std::vector<std::string>& aliases;
        math::Vector3T<double>& centerOfGravity;
        mechanical::Connections& connections;
        model::BOM& bom;
        ConnectionPointMap& connectionPoints;
        ConnectionPointMap& defaultConnectionPoints;
        ForcePointMap& cornerPoints;
        double& frontFootWidth;
        double& rearFootWidth;
        std::optional<mechanical::ForcePoint>& rearFoot;
        std::optional<mechanical::ForcePoint>& frontFoot;
        ForcePointMap& pickPoints;
        std::vector<std::string>& defaultPickpoints;
        bool& canProvideLonePickPoint;
        ComponentType& componentType;
        ForceCalcType& forceCalcType;
        mechanical::GroundstackInfo& groundstackInfo;
        mechanical::FlownInfo& flownInfo;
        double& dualOptMaxInnerYaw;
    };

    // hardpin for "hardpin", groundstack for "groundstack", compared whole and ignoring case;
    // compression for every other text.
    static SplayMode splayModeFromString(const std::string& text);

    // IPhysicalObject
    math::BBoxT<double> getBounds() const override;
    double getWeight() const override;
    double getHeight() const override;
    double getWidth() const override;
    double getDepth() const override;

    const std::string& getName() const override;
    const std::string& getFamily() const override;
    const std::string& getDescription() const override;
    double getVersion() const override;
    std::vector<std::string> getAliases() const override;
    void setAliases(std::vector<std::string> newAliases) override;
    bool hasAlias(const std::string& alias) const override;
    ComponentType getComponentType() const override;
    ForceCalcType getForceCalcType() const override;
    double getConnectionPointDepth() const override;
    math::Vector3T<double> getCenterOfGravity() const override;

    // The limit records, copied under the lock.
    mechanical::FlownInfo getFlownInfo() const;
    mechanical::GroundstackInfo getGroundstackInfo() const;
    double getDualOptMaxInnerYaw() const;

    ForcePointMap getCornerPoints() const override;
    std::optional<mechanical::ForcePoint> getCornerPoint(std::string_view cornerName) const override;
    double getFrontChordLength() const override;
    std::optional<mechanical::ForcePoint> getFrontFoot() const override;
    double getFrontFootWidth() const override;
    std::optional<mechanical::ForcePoint> getRearFoot() const override;
    double getRearFootWidth() const override;

    // Outline, pictures, bill of materials.
    const std::vector<DXFFace>& getDXFFaces() const override;
    // Replaces the outline; recomputes the bounds unless they were set not to follow it.
    virtual void setDXFFaces(const std::vector<DXFFace>& faces);
    const model::BOM& getBOM() const override;
    std::vector<ComponentView> getComponentViews(ComponentView::PointOfView pov, bool exact) const;
    std::string getComponentViewData(ComponentView::PointOfView pov, std::size_t index) const override;
    std::string getComponentViewData(ComponentView::PointOfView pov, bool exact, std::size_t index) const override;
    void setComponentViews(std::shared_ptr<std::vector<ComponentView>> views) override;
    bool hasComponentViews(ComponentView::PointOfView pov, bool exact) const override;
    bool hasComponentViews() const override;
    std::size_t getNumComponentViews(ComponentView::PointOfView pov, bool exact) const override;
    std::vector<ComponentView::PointOfView> getPositionsWithComponentViews(ComponentView::PointOfView pov,
                                                                           bool exact) const override;
    std::shared_ptr<std::vector<ComponentView>> getComponentViewsPtr() const override;

    // Joints and connection points.
    mechanical::Connections getConnections() const override;
    mechanical::Connections& getConnectionsRef() override;
    mechanical::Connections getConnectionsInUse() const override;
    // Gives state to the first joint named name (exactly) at exactly that position and, when id
    // is not empty, of that id. The cluster model marks joints in use with it.
    void setConnectionState(const std::string& jointName, mechanical::ConnectionPosition position,
                            mechanical::Connection::State state, const std::string& id);
    // The joint identifier the cluster attached this component with (empty: any joint).
    std::string getAttachConnectionId() const;
    void setAttachConnectionId(std::string id);
    std::optional<mechanical::ForcePoint> getConnectionPoint(mechanical::ConnectionPosition mask,
                                                             std::string_view pointName, bool onlyActive) const override;
    ForcePointMap getConnectionPoints(mechanical::ConnectionPosition mask, bool onlyActive) const override;
    std::size_t getNumConnectionPoints(mechanical::ConnectionPosition mask, bool onlyActive) const override;
    ForcePointMap getConnectionPoints(bool onlyActive) const override;
    std::size_t getNumConnectionPoints(bool onlyActive) const override;
    ConnectionPointMap getConnectionPointMap(bool defaults) const override;
    bool isConnectionPointActive(mechanical::ConnectionPosition mask, std::string pointName, bool* several) const override;

    std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(const mechanical::Connections& list) const override;
    std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(const mechanical::Connection& connection) const override;
    std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(mechanical::ConnectionPosition mask) const override;
    // False for an empty neighbour too.
    bool setNeighbor(std::shared_ptr<HardwareComponent> neighbor, const mechanical::Connection& connection) override;
    bool setNeighbor(std::shared_ptr<HardwareComponent> neighbor, mechanical::ConnectionPosition mask) override;

    // Connection options.
    std::vector<std::shared_ptr<mechanical::ConnectionOption>> getConnectionOptions() const override;
    std::vector<std::shared_ptr<mechanical::ConnectionOption>>& getConnectionOptionsRef() override;
    void setConnectionOptions(std::vector<std::shared_ptr<mechanical::ConnectionOption>> options) override;
    void addConnectionOption(std::shared_ptr<mechanical::ConnectionOption> option) override;
    bool hasConnectionOption(const std::string& optionName, mechanical::ConnectionPosition mask) const override;
    bool canSetAsActiveConnectionOption(const std::string& optionName, mechanical::ConnectionPosition mask) const override;
    void setActiveConnectionOption(const std::string& optionName, mechanical::ConnectionPosition mask) override;
    std::vector<mechanical::ConnectionOption> getActiveConnectionOptions() const override;
    bool canClearActiveConnectionOption(mechanical::ConnectionPosition mask) const override;
    bool clearActiveConnectionOption(mechanical::ConnectionPosition position) override;
    std::vector<mechanical::ConnectionOption> getAvailableConnectionOptions(mechanical::ConnectionPosition mask) const override;

    // Hardware options. Every operation but setActiveOption holds the component lock, then the
    // manager's. setActiveOption holds neither while the option checks and applies itself, so the
    // option may call back into the component and listeners may too.
    OptionPtr getActiveOption(const std::string& path) const override;
    std::vector<OptionPtr> getActiveOptions(const std::string& path) const override;
    std::vector<OptionPtr> getActiveOptions() const override;
    bool setActiveOption(OptionPtr option) override;
    bool clearActiveOption(const std::string& path) override;
    bool hasOption(const std::string& path) const override;
    OptionPtr getOption(const std::string& path) const override;
    OptionPtr getOption(const std::string& path, std::function<bool(const OptionPtr&)> predicate,
                        bool recursive) const override;
    OptionPtr getOption(const std::string& path,
                        std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)> predicate,
                        bool recursive) const override;
    std::vector<OptionPtr> getOptions(const std::string& path) const override;
    std::vector<OptionPtr> getOptions(const std::string& path, std::function<bool(const OptionPtr&)> predicate,
                                      bool recursive) const override;
    std::vector<OptionPtr> getOptions(const std::string& path,
                                      std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)> predicate,
                                      bool recursive) const override;

    // The active option of the type path as T; empty when none is active or it is not a T.
    template <typename T>
    std::shared_ptr<T> getActiveOption(const std::string& typePath) const
    {
        return std::dynamic_pointer_cast<T>(getActiveOption(typePath));
    }

    // The embedded manager: the hardware database installs the tree root through it.
    data::options::OptionManager& getOptionManager() { return optionManager; }

    // Pick points.
    bool hasPickPoints(bool includeMasked) const override;
    ForcePointMap getPickPoints(bool includeMasked) const override;
    std::vector<std::string> getDefaultPickpoints(bool ignoreOverrides) const override;
    std::vector<mechanical::ForcePoint> getActivePickPoints() const override;
    void clearActivePickPoints() override;
    bool setPickpointToActive(std::string pickPointName) override;
    bool setPickpointsToActive(std::vector<std::string> names) override;
    bool getCanProvideLonePickPoint() const override;
    void setCanProvideLonePickPoint(bool canProvide) override;

    // Splay.
    void resetSplay() override;
    bool canSplay(bool inUseOnly) const override;
    bool setSplayAngle(math::Angle angle) override;
    bool setClosestSplayAngle(math::Angle angle) override;
    math::Angle getNextSplayValue(bool up) const override;
    bool setSplayAngle(const std::string& splayName) override;
    void setSplayAngleOptions(const SplayAngleMaps& maps) override;
    SplayAngleMaps getSplayAngleOptions() const override;
    SplayAngleMap getCurrentSplayAngleOptions() const override;
    math::Angle getMinSplayAngleValue() const override;
    math::Angle getMaxSplayAngleValue() const override;
    math::Angle getSplayValue() const override;
    bool canSetSplayMode(SplayMode mode) const override;
    void setSplayMode(SplayMode mode) override;
    SplayMode getSplayMode() const override;
    std::vector<SplayMode> getAvailableSplayModes() const override;
    std::string getSplayAngle() const override;
    bool hasSplayAngle() const override;

    // The component lock, for callers that use getConnectionsRef or getConnectionOptionsRef, or
    // that must hold the component still across several calls.
    const Lock& getLock() const { return Node::lock; }

    // Passes an ASPECT_COMPONENT_CHANGED message on, unchanged, to this component's listeners;
    // drops every other tag.
    void OnChangeMsg(ChangeMsg* msg) override;

protected:
    // Stops listening to every part below this component (destructors: a part held elsewhere must
    // never call a destroyed component).
    void withdrawFromParts();
    // The placement hook: the bounds follow every change of the transform.
    void onPlacementChange() override;

private:
    // Recomputes bounds from the outline faces and the current transform.
    void updateBounds();
    // The splay map of the current mode; an empty map for a mode outside the three.
    const SplayAngleMap& currentSplayMap() const;
    // Sends ASPECT_COMPONENT_SPLAY with this component as source.
    void notifySplayChanged();
    // Under the component lock: the splay set to the table entry of that angle; refused when a
    // joint in use takes no splay or no entry has the angle. The caller announces a change once
    // it has released the lock.
    enum class SplayChange
    {
        refused,
        unchanged,
        changed,
    };
    SplayChange applySplayAngle(math::Angle angle);
    // Under the component lock: the angle of the current table closest to angle (0 for none).
    math::Angle closestSplayAngle(math::Angle angle) const;
    // Sends ASPECT_COMPONENT_SPLAY for a change; true unless refused.
    bool announce(SplayChange change);
    // Adds the active points of joint (in use) into result, keeping names already there.
    void addActivePoints(const mechanical::Connection& joint, ForcePointMap& result) const;
    // Rewires the listeners of the copied children from source to this component.
    void rewireListeners(const HardwareComponentImpl& source);

    // Holds the lock of the model's cluster that holds this component, for a change its cluster
    // acts on (splay, options): the cluster lock comes before the component's, and the cluster's
    // answer to the change needs it. The cluster is found through the model lookup by the parent's
    // UID (never by following the parent link) and checked again under its lock. Holds nothing
    // for a component outside the model's clusters.
    class ClusterHold
    {
    public:
        explicit ClusterHold(const HardwareComponentImpl& component);

    private:
        std::shared_ptr<const void> cluster;
        std::unique_lock<const Lock> guard;
    };

    std::string name;
    std::string family;
    std::string description;
    double version = 0.0;
    double weight = 0.0;
    double connectionPointDepth = 0.0;
    std::vector<std::string> aliases;
    bool boundsFollowOutline = true; // no operation clears it
    math::BBoxT<double> bounds;      // guarded by the placement's lock too (see above)
    math::Vector3T<double> centerOfGravity;
    std::vector<DXFFace> dxfFaces;
    mechanical::Connections connections;
    std::string attachConnectionId;
    model::BOM bom;
    ConnectionPointMap connectionPoints;
    ConnectionPointMap defaultConnectionPoints;
    ForcePointMap cornerPoints;
    double frontFootWidth = 0.0;
    double rearFootWidth = 0.0;
    std::optional<mechanical::ForcePoint> rearFoot;
    std::optional<mechanical::ForcePoint> frontFoot;
    ForcePointMap pickPoints;
    std::vector<mechanical::ForcePoint> activePickPoints;
    std::vector<std::string> defaultPickpoints;
    bool canProvideLonePickPoint = false;
    ComponentType componentType = ComponentType::unknown;
    ForceCalcType forceCalcType = ForceCalcType::RDK;
    mechanical::GroundstackInfo groundstackInfo;
    mechanical::FlownInfo flownInfo;
    double dualOptMaxInnerYaw = 10.0; // as written in the file, no unit conversion
    std::shared_ptr<std::vector<ComponentView>> componentViews;
    std::vector<std::shared_ptr<mechanical::ConnectionOption>> connectionOptions;
    data::options::OptionManager optionManager;
    SplayAngleMaps splayAngleOptions;
    std::optional<std::pair<std::string, math::Angle>> currentSplay;
    SplayMode splayMode = SplayMode::compression;
};

} // namespace velmora::hardware
