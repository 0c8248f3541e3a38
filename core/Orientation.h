#pragma once

#include "core/math/Angle.h"

namespace velmora {

// Three angles in radians standing for the rotation Rz(yaw) Ry(pitch) Rx(roll): roll about x
// first, then pitch about y, then yaw about z, all about the fixed axes of the parent frame. The
// pivot of the rotation belongs to the Placement.
class Orientation
{
public:
    Orientation() = default;
    Orientation(math::Angle rollAngle, math::Angle pitchAngle, math::Angle yawAngle)
        : roll(rollAngle), pitch(pitchAngle), yaw(yawAngle)
    {
    }
    virtual ~Orientation() = default;
    Orientation(const Orientation&) = default;
    Orientation& operator=(const Orientation&) = default;

    math::Angle roll;
    math::Angle pitch;
    math::Angle yaw;
};

// True when both stand for the same rotation: their quaternions q1, q2 satisfy |q1 - q2| < 1e-6
// or |q1 + q2| < 1e-6. So (pi, pi, pi) equals (0, 0, 0), and a yaw of 2 pi equals a yaw of 0.
bool operator==(const Orientation& a, const Orientation& b);
inline bool operator!=(const Orientation& a, const Orientation& b) { return !(a == b); }

} // namespace velmora
