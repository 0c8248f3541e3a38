#include "optimization/CoverageTarget.h"

#include "optimization/AreaCrossSegments.h"
#include "optimization/CoverageAreas.h"
#include "optimization/Interpolation.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace velmora::optimization {

namespace {

// Fewer aim points than this are no layout to aim an array at.
constexpr std::size_t minimumAimPoints = 7;
// A placement that does not fit shortens its step and tries again; past this many tries per aim
// point it gives up.
constexpr int64_t maximumRetriesPerAimPoint = 100;

// The weight of the aim-point spacing along s: 1 without angles; with them |sin| of the angle
// scaled, capped at 1 and raised to the floor.
CurveAlongS aimWeightCurve(const std::optional<CurveAlongS>& angles, double length, const TuningParams& tuning)
{
    if (!angles)
        return CurveAlongS({ { 0.0, 1.0, {} }, { length, 1.0, {} } });
    std::vector<CurveValue> weights;
    for (const CurveValue& angle : angles->getSamples())
    {
        double weight = std::fabs(std::sin(angle.value)) * tuning.aimWeightScale;
        if (weight > 1.0)
            weight = 1.0;
        if (weight < tuning.aimWeightFloor)
            weight = tuning.aimWeightFloor;
        weights.push_back({ angle.s, weight, {} });
    }
    return CurveAlongS(std::move(weights));
}

// The area under the weights by the trapezoid rule.
double areaUnderWeights(const std::vector<CurveValue>& samples)
{
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        area += std::fabs(samples[i + 1].s - samples[i].s) * (samples[i].value + samples[i + 1].value) / 2.0;
    return area;
}

CurveAlongS aimSpacingCurve(std::vector<CurveValue> weights)
{
    for (CurveValue& sample : weights)
        if (sample.value != 0.0)
            sample.value = 1.0 / sample.value;
    return CurveAlongS(std::move(weights));
}

enum class AimPlacement
{
    placed,
    tooFew,
    undefined,
};

// One walk down from s = length by step / weight: count points, the last at s = 0, when the walk
// places all but the last above 0.
AimPlacement placeAimPoints(const AreaCrossSegments& line, const CurveAlongS& spacing, double length, double step,
                         std::vector<AimPoint>& points)
{
    const std::size_t count = points.size();
    std::size_t placed = 0;
    double s = length;
    while (placed < count - 1)
    {
        double next = length;
        if (placed > 0)
        {
            next = s - step * spacing.findValForS(s);
            if (std::isnan(next))
                return AimPlacement::undefined;
        }
        if (next < 0.0)
            break;
        points[placed++] = line.getAimpoint(next);
        s = next;
    }
    if (placed < count - 1 || !(s > 0.0))
        return AimPlacement::tooFew;
    points[count - 1] = line.getAimpoint(0.0);
    return AimPlacement::placed;
}

} // namespace

void CoverageTarget::setCoverageAreas(std::shared_ptr<CoverageAreas> areas)
{
    std::lock_guard<const Lock> guard(lock);
    coverageAreas = std::move(areas);
}

std::shared_ptr<CoverageAreas> CoverageTarget::getCoverageAreas() const
{
    std::lock_guard<const Lock> guard(lock);
    return coverageAreas;
}

void CoverageTarget::setTargetLevels(std::vector<LevelAtXZ> levels, uint64_t reference)
{
    std::lock_guard<const Lock> guard(lock);
    targetLevels = std::move(levels);
    referenceIndex = reference;
}

std::vector<LevelAtXZ> CoverageTarget::getTargetLevels() const
{
    std::lock_guard<const Lock> guard(lock);
    return targetLevels;
}

uint64_t CoverageTarget::getReferenceIndex() const
{
    std::lock_guard<const Lock> guard(lock);
    return referenceIndex;
}

