#pragma once

#include "core/Lock.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/ForcePoint.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
class Node;
class Placement;
} // namespace velmora

namespace velmora::hardware {
class CompressionStrap;
class HardwareComponent;
} // namespace velmora::hardware

namespace velmora::mechanical {

struct GroundstackInfo;

// What a rigging configuration reads and changes of the cluster that owns it: the module stack,
// the joints, the pick points and the cluster's own placement. RiggedCluster (above
// the mechanics) implements it and hands itself to the configurations it makes.
class RiggedCluster
{
public:
    using ComponentPtr = std::shared_ptr<hardware::HardwareComponent>;
    // Keyed by component UID, in ascending order.
    using PickPointNames = std::map<uint64_t, std::vector<std::string>>;
    using PickPointLists = std::map<uint64_t, std::vector<ForcePoint>>;
    using PickPointMaps = std::map<uint64_t, std::map<std::string, ForcePoint>>;

    virtual ~RiggedCluster() = default;

    // The node whose children are the modules, in stack order (module i is child i).
    virtual const Node& moduleStack() const = 0;
    // The cluster's placement: the pitch a flown configuration sets, the turn its loads follow.
    virtual Placement& clusterPlacement() = 0;
    virtual const Placement& clusterPlacement() const = 0;

    // The cluster lock, taken before the configuration's own.
    virtual const Lock& getClusterLock() const = 0;
    virtual uint64_t getNumComponents() const = 0;
    // Total mass in kilograms.
    virtual double getWeight() const = 0;
    virtual math::Vector3T<double> getClusterCenterOfGravity() const = 0;
    // The mass of the modules from index to the end of the stack.
    virtual double getReverseRunningMass(uint64_t index) const = 0;
    // Radians.
    virtual double getTotalAngle() const = 0;
    virtual math::Matrix4x4T<double> getRollPitch() const = 0;
    virtual void syncNeighborTransforms() = 0;
    // A flown stack comes to rest under its active pick points: hung from one row (a point, a
    // lateral pair) its pitch follows its centre of gravity, and hung from points on its centre
    // plane its roll does too.
    virtual void rollIfNecessary() = 0;
    // The ground-stack limits that apply to the stack; false, and out unchanged, for a cluster
    // that keeps none.
    virtual bool getGroundStackInfo(GroundstackInfo& out) const { return false; }

    // Accessories of the stack.
    virtual ComponentPtr getPullbackBar() const = 0;
    virtual ComponentPtr getGrid() const = 0;
    virtual bool hasGrid() const = 0;
    virtual ComponentPtr getSlider() const = 0;
    virtual bool hasSlider() const = 0;
    virtual std::shared_ptr<hardware::CompressionStrap> getCompressionStrap() const = 0;

    // Joints.
    virtual bool SetActiveComponentConnectionOption(ComponentPtr component, ConnectionPosition position,
                                                    std::string name) = 0;

    // Pick points, in the cluster's frame.
    virtual PickPointNames getActivePickPointNames() const = 0;
    virtual PickPointLists getActivePickPoints() const = 0;
    virtual void clearActivePickPoints() = 0;
    virtual bool setPickPointsActive(const PickPointMaps& points, bool clearFirst) = 0;
    virtual bool setPickPointsActive(const PickPointNames& names, bool clearFirst) = 0;
    virtual PickPointMaps getPickPoints(bool includeMasked) const = 0;
    virtual ForcePoint getPickPoint(uint64_t uid, std::string name, bool& found, bool* masked) const = 0;
    virtual uint64_t getNumActivePickPoints() const = 0;
    virtual PickPointNames getDefaultPickPoints() const = 0;
    virtual PickPointNames getAvailablePickPoints(bool includeMasked) const = 0;
};

} // namespace velmora::mechanical
