#pragma once

#include "core/Lock.h"
#include "optimization/AimPointsVector.h"
#include "optimization/CurveAlongS.h"
#include "optimization/LevelAtXZ.h"
#include "optimization/TuningParams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::optimization {

class CoverageAreas;

// The client's target levels over the coverage areas: the target curve along the arc length and
// the aim points the cabinets are to aim at. Every operation holds the target's lock; it nests
// outside the coverage areas' lock.
class CoverageTarget
{
public:
    CoverageTarget() = default;
    CoverageTarget(const CoverageTarget&) = delete;
    CoverageTarget& operator=(const CoverageTarget&) = delete;

    void setCoverageAreas(std::shared_ptr<CoverageAreas> areas);
    std::shared_ptr<CoverageAreas> getCoverageAreas() const;
    // Target positions in the plane with their levels, in the client's order, and the index of
    // the reference target.
    void setTargetLevels(std::vector<LevelAtXZ> levels, uint64_t reference);
    std::vector<LevelAtXZ> getTargetLevels() const;
    uint64_t getReferenceIndex() const;
    AimPointsVector getAimPoints() const;
    // The row of the target farthest along the coverage areas (a target off them counts at their
    // nearer end; of two at one place the later row), whatever the rows' order. None without
    // coverage areas or target levels.
    std::optional<std::size_t> farthestTarget() const;
    // Moves the target level of that row to p with the level the target curve has there (NaN
    // off the curve). Needs coverage areas; a row past the end changes nothing.
    void moveTargetTo(std::size_t index, PointXZ p);

    // One sample per target level at the arc length of its position, a target off the area at
    // the nearer end of it (a tie at the far end). Targets at one arc length are ordered by
    // position and level, so the rows' order does not change the curve. Empty without coverage
    // areas, without a segment in them, or with fewer than 3 target levels.
    CurveAlongS getTargetCurve() const;
    // Places count aim points from the end of the coverage area down to s = 0, spaced evenly, or
    // with angles (radians over s) closer together where |sin| of the angle is large. Without
    // coverage areas nothing changes; otherwise the points stay null for fewer than 7 points, an
    // area without segments or length, angles whose spacing is undefined on the area, and
    // placements that still fail after a hundred shorter steps per point.
    void buildAimPoints(std::size_t count, std::optional<CurveAlongS> angles, TuningParams tuning);

private:
    std::shared_ptr<CoverageAreas> coverageAreas;
    AimPointsVector aimPoints;
    std::vector<LevelAtXZ> targetLevels;
    uint64_t referenceIndex = 0;
    mutable Lock lock;
};

} // namespace velmora::optimization
