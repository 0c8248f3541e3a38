// Byte layouts of the parameter block: every kind of value written and read back byte for byte.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace velmora;
using velmora::communication::data::PropertiesEx;
using velmora::test::Bytes;

namespace {

// One value per code. The code must equal the value's alternative index in PropertyVariant, which
// the test asserts before comparing bytes.
struct LayoutCase
{
    const char* name;
    PropertyVariant value;
    std::int64_t code;
    Bytes encoding; // the value's bytes after its code
};

// All three components are doubles, so the triplet is written as one component code 6 followed by
// three 8-byte values.
data::Triplet point(double x, double y, double z)
{
    return data::Triplet(x, y, z);
}

// Concatenates 8-byte doubles with no count. This is the form of box corners, matrix elements and
// vertex components.
Bytes doubles(std::initializer_list<double> values)
{
    Bytes b;
    for (double v : values)
        b.f64(v);
    return b;
}

// A table with a text column and a double column and two rows. It encodes as two counts (both 2
// here), the header names, the column codes 7 and 6, then the cells row by row, each in its
// column's encoding with no code of its own.
data::PropertyTable nameGainTable()
{
    data::PropertyTable table;
    table.addHeader({ "Name", "Gain" });
    table.addRow({ std::string("top"), 1.5 });
    table.addRow({ std::string("sub"), -3.0 });
    return table;
}

// The default Mat4 encodes as the identity. Its 16 elements are written in index order, so element
// 3 appears fourth: 1, 0, 0, 2, ...
math::Mat4 translatedIdentity()
{
    math::Mat4 m;
    m[3] = 2.0; // translation x, element (0, 3)
    return m;
}

// Cases run through codes 0 to 22 in order. A counted value carries a 64-bit count before its
// elements. A vertex list, alone or inside a face, writes one component code for the whole list,
// so two double vertices become count 2, code 6, six doubles. A face leads with its 64-bit mask.
std::vector<LayoutCase> layoutCases()
{
    // Mask 3 and two vertices; reused in the Face and FaceArray cases so both share one encoding.
    const data::Face face{ 3, { point(0, 0, 0), point(1.5, 0, 2) } };
    // A datum of type 4 with one value, encoded as type, count 1, 0.5.
    const data::PropertyDatum datum{ 4, { 0.5 } };
    // A datum is type, value count and doubles. A data set is UID, datum count and datums. Data
    // adds a data-set count in front. Tuple elements each carry their own code, so a tuple inside
    // a tuple list carries 21. The box is its six corner values with no count.
    return {
        { "Bool", true, 0, Bytes().byte(1) },
        { "Int", std::int32_t(-7), 1, Bytes().i32(-7) },
        { "Int64", -(std::int64_t(1) << 40), 2, Bytes().i64(-(std::int64_t(1) << 40)) },
        { "UInt", std::uint32_t(0xFFFFFFF0u), 3, Bytes().u32(0xFFFFFFF0u) },
        { "UInt64", std::uint64_t(17), 4, Bytes().u64(17) },
        { "Float", 0.25f, 5, Bytes().f32(0.25f) },
        { "Double", 2.5, 6, Bytes().f64(2.5) },
        { "String", std::string("top"), 7, Bytes().text("top") },
        { "Triplet", point(1, -2.5, 3), 8, Bytes().i64(6).append(doubles({ 1, -2.5, 3 })) },
        { "Face", face, 9, Bytes().u64(3).i64(2).i64(6).append(doubles({ 0, 0, 0, 1.5, 0, 2 })) },
        { "StringArray", std::vector<std::string>{ "a", "bc" }, 10, Bytes().i64(2).text("a").text("bc") },
        { "UIDArray", std::vector<std::uint64_t>{ 1, 2 }, 11, Bytes().i64(2).u64(1).u64(2) },
        { "FaceArray", std::vector<data::Face>{ face, data::Face{ 1, { point(7, 8, 9) } } }, 12,
          Bytes().i64(2)
              .u64(3).i64(2).i64(6).append(doubles({ 0, 0, 0, 1.5, 0, 2 }))
              .u64(1).i64(1).i64(6).append(doubles({ 7, 8, 9 })) },
        { "Vertices", std::vector<data::Triplet>{ point(1, 2, 3) }, 13, Bytes().i64(1).i64(6).append(doubles({ 1, 2, 3 })) },
        { "Table", nameGainTable(), 14,
          Bytes().i64(2).i64(2).text("Name").text("Gain").i64(7).i64(6).text("top").f64(1.5).text("sub").f64(-3.0) },
        { "BoundingBox", math::BBox({ 0, 0, 0 }, { 1, 2, 3 }), 15, doubles({ 0, 0, 0, 1, 2, 3 }) },
        { "Data", data::PropertyData{ { data::PropertyDataSet{ 7, { datum } } } }, 16,
          Bytes().i64(1).u64(7).i64(1).i64(4).i64(1).f64(0.5) },
        { "DataSet", data::PropertyDataSet{ 7, { datum, data::PropertyDatum{ -2, {} } } }, 17,
          Bytes().u64(7).i64(2).i64(4).i64(1).f64(0.5).i64(-2).i64(0) },
        { "Datum", data::PropertyDatum{ 4, { 0.5, 1.0 } }, 18, Bytes().i64(4).i64(2).f64(0.5).f64(1.0) },
        { "Matrix", translatedIdentity(), 19,
          doubles({ 1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }) },
        { "DoubleArray", std::vector<double>{ 0.1, -0.2 }, 20, Bytes().i64(2).f64(0.1).f64(-0.2) },
        { "Tuple", data::PropertyTuple{ std::int32_t(1), 2.5, std::string("a") }, 21,
          Bytes().i64(3).i64(1).i32(1).i64(6).f64(2.5).i64(7).text("a") },
        { "TupleList",
          std::vector<data::ComplexTupleVariant>{ data::PropertyTuple{ std::int32_t(1), std::string("x") }, 2.5 }, 22,
          Bytes().i64(2).i64(21).i64(2).i64(1).i32(1).i64(7).text("x").i64(6).f64(2.5) },
    };
}

// The two tables the writer sends as a lone zero: without header, and with a header but no rows.
std::vector<data::PropertyTable> emptyTables()
{
    // Element 0 has no header; element 1 has the header "Name" but no rows.
    std::vector<data::PropertyTable> tables(2);
    tables[1].addHeader({ "Name" });
    return tables;
}

// A block of one entry: count 1, the key with its zero byte, the 64-bit code, then the value's
// bytes.
Bytes singleEntryBlock(const std::string& key, std::int64_t code, const Bytes& encoding)
{
    return Bytes().i64(1).text(key).i64(code).append(encoding);
}

} // namespace

