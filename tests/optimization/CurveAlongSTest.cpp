/*
 * Tests CurveAlongS, a curve of samples that hold a value and a point at an arc length s. The
 * samples are kept in decreasing s with NaN positions last. findValForS interpolates between the
 * neighbouring samples inside the range and gives NaN outside it or for fewer than two samples. It
 * is checked against a binary-search reference on a dense, unevenly spaced grid. Further tests
 * cover getSpacing, searchSegmentForS with its step prediction, absMean, the index-paired and
 * scalar operators, and lerp.
 */
#include "optimization/CurveAlongS.h"
#include "optimization/Interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::optimization {
namespace {

const double nan = std::nan("");

// Each sample point is (s, -s), so a test can tell which operand a result's point came from.
CurveAlongS curveOf(const std::vector<std::pair<double, double>>& sv)
{
    std::vector<CurveValue> samples;
    for (const auto& [s, v] : sv)
        samples.push_back({ s, v, { s, -s } });
    return CurveAlongS(samples);
}

// Binary search over samples in decreasing s, then the same interpolation.
double referenceValue(const std::vector<CurveValue>& samples, double s)
{
    // On samples in decreasing s this finds the first one below s; a NaN s fails every comparison
    // and gives begin.
    const auto above = std::partition_point(samples.begin(), samples.end(), [s](const CurveValue& c) { return c.s >= s; });
    // No value when s lies above the largest s or below the smallest, or when there are fewer than
    // two samples.
    if (above == samples.begin() || samples.size() < 2 || s < samples.back().s)
        return nan;
    // The last sample at or above s, clamped so that s equal to the smallest s uses the last
    // segment.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(above - samples.begin()) - 1, samples.size() - 2);
    const double c = samples[i].s, f = samples[i + 1].s;
    // t runs from 0 at the upper sample to 1 at the lower one: for s 15 between 20 (value 4) and
    // 10 (value 1), t is 0.5 and the value 2.5.
    return lerp(samples[i].value, samples[i + 1].value, (c - s) / (c - f));
}

TEST(CurveAlongS, ThreeSamplesInterpolateInsideTheirRangeOnly)
{
    const CurveAlongS curve = curveOf({ { 0, 0 }, { 10, 1 }, { 20, 4 } });
    // Spacing is the s range over the count: 20 / 3 here, and 7 / 8 for eight samples over 0 to 7
    // below.
    EXPECT_DOUBLE_EQ(curve.getSpacing(), 20.0 / 3.0);
    struct Case
    {
        double s;
        double value; // NaN: no value
    };
    const Case cases[] = {
        { 15, 2.5 }, { 20, 4 }, { 0, 0 }, { 10, 1 }, { 5, 0.5 }, { 10 + 1e-15, 1 }, { 20.0000001, nan }, { -1, nan },
        { -1e-300, nan }, { nan, nan },
    };
    for (const Case& c : cases)
    {
        const double found = curve.findValForS(c.s);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(found)) << "s = " << c.s << " gave " << found;
        else
            EXPECT_DOUBLE_EQ(found, c.value) << "s = " << c.s;
    }
}

TEST(CurveAlongS, NaNArcLengthMeetsNoSampleAtZero)
{
    // The tolerance test alone would take a NaN for the 0 of the last sample.
    const CurveAlongS curve = curveOf({ { 0, 7 }, { 1, 8 } });
    EXPECT_TRUE(std::isnan(curve.findValForS(nan)));
    double t = nan;
    long long step = 0;
    // A NaN s must leave t NaN from segment 0 too.
    curve.searchSegmentForS(0, nan, t, step);
    EXPECT_TRUE(std::isnan(t));
}

TEST(CurveAlongS, OneSampleHasNoValueAnywhere)
{
    const CurveAlongS curve = curveOf({ { 3, 1 } });
    EXPECT_EQ(curve.getSpacing(), 0.0);
    // With one sample there is no segment to interpolate in, even at the sample's own s.
    EXPECT_TRUE(std::isnan(curve.findValForS(3)));
}

