/*
 * Gives the ground-stacked configuration its name, its upward build direction and its per-module
 * geometry. A module's origin is its lower front point, lowered to its front foot and moved to its
 * lower front corner, then turned by the cluster's roll and pitch. Centre angles start at the
 * cluster's placement pitch. Each module up to the requested one then subtracts its Below
 * connection pitch and its splay. Major point queries go to the shared ClusterConfig helpers, and
 * the update calls report success without changing anything.
 */
#include "cluster/mechanical/ClusterConfigGround.h"

#include "cluster/mechanical/RiggedCluster.h"
#include "core/Node.h"
#include "core/Placement.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <algorithm>

// Identity and module geometry of the ground-stacked configuration; its limits and safety check
// are with the flown ones.

namespace velmora::mechanical {

ClusterConfig* ClusterConfigGround::clone() const
{
    // The copy is allocated with new and returned to the caller.
    return new ClusterConfigGround(*this);
}

std::string_view ClusterConfigGround::name() const
{
    return "Ground";
}

ConnectionPosition ClusterConfigGround::getBuildDirection() const
{
    return Above;
}

math::Vector3T<double> ClusterConfigGround::getModuleOrigin(std::size_t module) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return {};
    // The Below-position "LowerFront" point is read with overrides. Without it, the origin is the
    // zero vector.
    const auto lowerFront = component->getConnectionPoint(Below, "LowerFront", true);
    if (!lowerFront)
        return {};
    // The module stands on the lower of its front foot and its lower front joint, at the front
    // corner's x and y.
    auto q = component->getTransform().transformPoint(lowerFront->location);
    if (const auto foot = component->getFrontFoot())
    {
        q.z = std::min(foot->location.z, q.z);
        // The corner replaces x and y only when a front foot exists too.
        if (const auto corner = component->getLowerFrontCorner())
        {
            q.x = corner->location.x;
            q.y = corner->location.y;
        }
    }
    return cluster->getRollPitch().transformPoint(q);
}

math::Angle ClusterConfigGround::getModuleCenterAngle(std::size_t module) const
{
    ClusterHold hold(*this);
    // Module 0 keeps the placement pitch. The loop stops at the component count, so any index past
    // the end gives the last module's angle. For example, a pitch of 5 with modules 1 and 2 each
    // splayed 2 and no Below offsets gives module 2 an angle of 1.
    double angle = cluster->clusterPlacement().getOrientation().pitch;
    const uint64_t count = cluster->getNumComponents();
    for (uint64_t k = 1; k <= module && k < count; ++k)
    {
        const auto speaker = cluster->moduleStack().getChildByIndex<hardware::LoudspeakerImpl>(k);
        // A child that is no loudspeaker contributes nothing.
        if (!speaker)
            continue;
        const auto below = speaker->getConnectionsInUse().getConnectionsByPosition(Below, Connection::AnyState);
        if (!below.connections.empty())
            angle -= below.connections.front().offset.getOrientation().pitch;
        if (speaker->hasSplayAngle())
            angle -= speaker->getSplayValue();
    }
    return angle;
}

std::optional<ForcePoint> ClusterConfigGround::getMajorConnectionPoint(std::size_t module, PointBitmask mask,
                                                                      bool withOverrides) const
{
    return majorConnectionPointOfModule(module, mask, withOverrides);
}

math::Vector3T<double> ClusterConfigGround::getMajorCornerPoint(std::size_t module, PointBitmask mask) const
{
    return majorCornerPointOfModule(module, mask);
}

// Arguments are ignored, and the call always reports success.
bool ClusterConfigGround::updateConfig(uint64_t, std::optional<math::Angle>, std::map<uint64_t, std::vector<std::string>>)
{
    return true;
}

bool ClusterConfigGround::refreshConfig()
{
    return true;
}

} // namespace velmora::mechanical
