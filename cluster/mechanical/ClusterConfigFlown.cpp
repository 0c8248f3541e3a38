#include "cluster/mechanical/ClusterConfigFlown.h"

#include "cluster/mechanical/ModuleGeometry.h"
#include "cluster/mechanical/RiggedCluster.h"
#include "core/Node.h"
#include "core/Placement.h"
#include "core/math/QuaternionT.h"
#include "core/math/Tolerance.h"
#include "hardware/model/CompressionStrap.h"
#include "hardware/model/HardwareComponent.h"

#include <cmath>
#include <limits>

// Identity and module geometry of the flown configuration.

namespace velmora::mechanical {

namespace {

constexpr double pi = 3.141592653589793;

// The upper-left 3x3 part of m, without translation.
math::Mat4 rotationPart(const math::Mat4& m)
{
    math::Mat4 r;
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            r(row, column) = m(row, column);
    return r;
}

} // namespace

ClusterConfig* ClusterConfigFlown::clone() const
{
    // A fresh configuration on the same cluster: no warnings, update type 0, no offsets.
    return new ClusterConfigFlown(getCluster());
}

std::string_view ClusterConfigFlown::name() const
{
    return "Flown";
}

ConnectionPosition ClusterConfigFlown::getBuildDirection() const
{
    return Below;
}

math::Vector3T<double> ClusterConfigFlown::getModuleOrigin(std::size_t module) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return {};
    return geometry::toTilted(*component, cluster->getRollPitch(), {});
}

math::Angle ClusterConfigFlown::getModuleCenterAngle(std::size_t module) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return 0.0;
    const Orientation own = Placement::fromMatrix(component->getTransform()).getOrientation();
    const auto turn = math::QuaternionT<double>::fromRollPitchYaw(own.roll, own.pitch, own.yaw).toMatrix();
    const auto combined = rotationPart(cluster->clusterPlacement().getTransform()) * turn;
    math::Angle roll;
    math::Angle pitch;
    math::Angle yaw;
    math::QuaternionT<double>::getRotation(combined).toRollPitchYaw(roll, pitch, yaw);
    // A module turned over (roll and yaw both half a turn) faces the other way: its pitch is read
    // from the other side.
    if (math::almostEqual(yaw, pi) && math::almostEqual(roll, pi))
        return pi - pitch;
    return pitch;
}

std::optional<ForcePoint> ClusterConfigFlown::getMajorConnectionPoint(std::size_t module, PointBitmask mask,
                                                                      bool withOverrides) const
{
    return majorConnectionPointOfModule(module, mask, withOverrides);
}

math::Vector3T<double> ClusterConfigFlown::getMajorCornerPoint(std::size_t module, PointBitmask mask) const
{
    return majorCornerPointOfModule(module, mask);
}

math::Vector3T<double> ClusterConfigFlown::getModuleCenterOfGravity(std::size_t module) const
{
    ClusterHold hold(*this);
    const auto strap = cluster->moduleStack().getChildByIndex<hardware::CompressionStrap>(module);
    if (!strap)
        return ClusterConfig::getModuleCenterOfGravity(module);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const math::Vector3T<double> unknown{ nan, nan, nan };
    // The strap hangs from the module above it towards the hook point; a strap on top has no
    // module above it.
    if (module == 0)
        return unknown;
    const auto from = getMajorConnectionPoint(module - 1, std::string_view("LowerCSPoint"), false);
    auto to = getMajorConnectionPoint(0, std::string_view("HookPoint"), false);
    if (!to && cluster->getNumComponents() > 1)
        to = getMajorConnectionPoint(1, std::string_view("HookPoint"), false);
    if (!from || !to)
        return unknown;
    const auto d = *to - *from;
    const double length = d.length();
    if (length == 0.0)
        return *from;
    double reach = strap->getCoGLength();
    if (length < reach)
        reach = length / 2;
    return *from + d / length * reach;
}

} // namespace velmora::mechanical
