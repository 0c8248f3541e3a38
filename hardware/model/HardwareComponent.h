#pragma once

#include "core/ChangeAspect.h"
#include "core/Node.h"
#include "core/Placement.h"
#include "core/math/Angle.h"
#include "core/math/BBoxT.h"
#include "core/math/Vector3T.h"
#include "hardware/model/BOM.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/ComponentView.h"
#include "hardware/model/DXFFace.h"
#include "hardware/model/IPhysicalObject.h"
#include "hardware/model/SplayMode.h"
#include "hardware/model/mechanical/Connection.h"
#include "hardware/model/mechanical/ConnectionOption.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/Connections.h"
#include "hardware/model/mechanical/ForcePoint.h"
#include "options/tree/Option.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hardware {

// Sent by a component that changed (option updates), and forwarded by every component that hears
// it from below.
constexpr uint64_t ASPECT_COMPONENT_CHANGED = changeTag("hwci");
// Sent by a component whose splay was set or reset.
constexpr uint64_t ASPECT_COMPONENT_SPLAY = changeTag("hwcj");

// Point name to point, in byte order of the names.
using ForcePointMap = std::map<std::string, mechanical::ForcePoint>;
// Single side to the points at that side, in increasing side value.
using ConnectionPointMap = std::map<mechanical::ConnectionPosition, ForcePointMap>;

// One piece of hardware as the hardware database reads it: a loudspeaker cabinet, a top grid, a
// pullback, a slider, a ground-stack wedge, a compression strap, an amplifier or an amp rack. It
// is a node of the model tree and has a placement in its holder's frame. HardwareComponentImpl is
// its one implementation; the hardware option operations join with the option manager.
class HardwareComponent : public virtual Node, public virtual Placement, public virtual IPhysicalObject
{
public:
    ~HardwareComponent() override = default;

    // A new copy, owned by the caller; the flag is not consulted.
    HardwareComponent* clone(bool flag) const override = 0;

    // Identity.
    virtual const std::string& getName() const = 0;
    virtual const std::string& getFamily() const = 0;
    virtual const std::string& getDescription() const = 0;
    virtual double getVersion() const = 0;
    virtual std::vector<std::string> getAliases() const = 0;
    virtual void setAliases(std::vector<std::string> aliases) = 0;
    // Exact comparison with each alias; the model name itself is not an alias.
    virtual bool hasAlias(const std::string& alias) const = 0;
    virtual ComponentType getComponentType() const = 0;

    virtual double getConnectionPointDepth() const = 0;
    // In component coordinates.
    virtual math::Vector3T<double> getCenterOfGravity() const = 0;
    virtual const std::vector<DXFFace>& getDXFFaces() const = 0;

    // Joints.
    virtual mechanical::Connections getConnections() const = 0;
    // Valid only while the caller holds the component lock.
    virtual mechanical::Connections& getConnectionsRef() = 0;
    // The joints in use, in order, in a list without a name.
    virtual mechanical::Connections getConnectionsInUse() const = 0;
    virtual const model::BOM& getBOM() const = 0;
    virtual ForceCalcType getForceCalcType() const = 0;

    // Connection points of the sides in mask. With onlyActive, the active points of the joints in
    // use there; without, every stored point of those sides as well.
    virtual std::optional<mechanical::ForcePoint> getConnectionPoint(mechanical::ConnectionPosition mask,
                                                                     std::string_view name, bool onlyActive) const = 0;
    virtual ForcePointMap getConnectionPoints(mechanical::ConnectionPosition mask, bool onlyActive) const = 0;
    virtual std::size_t getNumConnectionPoints(mechanical::ConnectionPosition mask, bool onlyActive) const = 0;
    virtual ForcePointMap getConnectionPoints(bool onlyActive) const = 0;
    virtual std::size_t getNumConnectionPoints(bool onlyActive) const = 0;
    // A copy of the default connection points (true) or of all of them (false).
    virtual ConnectionPointMap getConnectionPointMap(bool defaults) const = 0;
    // Whether the side has active connection points; several (when given) tells whether it has two
    // or more. The name does not take part.
    virtual bool isConnectionPointActive(mechanical::ConnectionPosition mask, std::string name, bool* several) const = 0;

