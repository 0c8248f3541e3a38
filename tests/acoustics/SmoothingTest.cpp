/*
 * Checks math::Smoothing on a 48th-octave grid with sixth-octave as its second setting. Bandwidths
 * it does not handle, and an empty block, leave the data as it was. Constant data stays constant
 * to both ends, a single spike spreads into Hann weights, and -inf levels never produce NaN. Every
 * test goes through smoothed, which copies the block, smooths the copy in place with the shared
 * onGrid48 object and returns it.
 */
#include "acoustics/Smoothing.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::MemoryBlock;
using velmora::acoustics::Bandwidth;
using velmora::math::Smoothing;
using Block = MemoryBlock<double>;

namespace {

const Smoothing onGrid48(Bandwidth::FortyEighthOctave, Bandwidth::SixthOctave);

// The block is taken by value so the caller's data is untouched. The bandwidth is an int cast to
// Bandwidth, so values such as 0, 13, -1 and 48 can be passed.
Block smoothed(Block data, int b, const Smoothing& smoothing = onGrid48)
{
    smoothing.smooth(data, static_cast<Bandwidth>(b));
    return data;
}

} // namespace

TEST(Smoothing, OutsideItsConditionsLeavesDataUnchanged)
{
    const std::vector<double> v = {1, 5, 2, 8, 3, 9, 4};
    for (int b : {0, 13, -1, 48})
    {
        const Block out = smoothed(Block(v), b);
        EXPECT_EQ(std::vector<double>(out.begin(), out.end()), v) << "bandwidth " << b;
    }
    // A smoothing built on third-octave data leaves the block as it was, even for the sixth-octave
    // bandwidth.
    const Smoothing onThirds(Bandwidth::ThirdOctave, Bandwidth::SixthOctave);
    const Block other = smoothed(Block(v), 6, onThirds);
    EXPECT_EQ(std::vector<double>(other.begin(), other.end()), v);
    EXPECT_TRUE(smoothed(Block(), 3).empty());
}

TEST(Smoothing, ConstantStaysConstantUpToBothEnds)
{
    for (int b = 1; b <= 12; ++b)
    {
        // 433 points of -7.25 must come back within 1e-12 everywhere, including the first and last
        // points, where the window is cut short.
        const Block out = smoothed(Block(std::vector<double>(433, -7.25)), b);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], -7.25, 1e-12) << "bandwidth " << b << " index " << i;
    }
}

TEST(Smoothing, SpikeSpreadsOverTheHannWindow)
{
    Block spike(100);
    spike[50] = 1.0;
    const Block out = smoothed(spike, 12); // a = 4: the window sums to 4
    // With a = 4 the weights at offsets k = 0 to 4 are 0.5(1 + cos(πk/4)): 1, 0.8536, 0.5, 0.1464
    // and 0. Over both sides they sum to 4, and divided by 4 they give 0.25, 0.2134, 0.125 and
    // 0.0366.
    EXPECT_DOUBLE_EQ(out[50], 0.25);
    EXPECT_NEAR(out[49], 0.2134, 5e-5);
    EXPECT_NEAR(out[51], 0.2134, 5e-5);
    EXPECT_NEAR(out[48], 0.125, 1e-15);
    EXPECT_NEAR(out[52], 0.125, 1e-15);
    EXPECT_NEAR(out[47], 0.0366, 5e-5);
    EXPECT_NEAR(out[53], 0.0366, 5e-5);
    // Offsets of 4 (indices 46 and 54) carry weight zero, and indices 45 and 55 lie outside the
    // window, so all of these stay exactly zero.
    for (std::size_t i : {0, 45, 46, 54, 55, 99})
        EXPECT_EQ(out[i], 0.0) << "index " << i;
}

TEST(Smoothing, OnePointIsUnchanged)
{
    for (int b = 1; b <= 12; ++b)
        EXPECT_EQ(smoothed(Block(std::vector<double>{-3.5}), b)[0], -3.5);
}

// A silent point (-inf dB) sits under a zero-weight end tap of its neighbours' windows; it
// must not turn them into NaN. The points whose window gives it weight are -inf, as they are.
TEST(Smoothing, SilentPointNeverBecomesNaN)
{
    for (int b = 1; b <= 12; ++b)
    {
        // a is the half-width of the window in grid points, 48 / b. For b = 12, a = 4, so indices
        // 97 to 103 are -inf. Indices 96 and 104 see the silent point only through a zero-weight
        // end tap, so they stay at -30.
        const int a = 48 / b;
        Block levels(std::vector<double>(200, -30.0));
        levels[100] = minusInfinity;
        const Block out = smoothed(levels, b);
        for (int i = 0; i < 200; ++i)
        {
            ASSERT_FALSE(std::isnan(out[i])) << "bandwidth " << b << " index " << i;
            if (i > 100 - a && i < 100 + a)
                EXPECT_EQ(out[i], minusInfinity) << "bandwidth " << b << " index " << i;
            else
                EXPECT_NEAR(out[i], -30.0, 1e-12) << "bandwidth " << b << " index " << i;
        }
    }
}

TEST(Smoothing, SilentEndPointsNeverBecomeNaN)
{
    Block levels(std::vector<double>(50, 10.0));
    levels[0] = minusInfinity;
    levels[49] = minusInfinity;
    const Block out = smoothed(levels, 6); // a = 8
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_FALSE(std::isnan(out[i])) << "index " << i;
    // Points 8 and 41 are eight points from the silent ends, so each end sits under their
    // zero-weight tap and they keep 10. The points nearer the ends are only checked for NaN.
    EXPECT_NEAR(out[8], 10.0, 1e-12);
    EXPECT_NEAR(out[41], 10.0, 1e-12);
}
