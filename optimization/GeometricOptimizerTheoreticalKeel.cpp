// The theoretical keel of the geometric optimiser: samples below the top overshoot, each facing its
// aim point, as long as the target level there asks; then the same polyline evenly resampled.

#include "optimization/GeometricOptimizer.h"

#include "core/math/Tolerance.h"
#include "core/math/Units.h"
#include "optimization/AngleXZ.h"
#include "optimization/AreaCrossSegments.h"
#include "optimization/CoverageTarget.h"
#include "optimization/Interpolation.h"
#include "optimization/KeelSamplesPerCabinet.h"
#include "optimization/OptimizationParams.h"
#include "optimization/OvershootKeel.h"
#include "optimization/SpeakerKeel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

namespace velmora::optimization {

namespace {

// An aim point of this surface-type bit lies on a bridge between two audience groups: no target
// of its own.
constexpr int32_t bridgeSurfaceBit = 2;
// Fewer samples than aim points can be placed for.
constexpr int64_t fewestTheoreticalSamples = 7;

double keelDistance(PointXZ a, PointXZ b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

PointXZ keelDifference(PointXZ a, PointXZ b)
{
    return { a.x - b.x, a.z - b.z };
}

// numerator / denominator, 0 when either is exactly 0.
double ratioOrZero(double numerator, double denominator)
{
    return (numerator == 0.0 || denominator == 0.0) ? 0.0 : numerator / denominator;
}

// The target level at each aim point, NaN at the bridges.
CurveAlongS targetAtAimPoints(const CurveAlongS& target, const std::vector<AimPoint>& aims)
{
    std::vector<CurveValue> marks;
    marks.reserve(aims.size());
    for (const AimPoint& aim : aims)
    {
        const double value = (aim.surfaceType & bridgeSurfaceBit) != 0 ? std::nan("") : 0.0;
        marks.push_back({ aim.s, value, aim.xz });
    }
    return target.lerp(CurveAlongS(std::move(marks)));
}

// Raises the target where the measured level fell short of it, by at most maxBoost dB.
CurveAlongS raisedByDeviation(const CurveAlongS& target, const CurveAlongS& deviation, double maxBoost)
{
    std::vector<CurveValue> raise = (target - deviation.lerp(target)).getSamples();
    double largest = -DBL_MAX;
    for (CurveValue& sample : raise)
    {
        if (sample.value < 0.0)
            sample.value = 0.0;
        if (!std::isnan(sample.value))
            largest = std::max(largest, sample.value);
    }
    CurveAlongS raiseCurve(std::move(raise));
    if (largest > maxBoost)
        raiseCurve = raiseCurve * ratioOrZero(maxBoost, largest);
    return target + raiseCurve;
}

// From -k dB at the first (farthest) aim point to +k at the last.
CurveAlongS tiltedTarget(const CurveAlongS& target, const TuningParams& tuning)
{
    const double share = tuning.userCoefficient < 0.0 ? 1.0 : 1.0 - std::min(1.0, tuning.userCoefficient);
    const double k = tuning.maxTargetTilt * share;
    const CurveAlongS tilt({ { target.getIdx(0).s, -k, {} }, { target.getIdx(target.size() - 1).s, k, {} } });
    return target + tilt.lerp(target);
}

// The magnitude of every target, gaps filled: a gap before any number takes the next number, a
// gap after the last number the last one, and a gap between two numbers is interpolated along s.
std::vector<CurveValue> sampleWeights(const std::vector<CurveValue>& magnitudes, std::size_t count)
{
    std::vector<CurveValue> weights(count);
    const std::size_t size = magnitudes.size();
    std::size_t last = 0;
    bool seenNumber = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (i >= size)
            continue;
        weights[i].s = magnitudes[i].s;
        weights[i].point = magnitudes[i].point;
        if (!std::isnan(magnitudes[i].value))
        {
            weights[i].value = magnitudes[i].value;
            last = i;
            seenNumber = true;
            continue;
        }
        std::size_t next = i + 1;
        while (next < size && std::isnan(magnitudes[next].value))
            ++next;
        if (!seenNumber)
            weights[i].value = next < size ? magnitudes[next].value : 0.0;
        else if (next == size)
            weights[i].value = magnitudes[last].value;
        else
        {
            const double t = ratioOrZero(magnitudes[i].s - magnitudes[last].s, magnitudes[next].s - magnitudes[last].s);
            weights[i].value = lerp(magnitudes[last].value, magnitudes[next].value, t);
        }
    }
    return weights;
}

// The bearing of the audience line at aim point i of the weights.
double audienceDirection(const std::vector<CurveValue>& weights, std::size_t i)
{
    const std::size_t count = weights.size();
    if (count < 2)
        return 0.0;
    const std::size_t before = i == 0 ? 0 : i - 1;
    const std::size_t after = i + 1 < count ? i + 1 : i;
    return angleXZ(keelDifference(weights[after].point, weights[before].point));
}

std::vector<Keel::KeelPoint> withRunningLength(const std::vector<PointXZ>& points)
{
    std::vector<Keel::KeelPoint> result;
    result.reserve(points.size());
    double length = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        if (i > 0)
            length += keelDistance(points[i], points[i - 1]);
        result.push_back({ points[i].x, points[i].z, length });
    }
    return result;
}

// The same polyline with its interior points evenly spaced in running length; the ends stay.
std::vector<Keel::KeelPoint> evenlyResampled(const std::vector<Keel::KeelPoint>& old)
{
    const std::size_t n = old.size();
    std::vector<Keel::KeelPoint> result = old;
    if (n < 3)
        return result;
    const double end = old.back().runningLength;
    const double step = end == 0.0 ? 0.0 : end / static_cast<double>(n - 1);
    std::size_t j = 0;
    for (std::size_t c = 1; c + 1 < n; ++c)
    {
        const double sigma = old.front().runningLength + static_cast<double>(c) * step;
        while (j + 2 < n && sigma > old[j + 1].runningLength && !math::almostEqual(sigma, old[j + 1].runningLength))
            ++j;
        if (sigma == old[j + 1].runningLength || math::almostEqual(sigma, old[j + 1].runningLength))
        {
            result[c] = { old[j + 1].x, old[j + 1].z, sigma };
            j = std::min(j + 1, n - 2);
            continue;
        }
        const double t = ratioOrZero(sigma - old[j].runningLength, old[j + 1].runningLength - old[j].runningLength);
        const PointXZ p = lerp(PointXZ{ old[j].x, old[j].z }, PointXZ{ old[j + 1].x, old[j + 1].z }, t);
        result[c] = { p.x, p.z, sigma };
    }
    return result;
}

} // namespace

