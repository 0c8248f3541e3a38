/*
 * Implements the shared part of a cluster's rigging configuration: checking point masks and
 * handing them to the minor or major lookups of derived configurations, mass-weighted centres of
 * gravity over the module stack, and locked access to warnings, cluster pointer, update type and
 * connection offsets. Operations that reach into the cluster hold the cluster lock through
 * ClusterHold for their whole length. The configuration's own lock is held only around a single
 * member read or write.
 */
#include "cluster/mechanical/ClusterConfig.h"

#include "cluster/mechanical/RiggedCluster.h"
#include "core/Node.h"
#include "hardware/model/HardwareComponent.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace velmora::mechanical {

namespace {

// Σw·c / Σw, 0 when the numerator is 0 or the total weight exactly 0.
double weightedMean(double numerator, double totalWeight)
{
    if (numerator == 0.0 || totalWeight == 0.0)
        return 0.0;
    return numerator / totalWeight;
}

// True when exactly one of the two bits is set: upper|front gives true for (upper, lower), while
// upper|lower or neither gives false.
bool hasOneOf(uint32_t mask, uint32_t a, uint32_t b)
{
    return ((mask & a) != 0) != ((mask & b) != 0);
}

int bitCount(uint32_t value)
{
    int count = 0;
    // Each pass clears the lowest set bit, so left|right (0x30) ends after two passes and returns
    // 2.
    for (; value != 0; value &= value - 1)
        ++count;
    return count;
}

} // namespace

ClusterConfig::ClusterConfig(RiggedCluster* owner) : cluster(owner)
{
    // Later members dereference cluster without checking it, so a null owner is refused here.
    if (owner == nullptr)
        throw std::bad_alloc();
}

ClusterConfig::ClusterConfig(const ClusterConfig& other)
{
    // Only other is locked; this object's own lock is default-constructed rather than copied.
    std::lock_guard<const Lock> guard(other.lock);
    if (&other != this)
        warnings = other.warnings;
    cluster = other.cluster;
    updateType = other.updateType;
}

ClusterConfig::~ClusterConfig() = default;

std::optional<ForcePoint> ClusterConfig::getConnectionPoint(std::size_t module, PointBitmask mask, bool withOverrides) const
{
    if (!isValidConnectionPoint(mask))
        return std::nullopt;
    // Any side bit picks the minor lookup: upper|front goes to the major point, upper|front|left
    // to the minor one.
    if ((mask & (left | right | center)) != 0)
        return getMinorConnectionPoint(module, mask, withOverrides);
    return getMajorConnectionPoint(module, mask, withOverrides);
}

bool ClusterConfig::isValidConnectionPoint(PointBitmask mask) const
{
    // A mask needs exactly one of upper/lower, exactly one of front/rear and at most one of
    // left/right/center; upper|lower|front fails.
    return hasOneOf(mask, upper, lower) && hasOneOf(mask, front, rear) && bitCount(mask & (left | right | center)) <= 1;
}

math::Vector3T<double> ClusterConfig::getCornerPoint(std::size_t module, PointBitmask mask) const
{
    // An invalid mask yields a default-constructed vector rather than an empty result, unlike
    // getConnectionPoint.
    if (!isValidCornerPoint(mask))
        return {};
    if ((mask & (left | right)) != 0)
        return getMinorCornerPoint(module, mask);
    return getMajorCornerPoint(module, mask);
}

bool ClusterConfig::isValidCornerPoint(PointBitmask mask) const
{
    return hasOneOf(mask, upper, lower) && hasOneOf(mask, front, rear) && (mask & center) == 0
        && bitCount(mask & (left | right)) <= 1;
}

math::Vector3T<double> ClusterConfig::getClusterCenterOfGravity(bool excludeRollPitch) const
{
    ClusterHold hold(*this);
    const uint64_t count = cluster->getNumComponents();
    if (count == 0)
        return {};
    // Passing the last index makes the running centre cover the whole stack.
    return getRunningCenterOfGravity(count - 1, excludeRollPitch);
}

math::Vector3T<double> ClusterConfig::getModuleCenterOfGravity(std::size_t module) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return {};
    return component->getTransform().transformPoint(component->getCenterOfGravity());
}