TEST(PropertiesExLayout, EveryValueTypeIsWrittenAndReadByteForByte)
{
    for (const auto& c : layoutCases())
    {
        SCOPED_TRACE(c.name);
        // Guards the case table, so that a mismatch in bytes points at the writer or reader rather
        // than at a wrong code.
        ASSERT_EQ(static_cast<std::int64_t>(c.value.index()), c.code);
        const Bytes expected = singleEntryBlock("Key", c.code, c.encoding);

        PropertiesEx written;
        written.add("Key", c.value);
        EXPECT_EQ(test::writeBlock(written), expected.bytes()) << "writer";
        // The size reported before writing must equal the bytes written, e.g. 8 + 4 + 8 + 1 = 21
        // for the Bool case.
        EXPECT_EQ(written.getSerializationSize(), expected.size());

        PropertiesEx read;
        // The reader returns the bytes it consumed, which here is the whole block.
        EXPECT_EQ(test::readBlock(read, expected), expected.size()) << "reader's byte count";
        // Rewriting what was read checks the reader's result byte for byte, not only through its
        // printed form.
        EXPECT_EQ(test::writeBlock(read), expected.bytes()) << "the value read writes the same bytes again";
        EXPECT_EQ(read.toString(), written.toString());
    }
}

TEST(PropertiesExLayout, EmptyMapIsEightZeroBytesAndReadsWithoutChange)
{
    PropertiesEx empty;
    EXPECT_EQ(test::writeBlock(empty), Bytes().i64(0).bytes());

    PropertiesEx target;
    target.add("Keep", std::int32_t(1));
    // A zero count consumes only its 8 bytes. Unlike a refused block, it leaves the entries
    // already held in place.
    EXPECT_EQ(test::readBlock(target, Bytes().i64(0)), 8u);
    EXPECT_TRUE(target.contains({ "Keep" }));
}

