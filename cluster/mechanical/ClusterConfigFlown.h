#pragma once

#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/mechanical/ForceVector.h"
#include "hardware/model/mechanical/ConnectionOption.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::mechanical {

// A cluster hung under a grid, built downwards (Below). It chooses the pick points that carry the
// cluster (named by the client, the grid's defaults, or the one point whose hanging pitch comes
// closest to a wanted pitch), sets the pitch at which the cluster then hangs, shares the weight
// among the active pick points and checks the cluster's safety against the grid's limits.
//
// A clone starts fresh: no warnings, update type 0, no connection offsets. Diagnostics go to
// standard error, one flushed line each. Lock order: the cluster lock, then this configuration's
// lock (every operation that calls into the cluster takes both, in that order).
class ClusterConfigFlown : public ClusterConfig
{
public:
    // Component UID to pick-point name to the load on it (newtons).
    using PickPointForces = std::map<uint64_t, std::map<std::string, ForceVector>>;

    // The result of the single pick-point search: UID 0, no option and an empty point when
    // nothing was found.
    struct SinglePickPoint
    {
        uint64_t uid = 0;
        std::optional<ConnectionOption> option;
        ForcePoint point;
    };

    using ClusterConfig::ClusterConfig;

    ClusterConfig* clone() const override;
    std::string_view name() const override;
    int isItSafe() const override;
    // The compression strap sits between the module above it and the hook point.
    math::Vector3T<double> getModuleCenterOfGravity(std::size_t module) const override;
    int64_t getMaxSpeakerCount() const override;
    ConnectionPosition getBuildDirection() const override;
    math::Vector3T<double> getModuleOrigin(std::size_t module) const override;
    // 0 for an index that names no component.
    math::Angle getModuleCenterAngle(std::size_t module) const override;
    std::optional<ForcePoint> getMajorConnectionPoint(std::size_t module, PointBitmask mask,
                                                      bool withOverrides) const override;
    using ClusterConfig::getMajorConnectionPoint;
    math::Vector3T<double> getMajorCornerPoint(std::size_t module, PointBitmask mask) const override;
    bool updateConfig(uint64_t action, std::optional<math::Angle> pitch,
                      std::map<uint64_t, std::vector<std::string>> pickPoints) override;
    bool refreshConfig() override;

    // The one unmasked grid or slider pick point whose hanging pitch is closest to pitch, among
    // those whose y is lateralOffset; a slider is tried with each of its connection options. The
    // flag selects nothing.
    SinglePickPoint getOptimalSinglePickPoint(math::Angle pitch, double lateralOffset, bool flag = false);
    // The pitch (radians, strictly inside +-pi/2) at which the cluster hangs from pickPoint (only x
    // and z count), with offsets installed as the connection offsets for the time of the question
    // when not empty.
    double getPickPointPitch(math::Vector3T<double> pickPoint, std::vector<math::Matrix4x4T<double>> offsets);

    // The load on every active pick point; none without active pick points, when they do not lie
    // on one line in the side view, when they form three or more rows, when two rows lie on one
    // vertical line, or when the centre of gravity cannot be computed.
    std::optional<PickPointForces> getActivePickPointForces() const;
    // Whether the points (components in UID order) lie on one line in the side view (x-z), within
    // a slope of 0.01; points that coincide in the side view (a lateral pair) count once, and
    // fewer than three points always do.
    bool CanPickPointForcesBeCalculated(const std::map<uint64_t, std::vector<ForcePoint>>& points) const;
    // The share of the total load on each point (x and y only count), whatever the order of the
    // points: two rows (distinct x offsets) share by the lever rule, and the points of a row share
    // its part by their lateral offsets; where the points' hull in plan holds the centre of gravity
    // no share is negative. Empty for an empty list, for points forming three or more rows, and for
    // two rows on one vertical line.
    std::vector<double> solvePickpointsLoadDistribution(const std::vector<math::Vector3T<double>>& points,
                                                        const math::Vector3T<double>& centerOfGravity) const;
    // The pullback bar's "LowerCSPoint" in the tilted frame; none without a bar, for a bar that is
    // the first component, or without the point.
    std::optional<math::Vector3T<double>> getPullbackPoint() const;
    // The load on the pullback bar's one active pick point.
    std::optional<ForceVector> getPullbackForce() const;
    // Newtons; 0 without a compression strap.
    double getExpectedCompressionStrapForce() const;
    // The mass-weighted centre of modules module..last, in the stack frame.
    math::Vector3T<double> getReverseRunningCenterOfGravity(std::size_t module) const;

    // The top component (slider, else grid) has active points, all on the centre plane: the stack
    // rolls about them to its rest.
    bool freeToRoll() const;

    // The active pick-point names the client chose: without the mirrors that a component adds to
    // an off-centre point, which are no names of its own and which it would refuse.
    std::map<uint64_t, std::vector<std::string>> clientPickPointNames() const;

private:
    // Every active point lies in one row (one side-view position).
    static bool hangsFromOneRow(const std::map<uint64_t, std::vector<ForcePoint>>& active);
    // The share of each point in rows that run along (acrossX, acrossY), a unit vector on the
    // floor: two rows share by the lever rule square to it (two single points along the line
    // through them), the points of a row share its part by their positions along it. The shares
    // add up to 1. Where the points' hull in plan holds the centre of gravity none is negative: a
    // chain that would push goes slack and the others share again. Beyond the hull one is
    // negative. Empty for three or more rows and for two rows on one vertical line.
    static std::vector<double> shareAmongRows(const std::vector<math::Vector3T<double>>& points,
                                              const std::vector<std::vector<std::size_t>>& rows,
                                              const math::Vector3T<double>& centerOfGravity, double acrossX,
                                              double acrossY);
    // The y of the last active pick point with a positive y; 0 when there is none.
    double lateralOffsetOfActivePickPoints() const;
    double currentPitch() const;
    // Stores (roll, pitch, yaw) with the cluster's own roll and yaw; a non-finite pitch is not
    // stored. Given the roll the stack had before a request, the roll is stored as 0 when that
    // roll or the present one would turn the grid over, unless the stack hangs from points that
    // roll it themselves. True when stored.
    bool setClusterPitch(double pitch, std::optional<double> keptRoll = std::nullopt) const;
    // Whether the grid's up axis, turned by roll and then pitch, points down.
    bool turnsGridOver(double roll, double pitch) const;
    // The hanging pitch of a search result with its option's parent offset as the trial list.
    double pitchOfSearchResult(const SinglePickPoint& found, bool inverseParentOffset);
    // The checks of a configuration request that need no reset to decide: the action against the
    // number of names and the pitch, defaults to use, active pick points to keep. Reports the
    // refusal; false when refused.
    bool passesArgumentChecks(uint64_t action, bool hasPitch, std::size_t requested, bool ok) const;
    // Two requested names: grid names masked by the slider's option move to the slider's ends.
    void substituteMaskedGridPoints(std::map<uint64_t, std::vector<std::string>>& names) const;
};

} // namespace velmora::mechanical
