/*
 * Constructs aim-point snapshots and copies them between objects, each copy reading the source and
 * writing the target under both locks at once.
 */
#include "optimization/AimPointsVector.h"

#include "core/ScopedLockPair.h"

#include <utility>

namespace velmora::optimization {

AimPointsVector::AimPointsVector(std::shared_ptr<std::vector<AimPoint>> builtPoints, const TuningParams& builtWith)
    : points(std::move(builtPoints)), tuning(builtWith)
{
}

AimPointsVector::AimPointsVector(const AimPointsVector& other)
{
    // The pair is taken before any field is read, so points and tuning come from one consistent
    // state of other.
    ScopedLockPair both(other.lock, lock);
    points = other.points;
    tuning = other.tuning;
}

AimPointsVector& AimPointsVector::operator=(const AimPointsVector& other)
{
    ScopedLockPair both(other.lock, lock);
    points = other.points;
    tuning = other.tuning;
    return *this;
}

} // namespace velmora::optimization