TEST(PropertiesExLayout, UidEntryIsTwentyEightBytes)
{
    PropertiesEx params;
    params.add("UID", std::uint64_t(5));
    const auto block = test::writeBlock(params);
    EXPECT_EQ(block.size(), 28u);
    // 8 + 4 + 8 + 8: the key is written as its characters followed by one zero byte.
    EXPECT_EQ(block, Bytes().i64(1).raw("UID").byte(0).i64(4).u64(5).bytes());
}

TEST(PropertiesExLayout, KeyRepeatedInAnotherCaseKeepsFirstSpellingAndLastValue)
{
    // Keys match regardless of case. The second entry "gain" overwrites the value stored under
    // "Gain", but the first spelling is kept. toString prints 2.0 as 2.
    const Bytes block = Bytes().i64(2).text("Gain").i64(6).f64(1.0).text("gain").i64(6).f64(2.0);
    PropertiesEx params;
    ASSERT_EQ(test::readBlock(params, block), block.size());
    double gain = 0;
    EXPECT_TRUE(params.getValue("GAIN", gain));
    EXPECT_EQ(gain, 2.0);
    EXPECT_EQ(params.toString(), "\"params\": {\"Gain\": 2}");
}

TEST(PropertiesExLayout, ReadingReplacesValueOfExistingKeyAndKeepsItsSpelling)
{
    PropertiesEx params;
    params.add("GAIN", std::int32_t(1));
    // The key already held as "GAIN" takes the double read under "gain" and keeps its own spelling
    // and no longer holds the int.
    const Bytes block = Bytes().i64(1).text("gain").i64(6).f64(2.0);
    ASSERT_EQ(test::readBlock(params, block), block.size());
    EXPECT_EQ(params.toString(), "\"params\": {\"GAIN\": 2}");
}

TEST(PropertiesExLayout, BoxCornersAreReadAsMinimumAndMaximum)
{
    // The corners are given maximum first. The reader stores them ordered, as minimum (0, 0, 0)
    // and maximum (1, 1, 1).
    const Bytes block = singleEntryBlock("Box", 15, doubles({ 1, 1, 1, 0, 0, 0 }));
    PropertiesEx params;
    ASSERT_EQ(test::readBlock(params, block), block.size());
    EXPECT_EQ(params.toString(), "\"params\": {\"Box\": {\"min\": [0, 0, 0], \"max\": [1, 1, 1]}}");
}

TEST(PropertiesExLayout, DataSetOfNineEmptyDatumsCountsOneHundredSixtyBytes)
{
    // 8 (UID) + 8 (datum count) + 9 × (8 type + 8 value count) = 160. The block adds 8 + 2 + 8 for
    // a total of 178.
    Bytes dataSet = Bytes().u64(99).i64(9);
    for (int i = 0; i < 9; ++i)
        dataSet.i64(i).i64(0);
    ASSERT_EQ(dataSet.size(), 160u);
    const Bytes block = singleEntryBlock("D", 17, dataSet);
    PropertiesEx params;
    EXPECT_EQ(test::readBlock(params, block), 8u + 2 + 8 + 160);
}

