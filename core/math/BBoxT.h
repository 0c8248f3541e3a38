#pragma once

#include "core/math/Vector3T.h"

namespace velmora::math {

// An axis-aligned box given by its lower and upper corner; all zeros by default.
template <typename T>
class BBoxT
{
public:
    BBoxT() = default;
    BBoxT(const Vector3T<T>& minCorner, const Vector3T<T>& maxCorner) : min(minCorner), max(maxCorner) {}
    BBoxT(const BBoxT&) = default;
    BBoxT(BBoxT&&) = default;
    BBoxT& operator=(const BBoxT&) = default;
    BBoxT& operator=(BBoxT&&) = default;
    virtual ~BBoxT() = default;

    Vector3T<T> min;
    Vector3T<T> max;
};

using BBox = BBoxT<double>;

} // namespace velmora::math
