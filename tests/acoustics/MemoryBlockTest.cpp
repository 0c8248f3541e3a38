/*
 * Tests MemoryBlock<double>, an owning array of doubles: construction and ownership transfer,
 * element-wise arithmetic that acts only on equal non-empty lengths, reductions and predicates,
 * value replacement and rounding, and the static linear and bilinear interpolation helpers. The
 * cases fix exact results, including floating-point order effects and how NaN, signed zero and
 * out-of-range input are handled.
 */
#include "acoustics/MemoryBlock.h"

#include "AcousticsTestValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using velmora::MemoryBlock;
using Block = MemoryBlock<double>;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(MemoryBlock, EmptyVector_GivesEmptyBlockWithNullArray)
{
    // An empty source allocates nothing: data() is null both from an empty vector and from a count
    // of zero.
    Block b(std::vector<double>{});
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(Block(0).data(), nullptr);
}

TEST(MemoryBlock, CountConstructor_GivesZeros)
{
    EXPECT_EQ(values(Block(3)), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(MemoryBlock, Copy_IsDeep_MoveEmptiesSource)
{
    Block a(std::vector<double>{1, 2, 3});
    Block copy(a);
    copy[0] = 9;
    EXPECT_EQ(a[0], 1.0);

    Block assigned(5);
    assigned = a;
    EXPECT_EQ(values(assigned), values(a));
    EXPECT_NE(assigned.data(), a.data());

    // Moving leaves the source with size 0 and a null array, so the two blocks never share
    // storage.
    Block moved(std::move(a));
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(values(moved), (std::vector<double>{1, 2, 3}));

    Block target(2);
    target = std::move(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.data(), nullptr);
    EXPECT_EQ(values(target), (std::vector<double>{1, 2, 3}));
}

TEST(MemoryBlock, ElementWise_ActsOnlyOnEqualNonEmptyLengths)
{
    Block a(std::vector<double>{1, 2, 3});
    a += Block(std::vector<double>{10, 20, 30});
    EXPECT_EQ(values(a), (std::vector<double>{11, 22, 33}));
    a *= Block(std::vector<double>{2, 3, 4});
    EXPECT_EQ(values(a), (std::vector<double>{22, 66, 132}));

    // Lengths 2 and 0 differ from 3, so these calls are ignored and the values stay as they were.
    a += Block(std::vector<double>{1, 1});
    a *= Block(std::vector<double>{1, 1});
    a += Block();
    EXPECT_EQ(values(a), (std::vector<double>{22, 66, 132}));

    Block empty;
    // An empty left side is not grown to match the right one.
    empty += a;
    EXPECT_TRUE(empty.empty());

    // A scalar scales every element: 22 · 0.5 = 11.
    a *= 0.5;
    EXPECT_EQ(values(a), (std::vector<double>{11, 33, 66}));
}

TEST(MemoryBlock, Product_CopiesLeftOperandAndNeverChangesOperands)
{
    const Block a(std::vector<double>{1, 2, 3});
    const Block b(std::vector<double>{4, 5, 6});
    EXPECT_EQ(values(a * b), (std::vector<double>{4, 10, 18}));
    // A one-element right operand mismatches, so the product is an unchanged copy of a.
    EXPECT_EQ(values(a * Block(std::vector<double>{7})), values(a));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3}));
}

TEST(MemoryBlock, Sum_RunsInIndexOrderFromZero)
{
    // In index order: (1e16 + 1) + 1 loses both ones; another order would keep them.
    Block b(std::vector<double>{1e16, 1.0, 1.0});
    EXPECT_EQ(b.sum(), 1e16);
    EXPECT_EQ(Block().sum(), 0.0);
}

