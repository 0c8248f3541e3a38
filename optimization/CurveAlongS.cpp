/*
 * Stores samples of a value along an arc length s, sorted on construction, and looks up values
 * between them by linear interpolation. Lookups treat the front sample as the highest s and the
 * back as the lowest. findValForS tries the first and last segments, each of which also predicts
 * how many segments away s lies. walkAndScan follows those predictions and falls back to an
 * outward scan. The operators work on value copies, and the pairwise ones build a new, re-sorted
 * curve.
 */
#include "optimization/CurveAlongS.h"

#include "core/ScopedLockPair.h"
#include "core/math/Tolerance.h"
#include "optimization/Interpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace velmora::optimization {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The segments a walk has searched. Walks are short on the curves the optimiser builds, so the
// first few are kept inline and a flag per segment is allocated only for a long walk.
class TriedSegments
{
public:
    explicit TriedSegments(long long segmentCount) : count(segmentCount) {}

    void add(long long index)
    {
        // Indices outside the segments are ignored, and contains reports them as never tried.
        if (index < 0 || index >= count)
            return;
        // The first eight indices go into the inline array; the ninth switches to one flag per
        // segment, copying the inline ones over, and only flags are used after that.
        if (flags.empty() && used < inline_.size())
        {
            inline_[used++] = index;
            return;
        }
        if (flags.empty())
        {
            flags.assign(static_cast<std::size_t>(count), 0);
            for (std::size_t i = 0; i < used; ++i)
                flags[static_cast<std::size_t>(inline_[i])] = 1;
        }
        flags[static_cast<std::size_t>(index)] = 1;
    }

    bool contains(long long index) const
    {
        if (index < 0 || index >= count)
            return false;
        if (!flags.empty())
            return flags[static_cast<std::size_t>(index)] != 0;
        return std::find(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(used), index) !=
               inline_.begin() + static_cast<std::ptrdiff_t>(used);
    }

private:
    long long count;
    std::array<long long, 8> inline_{};
    std::size_t used = 0;
    std::vector<char> flags;
};

// The quotient as a jump in samples, 0 when the spacing is 0 or s sits on the sample.
long long jumpOf(double distance, double spacing, bool onSample)
{
    if (spacing == 0.0 || onSample)
        return 0;
    return roundToCount(distance / spacing);
}

} // namespace

CurveAlongS::CurveAlongS(std::vector<CurveValue> values) : samples(std::move(values))
{
    sort();
}

CurveAlongS::CurveAlongS(const CurveAlongS& other)
{
    ScopedLockPair both(other.lock, lock);
    samples = other.samples;
    spacing = other.spacing;
}

// other arrives by value as a separate object, so the pair never names one lock twice, even when a
// curve is assigned to itself.
CurveAlongS& CurveAlongS::operator=(CurveAlongS other)
{
    ScopedLockPair both(other.lock, lock);
    samples = std::move(other.samples);
    spacing = other.spacing;
    return *this;
}

void CurveAlongS::sort()
{
    std::lock_guard<const Lock> guard(lock);
    std::stable_sort(samples.begin(), samples.end(), sortSPLbyS);
    const std::size_t n = samples.size();
    // Spacing is the s range over the sample count: samples at s 10, 5 and 0 give 10 / 3, about
    // 3.33. One sample or a zero range gives 0; an empty curve leaves spacing as it was.
    if (n == 1)
        spacing = 0.0;
    else if (n >= 2)
    {
        const double range = samples.front().s - samples.back().s;
        spacing = (range != 0.0) ? range / static_cast<double>(n) : 0.0; // a NaN range stays NaN
    }
}

std::vector<CurveValue> CurveAlongS::getSamples() const
{
    std::lock_guard<const Lock> guard(lock);
    return samples;
}

std::size_t CurveAlongS::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return samples.size();
}

double CurveAlongS::getSpacing() const
{
    std::lock_guard<const Lock> guard(lock);
    return spacing;
}

CurveValue CurveAlongS::getIdx(std::size_t i) const
{
    std::lock_guard<const Lock> guard(lock);
    return i < samples.size() ? samples[i] : CurveValue{};
}

void CurveAlongS::searchSegmentForS(std::size_t index, double s, double& t, long long& step) const
{
    std::lock_guard<const Lock> guard(lock);
    // Needs a following sample; otherwise t and step are left as the caller set them.
    if (samples.size() < 2 || index > samples.size() - 2)
        return;
    searchSegment(static_cast<long long>(index), s, t, step);
}

void CurveAlongS::searchSegment(long long index, double s, double& t, long long& step) const
{
    const double c = samples[static_cast<std::size_t>(index)].s;
    const double f = samples[static_cast<std::size_t>(index) + 1].s;
    // The tolerance test lets a NaN agree with any small value, so NaNs never reach it.
    if (std::isnan(s) || std::isnan(c) || std::isnan(f))
    {
        t = notANumber;
        step = 0;
        return;
    }
    step = 0;
    // On a sample within tolerance t is 0 or 1; strictly inside the falling segment t is the share
    // of the way from c down to f.
    if (math::almostEqual(s, c))
        t = 0.0;
    else if (math::almostEqual(s, f))
        t = 1.0;
    else if (c > s && s > f)
        t = (c - s) / (c - f);
    else
    {
        // Outside the segment t stays NaN and step predicts the move: negative when s is nearer c,
        // positive otherwise, one segment when the gap is under spacing, else the gap over spacing
        // rounded. With spacing 2, c 10, f 8 and s 2: e is 8, g is 6, and step is 3.
        t = notANumber;
        const double e = std::fabs(s - c);
        const double g = std::fabs(s - f);
        if (g > e)
            step = spacing > e ? -1 : -jumpOf(e, spacing, s == c);
        else
            step = spacing > g ? 1 : jumpOf(g, spacing, s == f);
    }
}

