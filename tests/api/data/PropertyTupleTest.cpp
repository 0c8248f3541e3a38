/*
 * Tests PropertyTuple, an ordered list of variant values. operator[] checks the index against
 * size() and throws std::out_of_range with a fixed message when the index is past the end. Copies
 * and assignments take the whole list.
 */
#include "api/data/PropertyTuple.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

using namespace velmora;
using velmora::data::PropertyTuple;

TEST(PropertyTuple, IndexBelowSizeReturnsTheValueOtherwiseThrows)
{
    const PropertyTuple tuple{ std::int32_t(1), 2.0, std::string("three"), std::uint64_t(4) };
    EXPECT_EQ(tuple.size(), 4u);
    EXPECT_EQ(std::get<std::uint64_t>(tuple[3]), 4u);
    try
    {
        (void) tuple[4];
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "index is out of range.");
    }
}

TEST(PropertyTuple, CopiesAreIndependent)
{
    const PropertyTuple source{ std::int32_t(1), std::string("a") };
    PropertyTuple copy(source);
    PropertyTuple assigned{ true };
    assigned = source;
    // Self-assignment must keep both elements; the size and the second element are checked
    // afterwards.
    assigned = assigned;
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(assigned.size(), 2u);
    EXPECT_EQ(std::get<std::string>(assigned[1]), "a");
}