TEST(CurveAlongS, SamplesComeOutInDecreasingSWithNaNLast)
{
    const CurveAlongS curve = curveOf({ { 1, 10 }, { nan, 99 }, { 3, 30 }, { 2, 20 } });
    const auto samples = curve.getSamples();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].s, 3);
    EXPECT_EQ(samples[1].s, 2);
    EXPECT_EQ(samples[2].s, 1);
    EXPECT_TRUE(std::isnan(samples[3].s));
    EXPECT_EQ(curve.getIdx(0).value, 30);
    // An index past the end gives a zeroed sample instead of failing.
    const CurveValue past = curve.getIdx(4);
    EXPECT_EQ(past.s, 0.0);
    EXPECT_EQ(past.value, 0.0);
    EXPECT_EQ(past.point.x, 0.0);
}

TEST(CurveAlongS, ManySamplesWithNaNArcLengthsSortCleanly)
{
    std::vector<CurveValue> samples;
    uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i)
    {
        // A fixed congruential sequence, so the same 1000 samples, some with NaN s, come back on
        // every run.
        state = state * 1664525u + 1013904223u;
        samples.push_back({ (state % 7 == 0) ? nan : static_cast<double>(state % 100), 0.0, {} });
    }
    const CurveAlongS curve(samples);
    const auto sorted = curve.getSamples();
    const auto firstNaN = std::find_if(sorted.begin(), sorted.end(), [](const CurveValue& c) { return std::isnan(c.s); });
    EXPECT_TRUE(std::is_sorted(sorted.begin(), firstNaN, [](const CurveValue& a, const CurveValue& b) { return a.s > b.s; }));
    EXPECT_TRUE(std::all_of(firstNaN, sorted.end(), [](const CurveValue& c) { return std::isnan(c.s); }));
}

// Samples crowd at one end and thin out at the other, so the predicted jumps miss: every s of a
// dense grid must still end, with the value a binary search finds.
TEST(CurveAlongS, UnevenlySpacedCurveAnswersEveryPositionOfADenseGrid)
{
    std::vector<CurveValue> samples;
    for (int i = 0; i < 400; ++i)
    {
        // Cubic growth crowds the samples near 0 and spreads them far out, and four in five get a
        // small extra offset.
        const double s = std::pow(static_cast<double>(i), 3.0) * 1e-4 + ((i % 5 == 0) ? 0.0 : 1e-3 * i);
        samples.push_back({ s, std::sin(0.1 * i) * 10.0, {} });
    }
    const CurveAlongS curve(samples);
    const auto sorted = curve.getSamples();
    const double top = sorted.front().s;
    // k runs ten steps past each end, so the grid also checks that positions outside the range
    // give NaN.
    for (int k = -10; k <= 20010; ++k)
    {
        const double s = top * k / 20000.0;
        const double expected = referenceValue(sorted, s);
        const double found = curve.findValForS(s);
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(found)) << "s = " << s;
        else
            ASSERT_NEAR(found, expected, 1e-9 * (1.0 + std::fabs(expected))) << "s = " << s;
    }
}

TEST(CurveAlongS, AbsMean)
{
    // The mean of absolute values: (1 + 1 + 2) / 3 = 4 / 3; an empty curve gives 0 and a NaN value
    // gives NaN.
    EXPECT_DOUBLE_EQ(curveOf({ { 0, -1 }, { 1, 1 }, { 2, -2 } }).absMean(), 4.0 / 3.0);
    EXPECT_EQ(CurveAlongS().absMean(), 0.0);
    EXPECT_DOUBLE_EQ(curveOf({ { 0, -1 }, { 1, 1 } }).absMean(), 1.0);
    EXPECT_EQ(curveOf({ { 0, 0 }, { 1, 0 } }).absMean(), 0.0);
    EXPECT_TRUE(std::isnan(curveOf({ { 0, nan }, { 1, 1 } }).absMean()));
}