double CurveAlongS::interpolate(long long index, double t) const
{
    const auto i = static_cast<std::size_t>(index);
    return optimization::lerp(samples[i].value, samples[i + 1].value, t);
}

double CurveAlongS::findValForS(double s) const
{
    std::lock_guard<const Lock> guard(lock);
    const auto n = static_cast<long long>(samples.size());
    if (n < 2 || std::isnan(s))
        return notANumber;
    // Outside the range spanned by front and back no segment can hold s.
    if (s < samples.back().s || s > samples.front().s)
        return notANumber;

    double t = notANumber;
    long long j0 = 0;
    // The first and last segments are tried directly, and their steps feed the walk.
    searchSegment(0, s, t, j0);
    if (!std::isnan(t))
        return interpolate(0, t);
    long long jL = 0;
    searchSegment(n - 2, s, t, jL);
    if (!std::isnan(t))
        return interpolate(n - 2, t);
    // A first-segment step below 0 or a last-segment step above 0 points off the curve.
    if (j0 < 0 || jL > 0)
        return notANumber;
    return walkAndScan(s, j0, jL);
}

// Jumps by the predicted steps from the midpoint of the two end predictions; when a jump leaves
// the segments or returns to one already searched, scans outwards from there, upper side first.
double CurveAlongS::walkAndScan(double s, long long j0, long long jL) const
{
    const auto n = static_cast<long long>(samples.size());
    const long long last = n - 2;
    // Midpoint of the two predictions, the last segment's clamped at 0: last 9, j0 3 and jL -4
    // give (5 + 3) / 2 = 4.
    long long m = roundToCount(static_cast<double>(std::max(0LL, last + jL) + j0) / 2.0);
    TriedSegments tried(n - 1);
    long long anchor = 0;
    while (true)
    {
        double t = notANumber;
        long long step = 0;
        if (m >= 0 && m <= last)
            searchSegment(m, s, t, step);
        if (!std::isnan(t))
            return interpolate(m, t);
        tried.add(m);
        // A step of 0 without a t (a NaN sample, or zero spacing) names m itself, already tried,
        // so the walk cannot stay on one segment.
        const long long next = m + step;
        if (m < 0 || m > last || tried.contains(next))
        {
            // The scan centres on where the walk would have gone next.
            anchor = next;
            break;
        }
        m = next;
    }

    // Candidates beyond every segment find nothing: start the scan where a side first reaches one.
    long long k = 1;
    // An anchor of -5 starts k at 5, so the upper side's first candidate is segment 0.
    if (anchor < -1)
        k = std::max(k, -anchor);
    if (anchor > last + 1)
        k = std::max(k, anchor - last);
    bool upperOpen = true;
    bool lowerOpen = true;
    for (; upperOpen || lowerOpen; ++k)
    {
        for (const long long candidate : { anchor + k, anchor - k })
        {
            const bool upper = candidate > anchor;
            bool& open = upper ? upperOpen : lowerOpen;
            if (!open)
                continue;
            // The upper side stops on reaching the last segment, which findValForS has already
            // searched; the lower side stops below segment 0. Once both sides are closed, the loop
            // ends.
            if (upper ? candidate >= last : candidate < 0)
            {
                open = false;
                continue;
            }
            if (candidate > last)
                continue;
            double t = notANumber;
            long long step = 0;
            searchSegment(candidate, s, t, step);
            if (!std::isnan(t))
                return interpolate(candidate, t);
        }
    }
    return notANumber;
}

CurveAlongS CurveAlongS::lerp(CurveAlongS other) const
{
    std::lock_guard<const Lock> guard(lock);
    // other's samples keep their s; each non-NaN value becomes this curve's value there, or NaN
    // outside it. NaN values stay NaN.
    for (auto& sample : other.samples)
        if (!std::isnan(sample.value))
            sample.value = findValForS(sample.s);
    return other;
}

double CurveAlongS::absMean() const
{
    std::lock_guard<const Lock> guard(lock);
    double sum = 0.0;
    for (const auto& sample : samples)
        sum += std::fabs(sample.value);
    // An empty or all-zero curve gives 0; a NaN value makes the mean NaN.
    if (samples.empty() || sum == 0.0)
        return 0.0;
    return sum / static_cast<double>(samples.size());
}

CurveAlongS operator*(CurveAlongS c, double k)
{
    for (auto& sample : c.samples)
        sample.value *= k;
    return c;
}

CurveAlongS operator-(CurveAlongS c, double k)
{
    if (k == 0.0)
        return c;
    for (auto& sample : c.samples)
        sample.value -= k;
    return c;
}

namespace {

template <typename Combine>
CurveAlongS pairwise(const std::vector<CurveValue>& a, const std::vector<CurveValue>& b, Combine combine)
{
    // Pairs samples by index, not by s, keeping a's s and points; curves of different sizes give
    // an empty curve.
    if (a.size() != b.size())
        return CurveAlongS();
    std::vector<CurveValue> out = a;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].value = combine(a[i].value, b[i].value);
    return CurveAlongS(std::move(out));
}

} // namespace

CurveAlongS operator-(CurveAlongS a, CurveAlongS b)
{
    ScopedLockPair both(a.lock, b.lock);
    return pairwise(a.samples, b.samples, [](double x, double y) { return x - y; });
}

CurveAlongS operator+(CurveAlongS a, CurveAlongS b)
{
    ScopedLockPair both(a.lock, b.lock);
    return pairwise(a.samples, b.samples, [](double x, double y) { return x + y; });
}

} // namespace velmora::optimization