    // Corners of the outline, by exact name.
    virtual ForcePointMap getCornerPoints() const = 0;
    virtual std::optional<mechanical::ForcePoint> getCornerPoint(std::string_view name) const = 0;
    virtual std::optional<mechanical::ForcePoint> getUpperFrontCorner() const { return getCornerPoint("UpperFront"); }
    virtual std::optional<mechanical::ForcePoint> getUpperRearCorner() const { return getCornerPoint("UpperRear"); }
    virtual std::optional<mechanical::ForcePoint> getLowerFrontCorner() const { return getCornerPoint("LowerFront"); }
    virtual std::optional<mechanical::ForcePoint> getLowerRearCorner() const { return getCornerPoint("LowerRear"); }
    // Distance between the two front corners; 0 without either of them.
    virtual double getFrontChordLength() const = 0;
    virtual std::optional<mechanical::ForcePoint> getFrontFoot() const = 0;
    virtual double getFrontFootWidth() const = 0;
    virtual std::optional<mechanical::ForcePoint> getRearFoot() const = 0;
    virtual double getRearFootWidth() const = 0;

    // Pick points.
    virtual bool hasPickPoints(bool includeMasked) const = 0;
    // All pick points, or (includeMasked false) those no active connection option masks.
    virtual ForcePointMap getPickPoints(bool includeMasked) const = 0;
    virtual std::vector<std::string> getDefaultPickpoints(bool ignoreOverrides) const = 0;
    virtual std::vector<mechanical::ForcePoint> getActivePickPoints() const = 0;
    virtual void clearActivePickPoints() = 0;
    // Replaces the active pick points by the named one (and its mirror).
    virtual bool setPickpointToActive(std::string name) = 0;
    // Replaces the active pick points; true when every name was found.
    virtual bool setPickpointsToActive(std::vector<std::string> names) = 0;
    virtual bool getCanProvideLonePickPoint() const = 0;
    virtual void setCanProvideLonePickPoint(bool canProvide) = 0;

    // Neighbours: the sibling components joined through the given joints (all joints for an
    // empty list), in joint order, repeated when joined twice.
    virtual std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(const mechanical::Connections& connections) const = 0;
    virtual std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(const mechanical::Connection& connection) const = 0;
    virtual std::vector<std::shared_ptr<HardwareComponent>> getNeighbors(mechanical::ConnectionPosition mask) const = 0;
    // Records the neighbour on the own joint equal to connection (which must be in use).
    virtual bool setNeighbor(std::shared_ptr<HardwareComponent> neighbor, const mechanical::Connection& connection) = 0;
    // Records the neighbour on the one joint in use at the side; false for none or several.
    virtual bool setNeighbor(std::shared_ptr<HardwareComponent> neighbor, mechanical::ConnectionPosition mask) = 0;

    // Pictures. exact: a picture's sides equal pov; otherwise they share a side with it.
    virtual std::string getComponentViewData(ComponentView::PointOfView pov, std::size_t index) const = 0;
    virtual std::string getComponentViewData(ComponentView::PointOfView pov, bool exact, std::size_t index) const = 0;
    virtual void setComponentViews(std::shared_ptr<std::vector<ComponentView>> views) = 0;
    virtual bool hasComponentViews(ComponentView::PointOfView pov, bool exact) const = 0;
    virtual bool hasComponentViews() const = 0;
    virtual std::size_t getNumComponentViews(ComponentView::PointOfView pov, bool exact) const = 0;
    virtual std::vector<ComponentView::PointOfView> getPositionsWithComponentViews(ComponentView::PointOfView pov,
                                                                                   bool exact) const = 0;
    virtual std::shared_ptr<std::vector<ComponentView>> getComponentViewsPtr() const = 0;