TEST(PropertiesExLayout, TableWithoutHeaderOrWithoutRowsIsASingleZero)
{
    for (const auto& table : emptyTables())
    {
        PropertiesEx params;
        params.add("T", table);
        // Both the headerless table and the header-only table are written as one 64-bit zero, with
        // no header names.
        EXPECT_EQ(test::writeBlock(params), singleEntryBlock("T", 14, Bytes().i64(0)).bytes());
    }
}

// A reply listing nothing (an empty catalogue table) must still be readable, wherever the empty
// table stands: last in the block, before another entry, inside a tuple.
TEST(PropertiesExLayout, EmptyTableReadsBackAsAnEmptyTable)
{
    for (const auto& table : emptyTables())
    {
        PropertiesEx written;
        written.add("T", table);
        written.add("After", std::string("x"));
        // The same table also sits inside a tuple, followed by an int, so its zero must be read in
        // place before the next element.
        written.add("Tuple", data::PropertyTuple{ table, std::int32_t(7) });
        const auto block = test::writeBlock(written);

        PropertiesEx read;
        // T starts with a full table, so reading must replace it rather than merge into it.
        read.add("T", nameGainTable());
        ASSERT_EQ(test::readBlock(read, block), block.size());
        // got starts full too, so a row count of 0 proves that getValue overwrote it.
        data::PropertyTable got = nameGainTable();
        ASSERT_TRUE(read.getValue("T", got));
        EXPECT_EQ(got.getRowCount(), 0u);
        std::vector<std::string> header;
        EXPECT_FALSE(got.getHeader(header)) << "the zero carries no header";
        std::string after;
        EXPECT_TRUE(read.getValue("After", after));
        EXPECT_EQ(after, "x");
        data::PropertyTuple tuple;
        ASSERT_TRUE(read.getValue("Tuple", tuple));
        ASSERT_EQ(tuple.size(), 2u);
        EXPECT_EQ(std::get<data::PropertyTable>(tuple[0]).getRowCount(), 0u);
        EXPECT_EQ(std::get<std::int32_t>(tuple[1]), 7);

        PropertiesEx alone;
        alone.add("T", table);
        // The table is the only entry, so its zero is the last 8 bytes of the block.
        const auto aloneBlock = test::writeBlock(alone);
        PropertiesEx readAlone;
        EXPECT_EQ(test::readBlock(readAlone, aloneBlock), aloneBlock.size()) << "the zero as the last bytes";
        EXPECT_TRUE(readAlone.contains({ "T" }));
    }
}

TEST(PropertiesExLayout, FaceListCutShortKeepsThePartialFace)
{
    // The second face declares two vertices but holds only one. The first face is 48 bytes: mask
    // 8, vertex count 8, code 8, three doubles 24.
    const Bytes block = singleEntryBlock("F", 12, Bytes().i64(2)
                                                      .u64(5).i64(1).i64(6).append(doubles({ 1, 2, 3 }))
                                                      .u64(9).i64(2).i64(6).append(doubles({ 4, 5, 6 })));
    PropertiesEx params;
    // The partial face counts no bytes: key, code, count and the first face.
    EXPECT_EQ(test::readBlock(params, block), 8u + 2 + 8 + 8 + 48);
    std::vector<data::Face> faces;
    ASSERT_TRUE(params.getValue("F", faces));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].mask, 5u);
    EXPECT_EQ(faces[1].mask, 0u) << "a face whose vertex list fails loses its mask";
    ASSERT_EQ(faces[1].vertices.size(), 1u) << "and keeps the vertices read";
    EXPECT_EQ(std::get<double>(faces[1].vertices[0].z), 6.0);
}

