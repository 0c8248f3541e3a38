#pragma once

#include "cluster/mechanical/RiggedCluster.h"
#include "core/Lock.h"
#include "core/math/Angle.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/ForcePoint.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::mechanical {

// The rigging configuration of one cluster: the mechanical view of its stack (points, angles,
// centres of gravity, pick points, loads, limits, safety). The cluster owns it; it keeps a plain
// back pointer to the cluster and reaches the modules only through RiggedCluster, the part of the
// cluster this library owns. Lock order: the cluster lock before this configuration's lock, which is a leaf: an
// operation that calls into the cluster holds the cluster lock (ClusterHold), and this lock only
// for the moment it reads or writes a member.
class ClusterConfig
{
public:
    // The first argument of updateConfig.
    enum configAction : uint64_t
    {
        optimalPickpointForPitch = 1,
        setPickpoints = 2,
        updatePitch = 3,
        defaultPickpoints = 4,
    };

    // How a flown configuration recomputes its pick points on refresh; 0 after construction.
    enum UpdateType : int32_t
    {
        byPickpoints = 1,
        byPitch = 2,
    };

    // Warning bit codes, one per entry of the warning list.
    enum ConfigWarnings : uint64_t
    {
        defaultConfiguration = 0x1,
        tooManyBoxes = 0x8,
        maxUniqueExceeded = 0x10,
        totalSplayExceeded = 0x20,
        pitchOutOfLimits = 0x40,
        noGrid = 0x80,
        cogXAboveMax = 0x10000,
        cogXBelowMin = 0x20000,
        cogYAboveMax = 0x40000,
        cogYBelowMin = 0x80000,
        cogZAboveMax = 0x100000,
        cannotCompute = 0x2000000,
        tipForward = 0x200000000,
        tipBackward = 0x400000000,
        tipLeft = 0x800000000,
        tipRight = 0x1000000000,
    };

    // Selects a connection or corner point of a module.
    enum PointBitmask : uint32_t
    {
        upper = 0x1,
        lower = 0x2,
        front = 0x4,
        rear = 0x8,
        left = 0x10,
        right = 0x20,
        center = 0x40,
    };

    // Throws std::bad_alloc for a null cluster.
    explicit ClusterConfig(RiggedCluster* cluster);
    // Warnings, cluster and update type copied under other's lock; no connection offsets.
    ClusterConfig(const ClusterConfig& other);
    ClusterConfig& operator=(const ClusterConfig&) = delete;
    virtual ~ClusterConfig();

    // A new configuration of the same class and settings, owned by the caller.
    virtual ClusterConfig* clone() const = 0;
    virtual std::string_view name() const = 0;
    // Clears the warnings, runs the checks, returns the level: 0 safe, 1 a lesser finding, 2 unsafe.
    virtual int isItSafe() const = 0;

    // Module geometry, in the stack frame.
    virtual std::optional<ForcePoint> getConnectionPoint(std::size_t module, PointBitmask mask, bool withOverrides) const;
    virtual std::optional<ForcePoint> getConnectionPointByName(std::size_t module, std::string name,
                                                               bool* foundWithOverrides);
    virtual bool isValidConnectionPoint(PointBitmask mask) const;
    virtual math::Vector3T<double> getCornerPoint(std::size_t module, PointBitmask mask) const;
    virtual bool isValidCornerPoint(PointBitmask mask) const;
    virtual math::Vector3T<double> getClusterCenterOfGravity(bool excludeRollPitch) const;
    virtual math::Vector3T<double> getModuleCenterOfGravity(std::size_t module) const;
    // The mass-weighted centre of modules 0..module (stopping at the component count), turned by
    // the cluster's roll and pitch unless excluded.
    virtual math::Vector3T<double> getRunningCenterOfGravity(std::size_t module, bool excludeRollPitch) const;
    virtual int64_t getMaxSpeakerCount() const = 0;
    virtual int test_BoxCountCheck() const;
    virtual std::optional<ForcePoint> getMinorConnectionPoint(std::size_t module, PointBitmask mask,
                                                              bool withOverrides) const;
    virtual math::Vector3T<double> getMinorCornerPoint(std::size_t module, PointBitmask mask) const;
    virtual ConnectionPosition getBuildDirection() const = 0;
    virtual math::Vector3T<double> getModuleOrigin(std::size_t module) const = 0;
    virtual math::Angle getModuleCenterAngle(std::size_t module) const = 0;
    virtual math::Angle getModuleRearLinkAngle(std::size_t module) const;
    virtual std::optional<ForcePoint> getMajorConnectionPoint(std::size_t module, PointBitmask mask,
                                                              bool withOverrides) const = 0;
    virtual math::Vector3T<double> getMajorCornerPoint(std::size_t module, PointBitmask mask) const = 0;
    virtual std::optional<math::Vector3T<double>> getMajorConnectionPoint(std::size_t module, std::string_view pointName,
                                                                         bool withOverrides) const;
    virtual bool updateConfig(uint64_t action, std::optional<math::Angle> pitch,
                              std::map<uint64_t, std::vector<std::string>> pickPoints) = 0;
    virtual bool refreshConfig() = 0;

    std::vector<ConfigWarnings> getWarnings() const;
    RiggedCluster* getCluster() const;
    void setCluster(RiggedCluster* newCluster);
    std::vector<math::Matrix4x4T<double>> getConnectionOffsets() const;
    UpdateType getType() const;

    // Appends code unless it is listed already (first raise keeps its place).
    void addWarning(ConfigWarnings code) const;
    void setType(UpdateType type);
    // Stores the offsets and re-lays the cluster out, under the cluster lock.
    void setConnectionOffsets(std::vector<math::Matrix4x4T<double>> offsets);

protected:
    // Holds the cluster's lock for an operation that calls into the cluster. This configuration's
    // own lock guards only its members and is never held while another lock is taken: a
    // component tells its cluster of a change while holding its own lock, and the cluster's
    // change handling calls back in here. Operations that call into the cluster are serialised by
    // the cluster lock instead.
    class ClusterHold
    {
    public:
        explicit ClusterHold(const ClusterConfig& config);
        ~ClusterHold();
        ClusterHold(const ClusterHold&) = delete;
        ClusterHold& operator=(const ClusterHold&) = delete;

    private:
        const Lock& clusterLock;
    };

    // The major connection and corner points as the flown and the ground configuration select
    // them (the tilted frame; empty or the origin without an answer).
    std::optional<ForcePoint> majorConnectionPointOfModule(std::size_t module, PointBitmask mask,
                                                           bool withOverrides) const;
    math::Vector3T<double> majorCornerPointOfModule(std::size_t module, PointBitmask mask) const;
    // Module i of the cluster as a hardware component; empty past the last module.
    std::shared_ptr<hardware::HardwareComponent> getModule(std::size_t module) const;
    void clearWarnings() const;

    mutable std::vector<ConfigWarnings> warnings;
    RiggedCluster* cluster;
    UpdateType updateType = static_cast<UpdateType>(0);
    // Rigging / geometry state of the derived configurations goes below this line.
    Lock lock;
    std::vector<math::Matrix4x4T<double>> connectionOffsets;
};

} // namespace velmora::mechanical