    // Connection options: the defined ones, and those allowed on the joints in use.
    virtual std::vector<std::shared_ptr<mechanical::ConnectionOption>> getConnectionOptions() const = 0;
    // Valid only while the caller holds the component lock.
    virtual std::vector<std::shared_ptr<mechanical::ConnectionOption>>& getConnectionOptionsRef() = 0;
    virtual void setConnectionOptions(std::vector<std::shared_ptr<mechanical::ConnectionOption>> options) = 0;
    virtual void addConnectionOption(std::shared_ptr<mechanical::ConnectionOption> option) = 0;
    virtual bool hasConnectionOption(const std::string& name, mechanical::ConnectionPosition mask) const = 0;
    virtual bool canSetAsActiveConnectionOption(const std::string& name, mechanical::ConnectionPosition mask) const = 0;
    virtual void setActiveConnectionOption(const std::string& name, mechanical::ConnectionPosition mask) = 0;
    virtual std::vector<mechanical::ConnectionOption> getActiveConnectionOptions() const = 0;
    virtual bool canClearActiveConnectionOption(mechanical::ConnectionPosition mask) const = 0;
    virtual bool clearActiveConnectionOption(mechanical::ConnectionPosition position) = 0;
    virtual std::vector<mechanical::ConnectionOption> getAvailableConnectionOptions(mechanical::ConnectionPosition mask) const = 0;

    // Hardware options: the component's option tree and its one active option per type path
    // ("hardware/spmfile"). Paths are relative to the component root.
    using OptionPtr = std::shared_ptr<data::options::Option>;
    // The first active option whose type path contains path, ignoring case.
    virtual OptionPtr getActiveOption(const std::string& path) const = 0;
    // Every active option whose type path contains path, letter case counting.
    virtual std::vector<OptionPtr> getActiveOptions(const std::string& path) const = 0;
    virtual std::vector<OptionPtr> getActiveOptions() const = 0;
    // Checks the option against this component, records it as active, applies it and announces
    // what it changed. True once recorded, also when applying changed nothing.
    virtual bool setActiveOption(OptionPtr option) = 0;
    // The exact type path; a required active option stays.
    virtual bool clearActiveOption(const std::string& path) = 0;
    // False until a default option was recorded when the tree was installed.
    virtual bool hasOption(const std::string& path) const = 0;
    virtual OptionPtr getOption(const std::string& path) const = 0;
    // Searches below the option at path (never returning it).
    virtual OptionPtr getOption(const std::string& path, std::function<bool(const OptionPtr&)> predicate,
                                bool recursive) const = 0;
    virtual OptionPtr getOption(const std::string& path,
                                std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)> predicate,
                                bool recursive) const = 0;
    // The children of the option at path.
    virtual std::vector<OptionPtr> getOptions(const std::string& path) const = 0;
    virtual std::vector<OptionPtr> getOptions(const std::string& path, std::function<bool(const OptionPtr&)> predicate,
                                              bool recursive) const = 0;
    virtual std::vector<OptionPtr> getOptions(const std::string& path,
                                              std::function<bool(const OptionPtr&, const std::vector<OptionPtr>&)> predicate,
                                              bool recursive) const = 0;

    // Splay: the allowed angles per splay mode, the current mode and the current splay, applied as
    // the pitch of the component's own placement.
    virtual void resetSplay() = 0;
    virtual bool canSplay(bool inUseOnly) const = 0;
    virtual bool setSplayAngle(math::Angle angle) = 0;
    virtual bool setClosestSplayAngle(math::Angle angle) = 0;
    virtual math::Angle getNextSplayValue(bool up) const = 0;
    virtual bool setSplayAngle(const std::string& name) = 0;
    virtual void setSplayAngleOptions(const SplayAngleMaps& maps) = 0;
    virtual SplayAngleMaps getSplayAngleOptions() const = 0;
    virtual SplayAngleMap getCurrentSplayAngleOptions() const = 0;
    virtual math::Angle getMinSplayAngleValue() const = 0;
    virtual math::Angle getMaxSplayAngleValue() const = 0;
    virtual math::Angle getSplayValue() const = 0;
    virtual bool canSetSplayMode(SplayMode mode) const = 0;
    virtual void setSplayMode(SplayMode mode) = 0;
    virtual SplayMode getSplayMode() const = 0;
    virtual std::vector<SplayMode> getAvailableSplayModes() const = 0;
    virtual std::string getSplayAngle() const = 0;
    virtual bool hasSplayAngle() const = 0;
};

} // namespace velmora::hardware