void GeometricOptimizer::constructTheoreticalKeel()
{
    std::lock_guard<const Lock> guard(lock);
    if (!overshootKeel || !params || !coverageTarget)
        return;
    theoreticalKeel.setPoints({});
    const TuningParams tuning = params->getTuningParams();
    const int64_t remaining = params->getRemainingSamples();

    // The overshoot part, never longer than the outline it is taken from.
    std::vector<PointXZ> buffer = overshootKeel->getKeelXZ(false);
    const std::size_t kept = static_cast<std::size_t>(
        std::min<uint64_t>(overshootKeel->getOvershootSamples() + 1, static_cast<uint64_t>(buffer.size())));
    buffer.resize(kept);

    double sampleLength = 0.0;
    if (const std::shared_ptr<SpeakerKeel> top = overshootKeel->getSpeaker(0))
    {
        const SegmentXZ front = top->getSpeakerAsSegment();
        sampleLength = keelDistance(front.first, front.second) / static_cast<double>(KeelSamplesPerCabinet);
    }

    std::vector<AimPoint> aims;
    {
        const AimPointsVector built = coverageTarget->getAimPoints();
        std::lock_guard<const Lock> aimsGuard(built.lock);
        if (built.points)
            aims = *built.points;
    }
    // Nothing to aim at, or too few samples to place aim points for: the keel cannot be reached.
    if (aims.empty() || remaining < fewestTheoreticalSamples)
    {
        result.setState(keelUnreachable);
        return;
    }
    const auto count = static_cast<std::size_t>(remaining);

    CurveAlongS target = targetAtAimPoints(coverageTarget->getTargetCurve(), aims);
    if (splDeviation.size() > 0)
        target = raisedByDeviation(target, splDeviation, tuning.maxDeviationBoost);
    if (aimDistances)
        target = tiltedTarget(target, tuning);
    std::vector<CurveValue> magnitudes = target.getSamples();
    for (CurveValue& sample : magnitudes)
        sample.value = std::exp(math::amplitudeExponentPerDecibel * sample.value);

    std::vector<CurveValue> weights = sampleWeights(magnitudes, count);
    double sum = 0.0;
    for (const CurveValue& weight : weights)
        if (!std::isnan(weight.value))
            sum += weight.value;
    const double scale = ratioOrZero(static_cast<double>(count) * sampleLength, sum);
    for (CurveValue& weight : weights)
        weight.value *= scale;

    std::vector<CurveValue> distances;
    std::vector<CurveValue> angles;
    distances.reserve(count);
    angles.reserve(count);
    buffer.reserve(kept + count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const PointXZ previous = buffer.back();
        const PointXZ aim = weights[i].point;
        const double length = weights[i].value;
        const double phi = angleXZ(keelDifference(aim, previous));
        const double alpha = std::acos(length * 0.5 / keelDistance(aim, previous));
        const PointXZ next{ previous.x + length * std::cos(phi - alpha), previous.z + length * std::sin(phi - alpha) };
        // The aim point lies nearer than half a sample: no sample can face it.
        if (std::isnan(next.x))
        {
            result.setState(keelUnreachable);
            return;
        }
        buffer.push_back(next);
        const PointXZ middle{ (previous.x + next.x) / 2.0, (previous.z + next.z) / 2.0 };
        distances.push_back({ weights[i].s, keelDistance(aim, middle), aim });
        const double theta = angleXZ(keelDifference(aim, middle));
        angles.push_back({ weights[i].s, audienceDirection(weights, i) - theta, aim });
    }

    const std::vector<Keel::KeelPoint> points = withRunningLength(buffer);
    theoreticalKeel.setPoints(points);
    aimAngles = CurveAlongS(std::move(angles));
    aimDistances = CurveAlongS(std::move(distances));

    // The theoretical keel keeps the default placement in the plane, which the uniform keel takes.
    uniformKeel.setPivot(theoreticalKeel.getPivot());
    uniformKeel.setLocationAndOrientation(theoreticalKeel.getLocation(), theoreticalKeel.getOrientation());
    uniformKeel.setBaseMatrix(theoreticalKeel.getBaseMatrix());
    uniformKeel.setPoints(evenlyResampled(points));
}

} // namespace velmora::optimization
