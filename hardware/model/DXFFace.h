#pragma once

#include "core/math/Vector3T.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora::hardware {

// One face of a component's 3-D outline.
class DXFFace
{
public:
    DXFFace() = default;
    DXFFace(int32_t faceId, std::vector<math::Vector3T<double>> faceCorners) : id(faceId), corners(std::move(faceCorners)) {}
    virtual ~DXFFace() = default;
    DXFFace(const DXFFace&) = default;
    DXFFace& operator=(const DXFFace&) = default;

    int32_t id = 0;
    std::vector<math::Vector3T<double>> corners; // component coordinates, in order
};

} // namespace velmora::hardware
