#pragma once

#include "core/Lock.h"
#include "optimization/AimPoint.h"
#include "optimization/TuningParams.h"

#include <memory>
#include <vector>

namespace velmora::optimization {

// The aim points of a coverage target's last build, from the end of the coverage area down to
// s = 0, and the tuning values given to that build.
struct AimPointsVector
{
    AimPointsVector() = default;
    AimPointsVector(std::shared_ptr<std::vector<AimPoint>> builtPoints, const TuningParams& builtWith);
    // Copies and assignments hold both locks (ScopedLockPair), so copying onto itself throws
    // std::invalid_argument. The points are shared, not copied.
    AimPointsVector(const AimPointsVector& other);
    AimPointsVector& operator=(const AimPointsVector& other);

    std::shared_ptr<std::vector<AimPoint>> points; // null when none were built
    TuningParams tuning;
    mutable Lock lock;
};

} // namespace velmora::optimization