math::Vector3T<double> ClusterConfig::getRunningCenterOfGravity(std::size_t module, bool excludeRollPitch) const
{
    ClusterHold hold(*this);
    const uint64_t count = cluster->getNumComponents();
    if (count == 0)
        return {};
    // The index may lie past the stack: the loop ends at the last module either way.
    const uint64_t end = std::min<uint64_t>(module, count - 1);
    math::Vector3T<double> sum;
    double totalWeight = 0.0;
    // Missing modules are skipped and add no weight. With weights 10 and 30 at z 0 and -1, sum z
    // is -30 and total weight 40, giving -0.75.
    for (uint64_t k = 0; k <= end; ++k)
    {
        const auto component = getModule(k);
        if (!component)
            continue;
        const double w = component->getWeight();
        // Goes through the virtual per-module centre, so a derived configuration's override (such
        // as the flown strap's NaN result) feeds into the mean.
        const auto c = getModuleCenterOfGravity(k);
        sum = sum + c * w;
        totalWeight += w;
    }
    const math::Vector3T<double> mean{ weightedMean(sum.x, totalWeight), weightedMean(sum.y, totalWeight),
                                       weightedMean(sum.z, totalWeight) };
    if (excludeRollPitch)
        return mean;
    // Roll and pitch are applied to the averaged point, after the weighting.
    return cluster->getRollPitch().transformPoint(mean);
}

std::optional<math::Vector3T<double>> ClusterConfig::getMajorConnectionPoint(std::size_t module, std::string_view pointName,
                                                                             bool withOverrides) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return std::nullopt;
    // The name is searched across all connection positions, then moved from module space into the
    // stack frame by the module transform.
    const auto point = component->getConnectionPoint(All, pointName, withOverrides);
    if (!point)
        return std::nullopt;
    return component->getTransform().transformPoint(point->location);
}

std::vector<ClusterConfig::ConfigWarnings> ClusterConfig::getWarnings() const
{
    std::lock_guard<const Lock> guard(lock);
    return warnings;
}

RiggedCluster* ClusterConfig::getCluster() const
{
    std::lock_guard<const Lock> guard(lock);
    return cluster;
}

void ClusterConfig::setCluster(RiggedCluster* newCluster)
{
    std::lock_guard<const Lock> guard(lock);
    cluster = newCluster;
}

std::vector<math::Matrix4x4T<double>> ClusterConfig::getConnectionOffsets() const
{
    std::lock_guard<const Lock> guard(lock);
    return connectionOffsets;
}

ClusterConfig::UpdateType ClusterConfig::getType() const
{
    std::lock_guard<const Lock> guard(lock);
    return updateType;
}

void ClusterConfig::addWarning(ConfigWarnings code) const
{
    std::lock_guard<const Lock> guard(lock);
    // Repeated raises are dropped, so each code appears at most once.
    if (std::find(warnings.begin(), warnings.end(), code) == warnings.end())
        warnings.push_back(code);
}

void ClusterConfig::setType(UpdateType type)
{
    std::lock_guard<const Lock> guard(lock);
    updateType = type;
}

void ClusterConfig::setConnectionOffsets(std::vector<math::Matrix4x4T<double>> offsets)
{
    ClusterHold hold(*this);
    {
        std::lock_guard<const Lock> guard(lock);
        connectionOffsets = std::move(offsets);
    }
    // The re-layout reads the offsets back through getConnectionOffsets.
    cluster->syncNeighborTransforms();
}

std::shared_ptr<hardware::HardwareComponent> ClusterConfig::getModule(std::size_t module) const
{
    // Reads the back pointer under this configuration's lock, then queries the stack without it.
    RiggedCluster* owner = getCluster();
    return owner->moduleStack().getChildByIndex<hardware::HardwareComponent>(module);
}

// Binds to the lock of the cluster current at construction, so a later setCluster cannot change
// which lock the destructor unlocks.
ClusterConfig::ClusterHold::ClusterHold(const ClusterConfig& config) : clusterLock(config.getCluster()->getClusterLock())
{
    clusterLock.lock();
}

ClusterConfig::ClusterHold::~ClusterHold()
{
    clusterLock.unlock();
}

void ClusterConfig::clearWarnings() const
{
    std::lock_guard<const Lock> guard(lock);
    warnings.clear();
}

} // namespace velmora::mechanical
