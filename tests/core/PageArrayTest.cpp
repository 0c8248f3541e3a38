/*
 * Tests PageArray, a fixed-size zero-filled array that can only grow. Small sizes use the heap and
 * large ones are mapped pages counted by pages::mappedBytes(). The tests check values across
 * growth in each storage mode, that mappings are released on destruction, move and assignment, and
 * that impossible sizes throw.
 */
#include "core/PageArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace velmora {
namespace {

// Small arrays come from the heap, large ones are mapped on their own; both behave alike.
TEST(PageArray_Values, StartAtZeroAndGrowKeepingTheirValuesWithZerosAfterThem)
{
    const struct
    {
        const char* name;
        std::size_t size;
        std::size_t grown;
    } cases[] = { { "heap to heap", 10, 20 }, { "heap to pages", 100, 200000 }, { "pages to pages", 100000, 300000 } };
    for (const auto& c : cases)
    {
        PageArray<double> values(c.size);
        ASSERT_EQ(values.size(), c.size) << c.name;
        for (std::size_t i = 0; i < c.size; ++i)
        {
            ASSERT_EQ(values[i], 0.0) << c.name << " at " << i;
            values[i] = static_cast<double>(i) + 0.5;
        }
        // Growth keeps the old values in place and fills the new tail with zeros.
        values.grow(c.grown);
        ASSERT_EQ(values.size(), c.grown) << c.name;
        for (std::size_t i = 0; i < c.grown; ++i)
            ASSERT_EQ(values[i], i < c.size ? static_cast<double>(i) + 0.5 : 0.0) << c.name << " at " << i;
        values.grow(1);
        EXPECT_EQ(values.size(), c.grown) << c.name << ": never shrinks";
    }
}

TEST(PageArray_Pages, LargeArraysAreMappedUntilReleasedOrMoved)
{
    const std::size_t before = pages::mappedBytes();
    {
        PageArray<std::uint64_t> small(16);
        EXPECT_EQ(pages::mappedBytes(), before) << "small arrays stay in the heap";
        PageArray<std::uint64_t> large(1 << 16);
        // The mapped total rises by exactly this array's byte size: 65536 uint64 values are 524288
        // bytes.
        EXPECT_EQ(pages::mappedBytes(), before + large.byteSize());

        PageArray<std::uint64_t> moved(std::move(large));
        // The moved-from array is left empty and no longer owns the mapping.
        EXPECT_TRUE(large.empty());
        EXPECT_EQ(moved.size(), std::size_t{ 1 } << 16);
        moved[5] = 7;
        moved = PageArray<std::uint64_t>(3);
        EXPECT_EQ(pages::mappedBytes(), before) << "the replaced array was released";
    }
    EXPECT_EQ(pages::mappedBytes(), before);
    PageArray<double> none(0);
    // A zero-size array holds no storage at all.
    EXPECT_EQ(none.data(), nullptr);
}

TEST(PageArray_Pages, ImpossibleSizesThrowBadAlloc)
{
    // SIZE_MAX / 4 doubles need more bytes than size_t can count.
    EXPECT_THROW(PageArray<double>(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

} // namespace
} // namespace velmora
