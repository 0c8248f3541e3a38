#pragma once

#include "core/math/Angle.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace velmora::hardware {

// How a component is splayed against its neighbour; the index of its splay maps. The names are
// those on the wire. A value outside the three reads as a mode without splays.
enum class SplayMode : int64_t
{
    compression = 0, // also every unrecognised mode name
    hardpin = 1,
    groundstack = 2,
};

constexpr std::size_t splayModeCount = 3;

// Per splay mode, the allowed splay angles (radians) by name.
using SplayAngleMap = std::unordered_map<std::string, math::Angle>;
using SplayAngleMaps = std::array<SplayAngleMap, splayModeCount>;

} // namespace velmora::hardware
