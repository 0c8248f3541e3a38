// Blocks the reader refuses: each gives its log line (or none), a result of 0 and an empty map.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::communication::data::PropertiesEx;
using velmora::test::Bytes;

namespace {

// Logged when an entry's key reads as empty. The cases show this also for a count that promises an
// entry past the end of the data, where the key read there comes out empty.
const std::string emptyNameLine = "Unserializing an invalid type - empty param name.";

// The expected line for a refused entry is the key, then the code as an unsigned 64-bit decimal,
// so code -1 prints as 18446744073709551615. When the refusal happens inside a counted or nested
// value, the line carries the entry's own code: a tuple-list element of code 30 still logs 22.
std::string invalidTypeLine(const std::string& key, const std::string& code)
{
    return "Unserializing an invalid type: " + key + " [" + code + "]";
}

struct FailureCase
{
    // Label passed to SCOPED_TRACE so that a failing expectation names its case.
    const char* name;
    Bytes badEntry;       // follows a good entry; the block's count is 2
    std::string logLine;  // empty: no line
};

// Only the two plain values cut short fail without a line: a text missing its zero byte, and a UID
// of four bytes where eight are read. Every other case logs exactly one line. A key followed by
// nothing reads its code as 0, so its line shows [0].
std::vector<FailureCase> failureCases()
{
    return {
        { "last text without its zero byte", Bytes().text("Name").i64(7).raw("abc"), "" },
        { "fixed-size value cut short", Bytes().text("UID").i64(4).u32(5), "" },
        { "unknown code", Bytes().text("X").i64(23).i64(0), invalidTypeLine("X", "23") },
        { "code -1", Bytes().text("X").i64(-1), invalidTypeLine("X", "18446744073709551615") },
        { "empty key", Bytes().text("").i64(0).byte(1), emptyNameLine },
        { "entry count beyond the data", Bytes(), emptyNameLine },
        { "key without code or value", Bytes().text("K"), invalidTypeLine("K", "0") },
        { "tuple at the end", Bytes().text("T").i64(21), invalidTypeLine("T", "21") },
        { "tuple list at the end", Bytes().text("L").i64(22), invalidTypeLine("L", "22") },
        { "tuple list element of code 30", Bytes().text("L").i64(22).i64(1).i64(30).i64(0),
          invalidTypeLine("L", "22") },
        { "tuple list element of code -1", Bytes().text("L").i64(22).i64(2).i64(6).f64(1).i64(-1),
          invalidTypeLine("L", "22") },
        { "triplet of unknown component code", Bytes().text("P").i64(8).i64(9).i64(0).i64(0).i64(0),
          invalidTypeLine("P", "8") },
        { "table cell of unknown column code", Bytes().text("T").i64(14).i64(1).i64(1).text("A").i64(9).i64(0),
          invalidTypeLine("T", "14") },
        { "table of zero columns with more names than codes",
          Bytes().text("T").i64(14).i64(1).i64(0).i64(1).text("A").i64(0).i64(0), invalidTypeLine("T", "14") },
        { "non-empty list ending after its count", Bytes().text("U").i64(11).i64(1), invalidTypeLine("U", "11") },
        { "double list shorter than its count", Bytes().text("D").i64(20).i64(3).f64(1).f64(2),
          invalidTypeLine("D", "20") },
        { "datum shorter than its count", Bytes().text("D").i64(18).i64(4).i64(2).f64(1), invalidTypeLine("D", "18") },
        { "data set with a failing datum", Bytes().text("S").i64(17).u64(7).i64(1).i64(4).i64(1),
          invalidTypeLine("S", "17") },
        { "matrix cut short", Bytes().text("M").i64(19).f64(1).f64(2), invalidTypeLine("M", "19") },
        { "box cut short", Bytes().text("B").i64(15).f64(1), invalidTypeLine("B", "15") },
    };
}

} // namespace

TEST(PropertiesExFailure, FailedBlockLogsItsLineReturnsZeroAndEmptiesTheMap)
{
    for (const auto& c : failureCases())
    {
        SCOPED_TRACE(c.name);
        // Two entries are declared, and the first, "Good", is a complete 32-bit int of code 1. The
        // second entry's failure must therefore discard an entry this block already delivered.
        const Bytes block = Bytes().i64(2).text("Good").i64(1).i32(1).append(c.badEntry);
        PropertiesEx params;
        // "Old" is held before reading, so the check also covers entries that did not come from
        // the block.
        params.add("Old", std::int32_t(1));
        test::LogCapture log;

        // Starts at 1 so that a throwing readBlock, which leaves it unchanged, still fails the
        // zero check.
        std::uint64_t result = 1;
        EXPECT_NO_THROW(result = test::readBlock(params, block));
        EXPECT_EQ(result, 0u);
        EXPECT_TRUE(test::isEmpty(params)) << "entries read before and held before are removed";
        // The message streamed after EXPECT_TRUE is evaluated only when the check fails, that is
        // when lines is non-empty, so front() always has an element.
        if (c.logLine.empty())
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        else
            EXPECT_EQ(log.lines, std::vector<std::string>{ c.logLine });
    }
}

// A size too small for the 8-byte entry count returns 0 before anything is read. Unlike the
// refused blocks above, the map keeps its entries and gains none.
TEST(PropertiesExFailure, ZeroSizeOrSizeBelowEightLeavesTheMapUnchanged)
{
    // 28 bytes: count 8, "UID" with its zero 4, code 8, value 8.
    const Bytes block = Bytes().i64(1).text("UID").i64(4).u64(5);
    for (unsigned long size : { 0ul, 7ul })
    {
        PropertiesEx params;
        params.add("Old", std::int32_t(1));
        // Passing false makes the stream read the block's buffer in place, so block must outlive
        // the stream.
        juce::MemoryInputStream stream(block.bytes().data(), block.size(), false);
        EXPECT_EQ(params.unserialize(stream, size), 0u) << "size " << size;
        EXPECT_TRUE(params.contains({ "Old" }));
        EXPECT_FALSE(params.contains({ "UID" }));
    }
}