TEST(MemoryBlock, AllOf_FalseWhenEmpty_StopsAtFirstFailure)
{
    EXPECT_FALSE(Block().allOf([](double) { return true; }));
    int calls = 0;
    Block b(std::vector<double>{1, -1, 1, 1});
    // The predicate sees 1, then -1, and evaluation stops there, hence two calls for four
    // elements; an empty block gives false even for an always-true predicate.
    EXPECT_FALSE(b.allOf([&](double x) {
        ++calls;
        return x > 0;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(b.allOf([](double x) { return x != 0; }));
}

TEST(MemoryBlock, TransformAndReplaceIf_VisitEveryElement)
{
    Block b(std::vector<double>{1, 2, 3, 4});
    b.transform([](double x) { return x * x; });
    EXPECT_EQ(values(b), (std::vector<double>{1, 4, 9, 16}));
    // replaceIf hands the limit and each element to the predicate and writes -1 wherever it holds:
    // 9 and 16 exceed 5.
    b.replaceIf(5, -1, [](double limit, double x) { return x > limit; });
    EXPECT_EQ(values(b), (std::vector<double>{1, 4, -1, -1}));
}

TEST(MemoryBlock, EqualsValue_NaNMatchesNaN_EmptyMatchesNothing)
{
    struct Case
    {
        std::vector<double> block;
        double v;
        bool expected;
    };
    // Equality with a value needs every element to match: 0.0 and -0.0 both equal 0.0, NaN equals
    // only NaN, and an empty block matches nothing.
    const Case cases[] = {
        {{}, 0.0, false},          {{0.0, -0.0}, 0.0, true}, {{notANumber}, notANumber, true},
        {{notANumber}, 0.0, false},       {{0.0, notANumber}, 0.0, false}, {{1.0, 1.0}, 1.0, true},
        {{1.0, 2.0}, 1.0, false},  {{0.0}, notANumber, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Block(c.block) == c.v, c.expected)
            << "block of " << c.block.size() << " compared with " << c.v;
}

TEST(MemoryBlock, Replace_WithinToleranceOnly_NaNKept)
{
    const double smallestNormalFloat = 1.1754943508222875e-38;
    Block b(std::vector<double>{0.0, 1e-25, 1e-23, notANumber, -1e-25});
    // Elements within 1e-24 of 0.0 on either side take the replacement; 1e-23 lies outside, and
    // NaN, equal to nothing, is kept.
    b.replace(0.0, smallestNormalFloat, 1e-24);
    EXPECT_EQ(b[0], smallestNormalFloat);
    EXPECT_EQ(b[1], smallestNormalFloat);
    EXPECT_EQ(b[2], 1e-23);
    EXPECT_TRUE(std::isnan(b[3]));
    EXPECT_EQ(b[4], smallestNormalFloat);
}

TEST(MemoryBlock, RoundTo_RoundsHalfUpAndMultipliesByTheInverse)
{
    struct Case
    {
        double in;
        unsigned digits;
        double out;
    };
    // To one digit, 2.25 becomes 22.5, rounds up to 23, and 23 times 0.1 gives 2.3000000000000003;
    // -2.25 gives -2.2, so halves go upward rather than away from zero; -0.04 gives +0.0, as the
    // sign check confirms; 1.005 is stored just below itself and rounds down to 1.0.
    const Case cases[] = {
        {2.25, 1, 2.3000000000000003}, {-2.25, 1, -2.2}, {0.04, 1, 0.0},
        {-0.04, 1, 0.0},               {1.005, 2, 1.0},  {123.456, 0, 123.0},
        {-infinity, 1, -infinity},               {0.15, 1, 0.2},
    };
    for (const auto& c : cases)
    {
        Block b(std::vector<double>{c.in});
        EXPECT_EQ(&b.roundTo(c.digits), &b);
        EXPECT_EQ(b[0], c.out) << c.in << " to " << c.digits << " digits";
        EXPECT_EQ(std::signbit(b[0]), std::signbit(c.out)) << c.in;
    }
    Block n(std::vector<double>{notANumber});
    EXPECT_TRUE(std::isnan(n.roundTo(1)[0]));
}

TEST(MemoryBlock, InterpolationLinear_ExtrapolatesOneBelowAndHoldsAbove)
{
    const Block x(std::vector<double>{100, 200});
    const Block y(std::vector<double>{0, 10});
    const Block xi(std::vector<double>{50, 80, 150, 250, 300});
    // Below 100 both targets read -2, the first segment's line at 80, and above 200 both repeat 5,
    // the value found for 150.
    EXPECT_EQ(values(Block::interpolationLinear(x, y, xi)),
              (std::vector<double>{-2, -2, 5, 5, 5}));
}

TEST(MemoryBlock, InterpolationLinear_AllTargetsBelowFollowFirstSegment)
{
    const Block x(std::vector<double>{100, 200, 300});
    const Block y(std::vector<double>{0, 10, 0});
    // When every target lies below the source range, each follows the first segment's slope of
    // 0.1: 0 gives -10 and 50 gives -5.
    EXPECT_EQ(values(Block::interpolationLinear(x, y, Block(std::vector<double>{0, 50}))),
              (std::vector<double>{-10, -5}));
}

TEST(MemoryBlock, InterpolationLinear_ZeroDifferenceGivesFlatSegment)
{
    // A vertical step (equal abscissae) has slope 0 rather than an infinity.
    const Block x(std::vector<double>{0, 10, 10, 20});
    const Block y(std::vector<double>{0, 10, 20, 20});
    // Target 10 takes 10 from the first segment, and 15 lies on the level segment from (10, 20) to
    // (20, 20).
    EXPECT_EQ(values(Block::interpolationLinear(x, y, Block(std::vector<double>{5, 10, 15}))),
              (std::vector<double>{5, 10, 20}));
}

TEST(MemoryBlock, InterpolationLinear_BadShapesGiveEmpty)
{
    const Block two(std::vector<double>{1, 2});
    const Block three(std::vector<double>{1, 2, 3});
    // Unequal source lengths, an empty source or no targets each give an empty result.
    EXPECT_TRUE(Block::interpolationLinear(two, three, two).empty());
    EXPECT_TRUE(Block::interpolationLinear(Block(), Block(), two).empty());
    EXPECT_TRUE(Block::interpolationLinear(two, two, Block()).empty());
}

TEST(MemoryBlock, InterpolationLinear_OutsideDomainIsDefined)
{
    // One source point: a constant curve.
    EXPECT_EQ(values(Block::interpolationLinear(Block(std::vector<double>{100}),
                                                Block(std::vector<double>{7}),
                                                Block(std::vector<double>{50, 100, 200}))),
              (std::vector<double>{7, 7, 7}));
    // Every target above the source range: the last source value.
    EXPECT_EQ(values(Block::interpolationLinear(Block(std::vector<double>{1, 2}),
                                                Block(std::vector<double>{3, 4}),
                                                Block(std::vector<double>{5, 6}))),
              (std::vector<double>{4, 4}));
}

TEST(MemoryBlock, InterpolationBilinear_BlendsAndRejectsUnequalLengths)
{
    const Block q1(std::vector<double>{0.1, 1});
    const Block q2(std::vector<double>{0.7, 3});
    const Block q3(std::vector<double>{0.3, 5});
    const Block q4(std::vector<double>{0.9, 7});
    EXPECT_EQ(values(Block::interpolationBilinear(q1, q2, q3, q4, 0, 0)), values(q1));
    // At 0.5, 0.5 the four inputs weigh equally, (1 + 3 + 5 + 7) / 4 = 4; at 0, 0 the result
    // equals q1.
    const Block mid = Block::interpolationBilinear(q1, q2, q3, q4, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(mid[1], 4.0);
    EXPECT_TRUE(
        Block::interpolationBilinear(q1, q2, q3, Block(std::vector<double>{1}), 0, 0).empty());
    EXPECT_TRUE(Block::interpolationBilinear(Block(), Block(), Block(), Block(), 0, 0).empty());
}