TEST(PropertiesExLayout, TupleCutShortKeepsTheElementsRead)
{
    // Count 5 with only two elements present. The tuple keeps both, and the reader counts the
    // whole block instead of failing.
    const Bytes block = singleEntryBlock("T", 21, Bytes().i64(5).i64(1).i32(7).i64(6).f64(0.5));
    PropertiesEx params;
    EXPECT_EQ(test::readBlock(params, block), block.size());
    data::PropertyTuple tuple;
    ASSERT_TRUE(params.getValue("T", tuple));
    ASSERT_EQ(tuple.size(), 2u);
    EXPECT_EQ(std::get<double>(tuple[1]), 0.5);
}

TEST(PropertiesExLayout, TupleElementOfUnknownCodeReadsAsFalseOfNoBytes)
{
    // An element of code -1 is read as false and takes no bytes, so the following int of code 1 is
    // still read. toString prints false as 0.
    const Bytes block = singleEntryBlock("T", 21, Bytes().i64(2).i64(-1).i64(1).i32(7));
    PropertiesEx params;
    EXPECT_EQ(test::readBlock(params, block), block.size());
    EXPECT_EQ(params.toString(), "\"params\": {\"T\": [0, 7]}");
}

TEST(PropertiesExLayout, BytesAfterTheLastEntryAreIgnored)
{
    // The 28 bytes of a single UID entry, followed by three stray bytes that the reader leaves
    // uncounted.
    const Bytes block = Bytes().i64(1).text("UID").i64(4).u64(5).raw("xyz");
    PropertiesEx params;
    EXPECT_EQ(test::readBlock(params, block), 28u);
}

TEST(PropertiesExLayout, EmptyListAsLastValueReadsInEitherKeyOrder)
{
    // The map's iteration order decides which entry a writer puts last; either order must read.
    for (std::int64_t code : { 10, 11, 20 })
    {
        SCOPED_TRACE(code);
        // Codes 10, 11 and 20 are the string, UID and double lists, each with count 0. In listLast
        // that zero is the last 8 bytes of the block.
        const Bytes listFirst = Bytes().i64(2).text("List").i64(code).i64(0).text("X").i64(1).i32(5);
        const Bytes listLast = Bytes().i64(2).text("X").i64(1).i32(5).text("List").i64(code).i64(0);
        for (const Bytes* block : { &listFirst, &listLast })
        {
            PropertiesEx params;
            EXPECT_EQ(test::readBlock(params, *block), block->size());
            EXPECT_TRUE(params.contains({ "List" }));
            EXPECT_TRUE(params.contains({ "X" }));
        }
    }
    // Starts with one element, so getValue must replace it with the empty list that was read.
    std::vector<std::uint64_t> uids{ 1 };
    PropertiesEx params;
    test::readBlock(params, Bytes().i64(1).text("UIDs").i64(11).i64(0));
    ASSERT_TRUE(params.getValue("UIDs", uids));
    EXPECT_TRUE(uids.empty());
}

TEST(PropertiesExLayout, PrimitiveSizes)
{
    // A text's size includes its zero byte, so "abc" takes 4 and the empty text 1. The other
    // values take the fixed width of their type.
    const std::vector<std::pair<PrimitiveVariant, std::uint64_t>> cases = {
        { true, 1 }, { std::int32_t(1), 4 }, { std::int64_t(1), 8 }, { std::uint32_t(1), 4 },
        { std::uint64_t(1), 8 }, { 1.0f, 4 }, { 1.0, 8 }, { std::string("abc"), 4 }, { std::string(), 1 },
    };
    for (const auto& [value, size] : cases)
        EXPECT_EQ(PropertiesEx::getSizeOfPrimitive(value), size) << "alternative " << value.index();
}

TEST(PropertiesExLayout, TextWithEmbeddedZeroIsWrittenUpToIt)
{
    PropertiesEx params;
    // Five characters with a zero at index 2. Only "ab" and one zero byte are written, the same
    // bytes as the text "ab".
    params.add("S", std::string("ab\0cd", 5));
    EXPECT_EQ(test::writeBlock(params), singleEntryBlock("S", 7, Bytes().text("ab")).bytes());
}
