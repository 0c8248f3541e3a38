/*
 * Answers per-module geometry queries for any ClusterConfig: points looked up by name, minor and
 * major connection points and corners, and the angle of the rear link to the preceding module.
 * Each query finds its module with getModule. A missing module gives an empty optional, the module
 * origin or a zero vector. Otherwise the geometry helpers compute the result using the cluster's
 * roll and pitch transform. Four of the six queries hold a ClusterHold on the configuration while
 * they read the cluster.
 */
#include "cluster/mechanical/ClusterConfig.h"

#include "cluster/mechanical/ModuleGeometry.h"
#include "cluster/mechanical/RiggedCluster.h"
#include "hardware/model/HardwareComponent.h"

#include <algorithm>
#include <cmath>

// The module geometry every configuration shares: points by name, minor points and corners, the
// rear link angle.

namespace velmora::mechanical {

// The point is looked up in All positions without overrides. When the point exists and
// foundWithOverrides is given, a second lookup with overrides decides the flag. If the point is
// missing, the flag is left untouched.
std::optional<ForcePoint> ClusterConfig::getConnectionPointByName(std::size_t module, std::string pointName,
                                                                  bool* foundWithOverrides)
{
    const auto component = getModule(module);
    if (!component)
        return std::nullopt;
    auto point = component->getConnectionPoint(All, pointName, false);
    if (point && foundWithOverrides != nullptr)
        *foundWithOverrides = component->getConnectionPoint(All, pointName, true).has_value();
    return point;
}

std::optional<ForcePoint> ClusterConfig::getMinorConnectionPoint(std::size_t module, PointBitmask mask,
                                                                 bool withOverrides) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return std::nullopt;
    return geometry::minorConnectionPoint(*component, cluster->getRollPitch(), mask, withOverrides);
}

math::Vector3T<double> ClusterConfig::getMinorCornerPoint(std::size_t module, PointBitmask mask) const
{
    // The origin is computed before the hold is taken. It is the fallback when either the module
    // or its corner is missing.
    const math::Vector3T<double> origin = getModuleOrigin(module);
    ClusterHold hold(*this);
    const auto component = getModule(module);
    if (!component)
        return origin;
    const auto cornerPoint = geometry::corner(*component, mask);
    if (!cornerPoint)
        return origin;
    // The shift is half a depth. The connection point depth is preferred, and a non-positive one
    // falls back to the module depth. For example, a connection depth of 0 and a depth of 0.4
    // shift by 0.2.
    double depth = component->getConnectionPointDepth();
    if (depth <= 0.0)
        depth = component->getDepth();
    // The lateral shift is taken in the tilted frame, after the transform.
    auto p = geometry::toTilted(*component, cluster->getRollPitch(), cornerPoint->location);
    // When both bits are set, right wins. When neither is set, the point is not shifted.
    if ((mask & right) != 0)
        p.y += depth / 2;
    else if ((mask & left) != 0)
        p.y -= depth / 2;
    return p;
}

std::optional<ForcePoint> ClusterConfig::majorConnectionPointOfModule(std::size_t module, PointBitmask mask,
                                                                      bool withOverrides) const
{
    ClusterHold hold(*this);
    // The index is checked against the component count before getModule is called.
    if (module >= cluster->getNumComponents())
        return std::nullopt;
    const auto component = getModule(module);
    if (!component)
        return std::nullopt;
    return geometry::majorConnectionPoint(*component, cluster->getRollPitch(), mask, withOverrides);
}

math::Vector3T<double> ClusterConfig::majorCornerPointOfModule(std::size_t module, PointBitmask mask) const
{
    ClusterHold hold(*this);
    const auto component = getModule(module);
    // A missing module gives a zero vector here, where the minor corner gives the module origin.
    if (!component)
        return {};
    return geometry::majorCornerPoint(*component, cluster->getRollPitch(), mask);
}

math::Angle ClusterConfig::getModuleRearLinkAngle(std::size_t module) const
{
    // Module 0 has no preceding module, so its link angle is 0.
    if (module == 0)
        return 0.0;
    const auto locationOf = [](const std::optional<ForcePoint>& point) {
        // A missing point counts as the zero vector.
        return point ? point->location : math::Vector3T<double>();
    };
    const auto top = locationOf(getConnectionPoint(module, static_cast<PointBitmask>(upper | rear), true));
    const auto bottomAbove = locationOf(getConnectionPoint(module - 1, static_cast<PointBitmask>(lower | rear), true));
    // d runs from the preceding module's lower rear point to this module's upper rear point. Both
    // points include overrides.
    const auto d = top - bottomAbove;
    const double theta = getModuleCenterAngle(module);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The link as the module's own pitch sees it.
    const math::Vector3T<double> r{ c * d.x - s * d.z, d.y, s * d.x + c * d.z };
    const double length = r.length();
    // For example, r = (-1, 0, 0) gives a = 1 and a result of theta. An r with x = 0, or of zero
    // length, gives a = 0 and a result of theta minus pi/2.
    const double a = (length == 0.0 || r.x == 0.0) ? 0.0 : -r.x / length;
    // |r.x| / |r| can round past 1, whose arc cosine would be NaN.
    return theta - std::acos(std::clamp(a, -1.0, 1.0));
}

} // namespace velmora::mechanical
