#pragma once

#include "core/math/Angle.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace velmora::mechanical {

// The ground-stack limits of a ground-stack wedge. The component stores and copies them; the
// cluster model and the rigging mechanics interpret them. Angles in radians.
struct GroundstackInfo
{
    math::Angle maxTipAngleForward = 0.17453292519943295; // 10 degrees
    math::Angle maxTipAngleBackward = 0.17453292519943295;
    math::Angle maxTipAngleLeft = 0.17453292519943295;
    math::Angle maxTipAngleRight = 0.17453292519943295;
    math::Angle groundstackPitchMax = 0.0;
    math::Angle groundstackPitchMin = 0.0;
    std::unordered_map<std::string, math::Angle> groundstackPitches; // named pitches
    int64_t maxStack = 1;
};

} // namespace velmora::mechanical
