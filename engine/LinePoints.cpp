/*
 * Turns a chain of segments into ear-height sample points. The inputs are checked first; then
 * every segment is oriented and sorted by distance from a fixed reference point. Samples are
 * walked in plan from the start of the last segment toward the end of the first, and at each
 * sample a vertical probe is dropped onto the segments. Each segment carries its surface UID in
 * its id, so a hit can look up the ear height to add.
 */
#include "engine/LinePoints.h"

#include "core/logger/StandardErrorWriter.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace velmora::simulation {

namespace {

using Vec = math::Vector3T<double>;

const Vec referencePoint{ -1700.0, -1700.0, 0.0 };
constexpr double intersectTolerance = 1e-7;

double distance(const Vec& a, const Vec& b)
{
    return (b - a).length();
}

Vec inPlan(const Vec& v)
{
    return { v.x, v.y, 0.0 };
}

// Whether the start of segment is the nearer of its ends to p; the end wins only when strictly
// nearer.
bool startIsNearer(const math::Segment& segment, const Vec& p)
{
    return !(distance(segment.getEnd(), p) < distance(segment.getStart(), p));
}

bool meetsWithin(const math::Segment& segment, const math::Segment& probe)
{
    Vec ignored;
    return segment.intersect(probe, ignored, true, intersectTolerance);
}

LinePointsResult nothing()
{
    return { {}, {}, false };
}

} // namespace

LinePointsResult computeLinePoints(std::vector<math::Segment> segments, const std::vector<uint64_t>& uids,
                                   const std::vector<double>& earHeights, double resolution,
                                   double startOffset, double endOffset)
{
    if (segments.size() != uids.size() || segments.size() != earHeights.size())
        return nothing();
    if (!std::isfinite(resolution) || resolution <= 0.0 || !std::isfinite(startOffset) || !std::isfinite(endOffset))
        return nothing();

    std::unordered_map<uint64_t, double> heightOf;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        // With a repeated UID, the later ear height overwrites the earlier one.
        heightOf[uids[i]] = earHeights[i];
        // The UID is stamped into the segment so that, after sorting, each segment still names its
        // surface.
        segments[i].id = static_cast<std::int64_t>(uids[i]);
    }

    // Every segment starts at its end nearer to the reference point; then the farthest start
    // comes first. stable_sort keeps the given order among equal distances.
    for (auto& segment : segments)
    {
        if (distance(segment.getEnd(), referencePoint) < distance(segment.getStart(), referencePoint))
        {
            const Vec start = segment.getStart();
            const Vec end = segment.getEnd();
            segment.setPoints(end, start);
        }
    }
    std::stable_sort(segments.begin(), segments.end(), [](const math::Segment& a, const math::Segment& b) {
        return distance(a.getStart(), referencePoint) > distance(b.getStart(), referencePoint);
    });
    if (segments.empty())
        return nothing();

    const math::Segment& first = segments.front();
    const math::Segment& last = segments.back();
    // After the sort, last has the start nearest the reference point and first the farthest, so
    // the line runs from a to b.
    const Vec a = inPlan(last.getStart());
    const Vec b = inPlan(first.getEnd());
    const Vec d = b - a;
    const double length = d.length();
    const Vec direction = (d / length).normalized();

    const double covered = length - startOffset + endOffset;
    // Example: length 10, offsets 0 and resolution 3 give trunc(10/3 + 1) = 4 samples, at 0, 3, 6
    // and 9. A covered length of exactly 0 gives a single sample.
    const double count = covered == 0.0 ? 1.0 : std::trunc(covered / resolution + 1.0);
    // The negated comparison also rejects a NaN count, since any comparison with NaN is false.
    if (!(count >= 1.0))
    {
        StandardErrorWriter::writeLine("bad start/endOffset values or insufficient segment length");
        return nothing();
    }
    if (count > maxLinePointSamples)
        return nothing();

    // Only offsets that push samples past either end of the line allow projection beyond the
    // segments.
    const bool extrapolate = endOffset > 0.0 || startOffset < 0.0;
    std::vector<Vec> points;
    std::vector<uint64_t> pointUids;
    const auto samples = static_cast<std::size_t>(count);
    for (std::size_t k = 0; k < samples; ++k)
    {
        const Vec along = direction * (startOffset + static_cast<double>(k) * resolution);
        const Vec p{ a.x + along.x, a.y + along.y, 0.0 };
        const math::Segment probe(p, { p.x, p.y, -1.0 });

        // A sample is outside before the start when it is nearer the last segment's start than its
        // end and its probe does not meet that segment. It is outside after the end in the same
        // way for the first segment's end.
        const bool beforeStart = startIsNearer(last, p) && !meetsWithin(last, probe);
        const bool afterEnd = !beforeStart && !startIsNearer(first, p) && !meetsWithin(first, probe);
        const bool outside = beforeStart || afterEnd;
        // Inside samples, and every sample when there is no extrapolation, are intersected with
        // each segment within its bounds. Outside samples try only the end segment they lie
        // beyond, without the bounds.
        const bool withinSegments = !outside || !extrapolate;

        // The loop does not stop at the first hit, so a sample over overlapping segments yields
        // one point per segment it meets, each paired with that segment's UID.
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
        {
            if (!withinSegments && &*it != (beforeStart ? &last : &first))
                continue;
            Vec q;
            if (!it->intersect(probe, q, withinSegments, intersectTolerance))
                continue;
            const auto height = heightOf.find(static_cast<uint64_t>(it->id));
            if (height == heightOf.end())
                continue;
            points.push_back({ q.x, q.y, q.z + height->second });
            pointUids.push_back(static_cast<uint64_t>(it->id));
        }
    }
    const bool any = !points.empty();
    return { std::move(points), std::move(pointUids), any };
}

} // namespace velmora::simulation