TEST(CurveAlongS, BinaryOperatorsPairByIndexAndNeedEqualCounts)
{
    const CurveAlongS three = curveOf({ { 0, 1 }, { 1, 2 }, { 2, 3 } });
    const CurveAlongS four = curveOf({ { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } });
    // Curves with different sample counts combine into an empty curve.
    EXPECT_EQ((three - four).size(), 0u);
    EXPECT_EQ((three + four).size(), 0u);

    const CurveAlongS shifted = curveOf({ { 10, 5 }, { 20, 5 }, { 30, 5 } });
    // Sorted by s, three holds values 3, 2, 1 and shifted holds 5s, so index 0 gives 3 - 5 = -2 at
    // three's s 2 with three's point, and index 2 gives 1 - 5 = -4.
    const auto difference = (three - shifted).getSamples();
    ASSERT_EQ(difference.size(), 3u);
    EXPECT_EQ(difference[0].s, 2.0) << "the first operand's positions";
    EXPECT_EQ(difference[0].value, -2.0);
    EXPECT_EQ(difference[0].point.z, -2.0);
    EXPECT_EQ(difference[2].value, -4.0);
    EXPECT_EQ((three + shifted).getIdx(1).value, 7.0);
    EXPECT_EQ((three - three).getIdx(0).value, 0.0) << "a curve minus itself";
}

TEST(CurveAlongS, ScalarOperatorsKeepPositions)
{
    const CurveAlongS curve = curveOf({ { 0, 1 }, { 1, 2 } });
    const CurveAlongS scaled = curve * -2.0;
    // Index 0 is the sample at s 1 (value 2), so it scales to -4 and keeps s and spacing.
    EXPECT_EQ(scaled.getIdx(0).value, -4.0);
    EXPECT_EQ(scaled.getIdx(0).s, 1.0);
    EXPECT_EQ(scaled.getSpacing(), curve.getSpacing());
    EXPECT_EQ((curve - 0.5).getIdx(1).value, 0.5);
}

TEST(CurveAlongS, LerpResamplesAtTheOtherCurvesPositions)
{
    const CurveAlongS curve = curveOf({ { 0, 0 }, { 10, 1 }, { 20, 4 } });
    const CurveAlongS positions = curveOf({ { 5, 0 }, { 15, nan }, { 25, 0 }, { 20, 0 } });
    const CurveAlongS resampled = curve.lerp(positions);
    // The positions sort to s 25, 20, 15 and 5: 25 lies outside, 20 gives 4, the sample at 15
    // keeps its NaN value instead of taking 2.5, and 5 gives 0.5.
    const auto samples = resampled.getSamples();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_TRUE(std::isnan(samples[0].value)) << "s = 25 lies outside";
    EXPECT_EQ(samples[1].value, 4.0);
    EXPECT_TRUE(std::isnan(samples[2].value)) << "a NaN sample stays NaN";
    EXPECT_EQ(samples[3].value, 0.5);
    EXPECT_EQ(resampled.getSpacing(), positions.getSpacing());
}

TEST(CurveAlongS, SearchSegmentStepsTowardsS)
{
    const CurveAlongS curve = curveOf({ { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } });
    struct Case
    {
        std::size_t index;
        double s;
        double t;
        long long step;
    };
    // Spacing 7/8. From segment 6 (s 1 to 0), s = 5 lies 4 above: -rnd(4 / 0.875) = -5 samples;
    // from segment 0 (s 7 to 6), s = 1 lies 5 below: rnd(5 / 0.875) = 6.
    const Case cases[] = { { 0, 7, 0, 0 }, { 0, 6, 1, 0 }, { 0, 6.25, 0.75, 0 }, { 6, 5, nan, -5 }, { 0, 1, nan, 6 } };
    for (const Case& c : cases)
    {
        double t = nan;
        long long step = 0;
        curve.searchSegmentForS(c.index, c.s, t, step);
        if (std::isnan(c.t))
            EXPECT_TRUE(std::isnan(t)) << c.index << " " << c.s;
        else
            EXPECT_DOUBLE_EQ(t, c.t) << c.index << " " << c.s;
        EXPECT_EQ(step, c.step) << c.index << " " << c.s;
    }
    double t = 0.5;
    long long step = 3;
    // Eight samples make segments 0 to 6, so index 7 names none and t and step stay untouched.
    curve.searchSegmentForS(7, 2.0, t, step);
    EXPECT_EQ(t, 0.5) << "no segment 7: unchanged";
    EXPECT_EQ(step, 3);
}

} // namespace
} // namespace velmora::optimization
