#pragma once

namespace velmora::math {

// An angle in radians. It converts to and from double both ways, so it is ordered, compared and
// used in arithmetic and <cmath> exactly like the double it holds.
class Angle
{
public:
    constexpr Angle(double radiansValue = 0.0) noexcept : radians(radiansValue) {}
    constexpr operator double() const noexcept { return radians; }

    constexpr double getRadians() const noexcept { return radians; }

    Angle& operator+=(double delta) noexcept { radians += delta; return *this; }
    Angle& operator-=(double delta) noexcept { radians -= delta; return *this; }

private:
    double radians;
};

} // namespace velmora::math
