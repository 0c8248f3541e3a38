#pragma once

#include <utility>

namespace velmora::math {

// A triple of any value type, copied member by member; data::Triplet is XYZ<PrimitiveVariant>.
template <typename T>
class XYZ
{
public:
    XYZ() : x(), y(), z() {}
    XYZ(T xValue, T yValue, T zValue) : x(std::move(xValue)), y(std::move(yValue)), z(std::move(zValue)) {}
    XYZ(const XYZ&) = default;
    XYZ(XYZ&&) = default;
    XYZ& operator=(const XYZ&) = default;
    XYZ& operator=(XYZ&&) = default;
    virtual ~XYZ() = default;

    T x;
    T y;
    T z;
};

} // namespace velmora::math