TEST(PropertiesExFailure, BlockLongerThanItsSizeFails)
{
    const Bytes block = Bytes().i64(1).text("UID").i64(4).u64(5);
    PropertiesEx params;
    juce::MemoryInputStream stream(block.bytes().data(), block.size(), false);
    // 27 is one byte short of the 28-byte block, so the entry runs past the stated size. This is
    // treated as a refused block and leaves the map empty.
    EXPECT_EQ(params.unserialize(stream, 27), 0u);
    EXPECT_TRUE(test::isEmpty(params));
}

// Where the writer and the reader disagree, as peers expect them to.
TEST(PropertiesExWriterReader, EmptyVertexListAtTheEndDoesNotReadBack)
{
    // Each value is the only entry, so the block ends with its empty vertex list. The reader
    // refuses it and logs the entry's code: 9 for the face, 13 for the vertex list.
    const std::vector<std::pair<PropertyVariant, const char*>> cases = {
        { data::Face{ 1, {} }, "9" },
        { std::vector<data::Triplet>{}, "13" },
    };
    for (const auto& [value, code] : cases)
    {
        PropertiesEx written;
        written.add("V", value);
        PropertiesEx read;
        test::LogCapture log;
        EXPECT_EQ(test::readBlock(read, test::writeBlock(written)), 0u) << "code " << code;
        EXPECT_EQ(log.lines, std::vector<std::string>{ invalidTypeLine("V", code) });
    }
}

TEST(PropertiesExWriterReader, MixedTripletIsReadWithTheCodeOfItsX)
{
    PropertiesEx written;
    // x is text while y and z are 32-bit ints. The writer still emits a single component code, 7
    // taken from x, then each component in its own encoding.
    written.add("P", data::Triplet(std::string("a"), std::int32_t(1), std::int32_t(2)));
    const auto block = test::writeBlock(written);
    // 36 bytes in all. The reader takes every component as text and so counts only 31 of them.
    EXPECT_EQ(block, Bytes().i64(1).text("P").i64(8).i64(7).text("a").i32(1).i32(2).bytes());

    PropertiesEx read;
    // y reads the text "\x01" up to its zero byte, z the empty text; the rest is ignored.
    EXPECT_EQ(test::readBlock(read, block), 8u + 2 + 8 + 8 + 2 + 2 + 1);
    EXPECT_EQ(read.toString(), "\"params\": {\"P\": [\"a\", \"\x01\", \"\"]}");
}

TEST(PropertiesExWriterReader, ValuelessValueIsWrittenAsCodeMinusOneAndRefused)
{
    PropertiesEx written;
    // The helper yields a PropertyVariant holding no alternative. The writer emits code -1 with no
    // value bytes, and the reader refuses that code.
    written.add("V", test::makeValueless<PropertyVariant>());
    const auto block = test::writeBlock(written);
    EXPECT_EQ(block, Bytes().i64(1).text("V").i64(-1).bytes());

    PropertiesEx read;
    EXPECT_EQ(test::readBlock(read, block), 0u);
}

TEST(PropertiesExWriterReader, ValuelessListElementMakesTheWriterThrow)
{
    // Inside a tuple list the same valueless state is not written as -1. serialize throws
    // std::invalid_argument instead.
    const auto element = test::makeValueless<data::ComplexTupleVariant>();
    ASSERT_TRUE(element.valueless_by_exception());
    PropertiesEx written;
    written.add("L", std::vector<data::ComplexTupleVariant>{ 1.0, element });
    juce::MemoryOutputStream stream;
    try
    {
        written.serialize(stream);
        // Reached only if serialize returned normally.
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Invalid type");
    }
}

TEST(PropertiesExFailure, HugeCountsFailAtTheEndOfTheData)
{
    // Counts near 2^63 in every counted value: each must fail (or end) at the end of the data
    // instead of reserving memory for the count.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // One entry per counted value. For codes 17 and 18 the huge count is the inner one, placed
    // after a small UID or type.
    const std::vector<Bytes> entries = {
        Bytes().text("S").i64(10).i64(huge).text("a"),
        Bytes().text("U").i64(11).i64(huge).u64(1),
        Bytes().text("F").i64(12).i64(huge).u64(1).i64(0).i64(6),
        Bytes().text("V").i64(13).i64(huge).i64(0).byte(1).byte(1).byte(1),
        Bytes().text("T").i64(14).i64(huge).i64(huge).text("a"),
        Bytes().text("T").i64(14).i64(huge).i64(1).text("a").i64(0).byte(1),
        Bytes().text("D").i64(16).i64(huge).u64(1).i64(0),
        Bytes().text("D").i64(17).u64(1).i64(huge).i64(0).i64(0),
        Bytes().text("D").i64(18).i64(0).i64(huge).f64(1),
        Bytes().text("D").i64(20).i64(huge).f64(1),
        Bytes().text("T").i64(21).i64(huge).i64(0).byte(1),
        Bytes().text("L").i64(22).i64(huge).i64(0).byte(1),
    };
    for (const auto& entry : entries)
    {
        PropertiesEx params;
        // The block's own entry count is huge as well, so once its entry is done the reader still
        // faces a count the data cannot meet.
        const Bytes block = Bytes().i64(huge).append(entry);
        // Only the absence of an exception is checked, not the result or the map.
        EXPECT_NO_THROW(test::readBlock(params, block));
    }
}
