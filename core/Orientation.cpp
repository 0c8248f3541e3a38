#include "core/Orientation.h"

#include "core/math/QuaternionT.h"
#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora {

namespace {

// Length of a 4-vector; 0 when its square is nearly zero.
double length4(double w, double x, double y, double z)
{
    const double squared = w * w + x * x + y * y + z * z;
    return math::almostZero(squared) ? 0.0 : std::sqrt(squared);
}

} // namespace

// A quaternion and its negative are the same rotation, hence the test of both the difference and
// the sum.
bool operator==(const Orientation& a, const Orientation& b)
{
    using Q = math::QuaternionT<double>;
    const Q p = Q::fromRollPitchYaw(a.roll, a.pitch, a.yaw);
    const Q q = Q::fromRollPitchYaw(b.roll, b.pitch, b.yaw);
    const double difference = length4(p.w - q.w, p.x - q.x, p.y - q.y, p.z - q.z);
    const double sum = length4(p.w + q.w, p.x + q.x, p.y + q.y, p.z + q.z);
    return difference < 1e-6 || sum < 1e-6;
}

} // namespace velmora