std::optional<std::size_t> CoverageTarget::farthestTarget() const
{
    std::lock_guard<const Lock> guard(lock);
    if (!coverageAreas)
        return std::nullopt;
    std::optional<std::size_t> farthest;
    double farthestS = 0.0;
    for (std::size_t i = 0; i < targetLevels.size(); ++i)
    {
        const double s = coverageAreas->placeAlong({ targetLevels[i].x, targetLevels[i].z });
        // The later row of two at one place, as when the rows run near to far.
        if (!farthest || s >= farthestS || std::isnan(farthestS))
        {
            farthest = i;
            farthestS = s;
        }
    }
    return farthest;
}

void CoverageTarget::moveTargetTo(std::size_t index, PointXZ p)
{
    std::lock_guard<const Lock> guard(lock);
    if (!coverageAreas || index >= targetLevels.size())
        return;
    const double level = getTargetCurve().findValForS(coverageAreas->xz2s(p));
    targetLevels[index] = { p.x, p.z, level };
}

AimPointsVector CoverageTarget::getAimPoints() const
{
    std::lock_guard<const Lock> guard(lock);
    return aimPoints;
}

CurveAlongS CoverageTarget::getTargetCurve() const
{
    std::lock_guard<const Lock> guard(lock);
    if (!coverageAreas || targetLevels.size() < 3)
        return CurveAlongS();
    std::vector<CurveValue> samples;
    for (const LevelAtXZ& target : targetLevels)
    {
        const PointXZ position{ target.x, target.z };
        // A list that kept no segment has no ends to fall back on: no curve, as without a list.
        const double s = coverageAreas->placeAlong(position);
        if (std::isnan(s))
            return CurveAlongS();
        samples.push_back({ s, target.level, position });
    }
    // Targets at one arc length are ordered by themselves, not by their rows: rows given in any
    // order give one curve.
    std::sort(samples.begin(), samples.end(), [](const CurveValue& a, const CurveValue& b) {
        if (a.s != b.s)
            return a.s > b.s;
        if (a.point.x != b.point.x)
            return a.point.x < b.point.x;
        if (a.point.z != b.point.z)
            return a.point.z < b.point.z;
        return a.value < b.value;
    });
    return CurveAlongS(std::move(samples));
}

void CoverageTarget::buildAimPoints(std::size_t count, std::optional<CurveAlongS> angles, TuningParams tuning)
{
    std::lock_guard<const Lock> guard(lock);
    if (!coverageAreas)
        return;
    aimPoints = AimPointsVector(nullptr, tuning);
    const std::shared_ptr<AreaCrossSegments> line = coverageAreas->getSegments();
    std::lock_guard<const Lock> pointsGuard(aimPoints.lock);
    if (!line || count < minimumAimPoints)
        return;
    double length = 0.0;
    {
        std::lock_guard<const Lock> lineGuard(line->lock);
        if (line->segments.empty())
            return;
        length = line->segments.back().sEnd;
    }
    const CurveAlongS weights = aimWeightCurve(angles, length, aimPoints.tuning);
    const double area = areaUnderWeights(weights.getSamples());
    // No length, no weight or an undefined one: no step can place the points.
    if (!(length > 0.0) || !std::isfinite(length) || !(area > 0.0) || !std::isfinite(area))
        return;
    const CurveAlongS spacing = aimSpacingCurve(weights.getSamples());
    const int64_t firstSteps = std::max<int64_t>(1, roundToCount(static_cast<double>(count - 1) * (length / area)));
    const int64_t retries = static_cast<int64_t>(count) * maximumRetriesPerAimPoint;
    std::vector<AimPoint> points(count);
    for (int64_t steps = firstSteps; steps <= firstSteps + retries; ++steps)
    {
        std::fill(points.begin(), points.end(), AimPoint{});
        const AimPlacement outcome =
            placeAimPoints(*line, spacing, length, length / static_cast<double>(steps), points);
        if (outcome == AimPlacement::undefined)
            return;
        if (outcome == AimPlacement::placed)
        {
            aimPoints.points = std::make_shared<std::vector<AimPoint>>(std::move(points));
            return;
        }
    }
}

} // namespace velmora::optimization
