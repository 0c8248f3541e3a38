#include "core/math/IntervalT.h"

#include <gtest/gtest.h>

using velmora::math::IntervalT;

TEST(IntervalT, LerpInterpolatesAndClamps)
{
    struct Case { double x0, y0, x1, y1, x, expected; };
    const Case cases[] = {
        { 0, 0, 10, 100, 2.5, 25 },
        { 0, 0, 10, 100, -1, 0 },   // below the interval: y0
        { 0, 0, 10, 100, 11, 100 }, // above the interval: y1
        { 1, 2, 1, 4, 1, 3 },       // equal bounds: the mean
        { 0, 2, 1e-15, 4, 0, 3 },   // bounds that agree by the tolerance rule: the mean
        { -2, 10, 2, 20, 0, 15 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, IntervalT<double>::lerp(c.x0, c.y0, c.x1, c.y1, c.x))
            << "lerp(" << c.x0 << ", " << c.y0 << ", " << c.x1 << ", " << c.y1 << ", " << c.x << ")";
}
