/*
 * Computes the loudspeaker limit and the safety level of flown and ground configurations. The
 * levels are 0 for safe, 1 for near a limit or a soft breach, and 2 for unsafe. Each isItSafe
 * clears the warnings, then adds one warning per failed check and returns the highest level. A
 * flown cluster is first checked against its grid's limits. Its centre of gravity is then tested
 * against the box and hull of its active pick points, and finally the pick point loads must be
 * computable. A ground cluster compares the centre of gravity's tip angles over the bottom
 * module's feet with the standing component's limits.
 */
#include "cluster/mechanical/ClusterConfig.h"
#include "cluster/mechanical/ClusterConfigFlown.h"
#include "cluster/mechanical/ClusterConfigGround.h"
#include "cluster/mechanical/SupportPolygon.h"

#include "core/Node.h"
#include "core/math/Tolerance.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/mechanical/GroundstackInfo.h"
#include "options/AssemblyOrientationOption.h"
#include "options/tree/OptionConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// How many loudspeakers a configuration allows, and whether its cluster is safe.

namespace velmora::mechanical {

namespace {

using hardware::ComponentType;

// The start value of the empty box. It is also the sentinel that noLimits tests for.
constexpr double largest = std::numeric_limits<double>::max();

bool isLoudspeakerType(ComponentType type)
{
    // Only these three types count toward the loudspeaker limit. Others, such as groundstackwedge,
    // do not.
    return type == ComponentType::linearray || type == ComponentType::sub || type == ComponentType::pointsource;
}

// 0 when every model occurs at most its maxUnique times, 1 when one occurs more often, 2 when a
// child is no component implementation. The component count is read again at every step.
int modelCountLevel(const RiggedCluster& cluster)
{
    // Holds the model names already counted, so each model is counted once, at its first
    // occurrence.
    std::vector<std::string> handled;
    for (uint64_t i = 0; i < cluster.getNumComponents(); ++i)
    {
        const auto component = cluster.moduleStack().getChildByIndex<hardware::HardwareComponentImpl>(i);
        if (!component)
            return 2;
        const std::string& modelName = component->getName();
        if (std::find(handled.begin(), handled.end(), modelName) != handled.end())
            continue;
        handled.push_back(modelName);
        // The limit comes from the first occurrence's flown info. For example, with maxUnique 2, a
        // third box of the model raises count to 3 and gives 1. A lone box is never compared, even
        // with maxUnique 0.
        const auto maxUnique = static_cast<uint64_t>(component->getFlownInfo().maxUnique);
        uint64_t count = 1;
        for (uint64_t j = 0; j < cluster.getNumComponents(); ++j)
        {
            const auto other = cluster.moduleStack().getChildByIndex<hardware::HardwareComponentImpl>(j);
            if (!other)
                return 2;
            // The component itself is skipped by pointer identity.
            if (other == component || other->getName() != modelName)
                continue;
            if (++count > maxUnique)
                return 1;
        }
    }
    return 0;
}

bool isFinite(const math::Vector3T<double>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// |atan(a / b)|, the ratio taken as 0 when a or b is 0.
double tipAngle(double a, double b)
{
    // When b is 0, the result is 0 rather than pi/2. For example, tipAngle(0.3, 0.6) is atan 0.5,
    // about 0.464.
    if (a == 0.0 || b == 0.0)
        return 0.0;
    return std::fabs(std::atan(a / b));
}

} // namespace

int ClusterConfig::test_BoxCountCheck() const
{
    // A configuration without a cluster counts as unsafe.
    RiggedCluster* owner = getCluster();
    if (owner == nullptr)
        return 2;
    const auto limit = static_cast<uint64_t>(getMaxSpeakerCount());
    uint64_t count = 0;
    for (const auto& component : owner->moduleStack().getChildren<hardware::HardwareComponent>())
        if (isLoudspeakerType(component->getComponentType()))
            ++count;
    // As unsigned numbers, a limit of -1 is never exceeded.
    return count > limit ? 2 : 0;
}

int64_t ClusterConfigFlown::getMaxSpeakerCount() const
{
    ClusterHold hold(*this);
    // Without a grid implementation there is no limit, since -1 is cast to the largest unsigned
    // value.
    const auto grid = std::dynamic_pointer_cast<hardware::HardwareComponentImpl>(cluster->getGrid());
    if (!grid)
        return -1;
    const FlownInfo info = grid->getFlownInfo();
    // The smallest override among the active pick points wins, matched by category and name. With
    // no match, the grid's maxTotal applies. For example, overrides of 12 and 8 give 8.
    std::optional<uint64_t> smallest;
    for (const auto& [uid, points] : cluster->getActivePickPoints())
        for (const auto& point : points)
        {
            const auto entry = info.maxSpeakerCountOverrides.find(PickpointKey{ point.category, point.name });
            if (entry != info.maxSpeakerCountOverrides.end() && (!smallest || entry->second < *smallest))
                smallest = entry->second;
        }
    return smallest ? static_cast<int64_t>(*smallest) : info.maxTotal;
}

int ClusterConfigFlown::isItSafe() const
{
    ClusterHold hold(*this);
    clearWarnings();
    if (!cluster->hasGrid())
        addWarning(noGrid);
    const auto grid = std::dynamic_pointer_cast<hardware::HardwareComponentImpl>(cluster->getGrid());
    if (!grid)
        return 2;
    const FlownInfo info = grid->getFlownInfo();

    int level = test_BoxCountCheck();
    if (level == 2)
        addWarning(tooManyBoxes);
    // A total angle that is not a number is not below the limit either.
    if (!(cluster->getTotalAngle() < info.maxCoverage))
    {
        level = 2;
        addWarning(totalSplayExceeded);
    }
    // Level 2 here, a child that is no implementation, raises the level without a warning.
    const int models = modelCountLevel(*cluster);
    level = std::max(level, models);
    if (models == 1)
        addWarning(maxUniqueExceeded);
    const uint64_t count = cluster->getNumComponents();
    // An empty cluster tests module 0 against both limits. Otherwise the first module is tested
    // against the minimum and the last against the maximum.
    const uint64_t last = count == 0 ? 0 : count - 1;
    if (getModuleCenterAngle(0) < info.minPitchLimit || getModuleCenterAngle(last) > info.maxPitchLimit)
    {
        level = 2;
        addWarning(pitchOutOfLimits);
    }
    // Any hard limit failure ends the check before the geometry. The warnings raised so far are
    // kept.
    if (level == 2)
        return 2;

    // The box of the suspension: the active pick points turned by the cluster's roll and pitch,
    // widened by the pullback point while a pullback force acts.
    const auto active = cluster->getActivePickPoints();
    const uint64_t activeCount = cluster->getNumActivePickPoints();
    const auto rollPitch = cluster->getRollPitch();
    const auto cog = getClusterCenterOfGravity(false);
    const auto pullbackPoint = getPullbackPoint();
    const auto pullbackForce = getPullbackForce();
    // Squared magnitudes are compared, so toleranceLimit bounds the squared force.
    const bool pullbackActs = pullbackPoint && pullbackForce
        && !(pullbackForce->x * pullbackForce->x + pullbackForce->y * pullbackForce->y
                 + pullbackForce->z * pullbackForce->z
             < math::toleranceLimit);
    math::Vector3T<double> low{ largest, largest, largest };
    math::Vector3T<double> high{ -largest, -largest, -largest };
    // NaN coordinates are skipped axis by axis. Infinite ones still widen the box.
    const auto widen = [&low, &high](const math::Vector3T<double>& p) {
        const auto take = [](double value, double& lo, double& hi) {
            if (std::isnan(value))
                return;
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        };
        take(p.x, low.x, high.x);
        take(p.y, low.y, high.y);
        take(p.z, low.z, high.z);
    };
    std::vector<math::Vector3T<double>> supports;
    for (const auto& [uid, points] : active)
        for (const auto& point : points)
        {
            const auto turned = rollPitch.transformPoint(point.location);
            widen(turned);
            // Only points with finite x and y enter the plan-view hull.
            if (std::isfinite(turned.x) && std::isfinite(turned.y))
                supports.push_back(turned);
            if (pullbackActs)
                widen(*pullbackPoint);
        }

    int result = 0;
    if (activeCount != 0)
    {
        constexpr double margin = supportMargin;
        const auto raise = [this, &result](ConfigWarnings code) {
            addWarning(code);
            result = 2;
        };
        if (low.x - cog.x > margin)
            raise(cogXBelowMin);
        if (cog.x - high.x > margin)
            raise(cogXAboveMax);
        if (low.y - cog.y > margin)
            raise(cogYBelowMin);
        if (cog.y - high.y > margin)
            raise(cogYAboveMax);
        // Records whether x or y failed before z is tested. The hull test then runs only when the
        // plan box held.
        const bool outsideBoxInPlan = result == 2;
        // In z, only a centre above the box is flagged.
        if (cog.z - high.z > margin)
            raise(cogZAboveMax);
        // The box holds the centre of gravity, yet the supports may not: beside the line of two
        // points, or outside the triangle of three, no set of chains that only pull can hold the
        // stack. The warning names the direction in which the centre leaves their hull in plan,
        // along its larger component.
        if (!outsideBoxInPlan && !supports.empty() && isFinite(cog))
        {
            const auto nearest = nearestInSupport(supports, cog);
            const double dx = cog.x - nearest.x;
            const double dy = cog.y - nearest.y;
            // For example, dx = 0.3 and dy = -0.1 leave the hull along x in the positive
            // direction, so cogXAboveMax is raised.
            if (std::hypot(dx, dy) > margin)
            {
                if (std::fabs(dx) >= std::fabs(dy))
                    raise(dx > 0.0 ? cogXAboveMax : cogXBelowMin);
                else
                    raise(dy > 0.0 ? cogYAboveMax : cogYBelowMin);
            }
        }
    }
    // A centre of gravity that is not finite (a strap without its points) cannot be judged, nor
    // can pick points whose loads cannot be computed (off one side-view line, three rows).
    const bool noLimits =
        math::almostEqual(low.x, largest) && math::almostEqual(low.y, largest) && math::almostEqual(low.z, largest);
    // noLimits tests only the low corner. It is true when no pick point gave any non-NaN
    // coordinate. cannotCompute can join earlier centre-of-gravity warnings.
    if (activeCount == 0 || noLimits || !isFinite(cog) || !getActivePickPointForces())
    {
        addWarning(cannotCompute);
        result = 2;
    }
    // level is at most 1 here, from a model count breach, so that breach alone still gives 1.
    return std::max(level, result);
}

int64_t ClusterConfigGround::getMaxSpeakerCount() const
{
    ClusterHold hold(*this);
    // In child order, the first component whose active orientation option sets an override decides
    // the limit. Without one, the ground stack's maxStack applies.
    const std::string path = data::options::ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH.toStdString();
    for (const auto& component : cluster->moduleStack().getChildren<hardware::HardwareComponentImpl>())
    {
        if (!component->hasOption(path))
            continue;
        const auto option = component->getActiveOption<data::options::AssemblyOrientationOption>(path);
        if (option && option->getMaxSpeakerCountOverride() != data::options::AssemblyOrientationOption::noOverride)
            return static_cast<int64_t>(option->getMaxSpeakerCountOverride());
    }
    GroundstackInfo info;
    cluster->getGroundStackInfo(info);
    return info.maxStack;
}

int ClusterConfigGround::isItSafe() const
{
    ClusterHold hold(*this);
    clearWarnings();
    // An empty stack is safe, and its box count is not checked.
    if (cluster->getNumComponents() == 0)
        return 0;
    std::shared_ptr<hardware::HardwareComponentImpl> standing;
    // The limits come from the first ground-stack wedge, or failing that from the first child.
    for (const auto& module : cluster->moduleStack().getChildren<hardware::HardwareComponentImpl>())
        if (module->getComponentType() == ComponentType::groundstackwedge)
        {
            standing = module;
            break;
        }
    if (!standing)
        standing = cluster->moduleStack().getChildByIndex<hardware::HardwareComponentImpl>(0);
    int level = 0;
    if (!standing)
        level = 2;
    else
    {
        const GroundstackInfo info = standing->getGroundstackInfo();
        const auto c = getClusterCenterOfGravity(false);
        const auto bottom = cluster->moduleStack().getChildByIndex<hardware::HardwareComponent>(0);
        // When either foot is missing, feet stays zero and the backward angle equals the forward
        // one.
        math::Vector3T<double> feet;
        double footWidth = 0.0;
        if (bottom)
        {
            const auto front = bottom->getFrontFoot();
            const auto rear = bottom->getRearFoot();
            if (front && rear)
                feet = rear->location - front->location;
            footWidth = bottom->getFrontFootWidth();
        }
        // For example, c = (0.2, 0, 1) and feet = (0.6, 0, 0) give a forward angle of about 0.197
        // and a backward one of |atan(-0.4)|, about 0.381.
        const double forward = tipAngle(-c.x, c.z);
        const double backward = tipAngle(c.x - feet.x, c.z - feet.z);
        const double sideways = tipAngle(footWidth / 2, c.z);
        const auto check = [this, &level](double limit, double angle, ConfigWarnings code) {
            // A warning is raised when the limit is greater than the computed angle.
            if (limit > angle)
            {
                addWarning(code);
                level = 2;
            }
        };
        check(info.maxTipAngleForward, forward, tipForward);
        check(info.maxTipAngleBackward, backward, tipBackward);
        check(info.maxTipAngleLeft, sideways, tipLeft);
        check(info.maxTipAngleRight, sideways, tipRight);
        if (level == 0)
        {
            // Near means a limit above 90% of its angle. For example, a limit of 0.19 against a
            // forward angle of 0.197 exceeds 0.177, which gives 1.
            const bool near = info.maxTipAngleForward > 0.9 * forward || info.maxTipAngleBackward > 0.9 * backward
                || info.maxTipAngleLeft > 0.9 * sideways || info.maxTipAngleRight > 0.9 * sideways;
            level = near ? 1 : 0;
        }
    }
    // Too many boxes raises the level to 2 here without a tooManyBoxes warning.
    return std::max(level, test_BoxCountCheck());
}

} // namespace velmora::mechanical
