#pragma once

#include "core/math/Matrix4x4T.h"
#include "core/math/Vector3T.h"
#include "hardware/model/mechanical/ConnectionPosition.h"
#include "hardware/model/mechanical/ForcePoint.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora::hardware {
class HardwareComponent;
}

namespace velmora::mechanical::geometry {

// The point selection that the rigging configurations share, on one module: its component and
// the cluster's roll/pitch matrix. Masks are ClusterConfig::PointBitmask values; only their seven
// low bits are read. Results are in the tilted frame (roll/pitch after the module transform).

// The points of the module's upper side (mask has upper) or lower side, with or without the
// overrides of its active connection options, in name order; empty for neither side.
std::map<std::string, ForcePoint> sidePoints(const hardware::HardwareComponent& module, uint32_t mask,
                                             bool withOverrides);

// The module's point p through rollPitch times its transform; the homogeneous divide maps a
// fourth coordinate of exactly 0 to the origin.
math::Vector3T<double> toTilted(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                const math::Vector3T<double>& p);

// The one point of the side at the front (greatest x) or rear (least x); empty, with an
// ambiguity line on standard error, when several points share that x.
std::optional<ForcePoint> majorConnectionPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                               uint32_t mask, bool withOverrides);

// The right, left or centre point among the front or rear group; empty, with a diagnostic line,
// when it is ambiguous or (centre) the group has an even number of points.
std::optional<ForcePoint> minorConnectionPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                               uint32_t mask, bool withOverrides);

// The corner named by the mask's side and end ("UpperFront", ...) in the component's frame;
// empty for a mask without one of each pair or a component without that corner.
std::optional<ForcePoint> corner(const hardware::HardwareComponent& module, uint32_t mask);

// The corner through rollPitch and the module transform; (0, 0, 0) without it.
math::Vector3T<double> majorCornerPoint(const hardware::HardwareComponent& module, const math::Mat4& rollPitch,
                                        uint32_t mask);

} // namespace velmora::mechanical::geometry
