// Long lists move through the codec as whole runs. These tests pin what must not change with
// that: the bytes of every list, the size reported before writing, and where a list cut short by
// the end of the data stops (values read, bytes counted).
#include "tests/api/communication/data/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using communication::data::PropertiesEx;

// A vertex list of n vertices whose components all hold alternative T, value i * 3 + axis.
template <typename T>
std::vector<data::Triplet> vertices(std::size_t n)
{
    std::vector<data::Triplet> list;
    for (std::size_t i = 0; i < n; ++i)
        list.emplace_back(PrimitiveVariant(std::in_place_type<T>, static_cast<T>(i * 3)),
                          PrimitiveVariant(std::in_place_type<T>, static_cast<T>(i * 3 + 1)),
                          PrimitiveVariant(std::in_place_type<T>, static_cast<T>(i * 3 + 2)));
    return list;
}

template <typename T>
void appendComponents(Bytes& bytes, std::size_t n);

template <>
void appendComponents<double>(Bytes& bytes, std::size_t n)
{
    for (std::size_t i = 0; i < 3 * n; ++i)
        bytes.f64(static_cast<double>(i));
}

template <>
void appendComponents<std::int32_t>(Bytes& bytes, std::size_t n)
{
    for (std::size_t i = 0; i < 3 * n; ++i)
        bytes.i32(static_cast<std::int32_t>(i));
}

template <>
void appendComponents<bool>(Bytes& bytes, std::size_t n)
{
    for (std::size_t i = 0; i < 3 * n; ++i)
        bytes.boolean(i % 3 != 0);
}

TEST(PropertiesExRuns, LongListsOfEveryKindAreWrittenByteForByteAndSizedExactly)
{
    constexpr std::size_t n = 5000; // longer than the writer's buffer
    PropertiesEx params;
    params.add("D", std::vector<double>(n, 0.5));
    params.add("U", std::vector<std::uint64_t>(n, 0x0102030405060708ull));
    params.add("V", vertices<double>(n));
    params.add("S", std::vector<std::string>(n, "ab"));

    const std::vector<std::uint8_t> block = writeBlock(params);
    EXPECT_EQ(params.getSerializationSize(), block.size());

    // Each entry alone, built from the wire format, must appear in the block.
    Bytes doubles;
    doubles.text("D").i64(20).i64(n);
    for (std::size_t i = 0; i < n; ++i)
        doubles.f64(0.5);
    Bytes uids;
    uids.text("U").i64(11).i64(n);
    for (std::size_t i = 0; i < n; ++i)
        uids.u64(0x0102030405060708ull);
    Bytes verts;
    verts.text("V").i64(13).i64(n).i64(6);
    appendComponents<double>(verts, n);
    Bytes strings;
    strings.text("S").i64(10).i64(n);
    for (std::size_t i = 0; i < n; ++i)
        strings.text("ab");

    std::size_t total = 8;
    for (const Bytes* entry : { &doubles, &uids, &verts, &strings })
    {
        const auto& want = entry->bytes();
        EXPECT_NE(std::search(block.begin(), block.end(), want.begin(), want.end()), block.end())
            << "entry " << static_cast<char>(want[0]) << " not written as expected";
        total += want.size();
    }
    EXPECT_EQ(block.size(), total);

    PropertiesEx back;
    ASSERT_EQ(readBlock(back, block), block.size());
    std::vector<data::Triplet> readVertices;
    ASSERT_TRUE(back.getValue("V", readVertices));
    ASSERT_EQ(readVertices.size(), n);
    EXPECT_EQ(std::get<double>(readVertices[n - 1].z), double(3 * n - 1));
    std::vector<std::string> readStrings;
    ASSERT_TRUE(back.getValue("S", readStrings));
    EXPECT_EQ(readStrings, std::vector<std::string>(n, "ab"));
}

// The size reported before writing equals the bytes written for every kind of value, so that a
// message's ParamSize always matches its block.
TEST(PropertiesExRuns, ReportedSizeEqualsBytesWrittenForEveryValueKind)
{
    data::PropertyTable table;
    table.addHeader({ "Name", "Gain" });
    table.addRow({ std::string("a"), 1.5 });
    data::PropertyDataSet set;
    set.uid = 3;
    set.datums.push_back({ 2, { 1.0, 2.0 } });
    data::PropertyData result;
    result.dataSets.push_back(set);
    const std::vector<PropertyVariant> values = {
        true, std::int32_t(-2), std::int64_t(3), std::uint32_t(4), std::uint64_t(5), 1.5f, 2.5, std::string("text"),
        data::Triplet(1.0, std::int32_t(2), std::string("z")), data::Face{ 9, vertices<float>(2) },
        std::vector<std::string>{ "a", std::string("b\0c", 3) }, std::vector<std::uint64_t>{ 1, 2 },
        std::vector<data::Face>{ data::Face{ 1, {} }, data::Face{ 2, vertices<bool>(3) } }, vertices<std::int64_t>(4),
        table, math::BBox(), result, set, set.datums[0], math::Mat4(), std::vector<double>{ 1, 2, 3 },
        data::PropertyTuple({ std::int32_t(1), 2.5, std::string("x"), vertices<double>(1) }),
        std::vector<data::ComplexTupleVariant>{ data::PropertyTuple({ 1.0, 2.0, 3.0, 4.0 }), std::uint64_t(8) },
    };
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        PropertiesEx params;
        params.add("K", values[i]);
        EXPECT_EQ(params.getSerializationSize(), writeBlock(params).size()) << "value of code " << i;
        // The estimate only reads no texts: exact here, where only the string list has a zero.
        if (i == 10)
            EXPECT_GT(params.estimateSerializationSize(), params.getSerializationSize());
        else
            EXPECT_EQ(params.estimateSerializationSize(), params.getSerializationSize()) << "value of code " << i;
    }
}

struct CutCase
{
    std::size_t whole;      // vertices the stream holds whole
    std::size_t extraBytes; // bytes of the next vertex before the end of the stream
};

// A vertex list that declares more vertices than the stream holds fails, and keeps the vertices
// read: the whole ones, plus one whose last component alone is cut short (it reads as zero).
template <typename T>
void checkCutVertexList(std::int64_t code, std::size_t componentSize)
{
    const CutCase cases[] = {
        { 0, 0 }, { 3, 0 }, { 3, componentSize }, { 3, 2 * componentSize }, { 3, 2 * componentSize + 1 },
        { 40, 3 * componentSize - 1 },
    };
    for (const CutCase& c : cases)
    {
        // x and y whole and any byte of z: z reads as zero and the vertex counts.
        const std::size_t expectRead = c.whole + (c.extraBytes > 2 * componentSize ? 1 : 0);
        Bytes bytes;
        bytes.i64(static_cast<std::int64_t>(c.whole + 2)).i64(code);
        appendComponents<T>(bytes, c.whole + 1);
        bytes.cut(3 * componentSize - c.extraBytes);

        juce::MemoryInputStream stream(bytes.bytes().data(), bytes.size(), false);
        std::vector<data::Triplet> out;
        EXPECT_EQ(PropertiesEx::streamInTripletArray(stream, out), 0u) << c.whole << "+" << c.extraBytes;
        ASSERT_EQ(out.size(), expectRead) << c.whole << "+" << c.extraBytes;
        if (c.whole > 0)
            EXPECT_TRUE(std::holds_alternative<T>(out[c.whole - 1].z));
        EXPECT_TRUE(stream.isExhausted());
    }
}

TEST(PropertiesExRuns, VertexListCutShortKeepsTheVerticesRead)
{
    checkCutVertexList<double>(6, 8);
    checkCutVertexList<std::int32_t>(1, 4);
    checkCutVertexList<bool>(0, 1);
}

// A double list whose last value is cut short reads it as 0 and counts its full 8 bytes, so that
// the block's total exceeds its size; one more declared value fails the list and empties it.
TEST(PropertiesExRuns, DoubleListCutShortReadsTheLastValueAsZeroOrFails)
{
    Bytes partialLast;
    partialLast.i64(3).f64(1.0).f64(2.0).raw("abc");
    juce::MemoryInputStream first(partialLast.bytes().data(), partialLast.size(), false);
    ComplexVariant value;
    EXPECT_EQ(PropertiesEx::streamInComplexVariants(first, data::ComplexType::DoubleArray, value), 8u + 3 * 8);
    EXPECT_EQ(std::get<std::vector<double>>(value), (std::vector<double>{ 1.0, 2.0, 0.0 }));

    Bytes missing;
    missing.i64(4).f64(1.0).f64(2.0).raw("abc");
    juce::MemoryInputStream second(missing.bytes().data(), missing.size(), false);
    EXPECT_EQ(PropertiesEx::streamInComplexVariants(second, data::ComplexType::DoubleArray, value), 0u);
    EXPECT_TRUE(std::get<std::vector<double>>(value).empty());
}

// UIDs, strings and datum values stop the same way.
TEST(PropertiesExRuns, UidStringAndDatumListsCutShortFail)
{
    Bytes uids;
    uids.i64(3).u64(1).u64(2);
    juce::MemoryInputStream uidStream(uids.bytes().data(), uids.size(), false);
    std::vector<std::uint64_t> uidList{ 99 };
    EXPECT_EQ(PropertiesEx::streamInUInt64Vector(uidStream, uidList, 0), 0u);
    EXPECT_TRUE(uidList.empty());

    // The last text has no zero byte: it runs to the end and counts one byte more.
    Bytes texts;
    texts.i64(2).text("ab").raw("cd");
    juce::MemoryInputStream textStream(texts.bytes().data(), texts.size(), false);
    std::vector<std::string> textList;
    EXPECT_EQ(PropertiesEx::streamInStringVector(textStream, textList, 0), 8u + 3 + 3);
    EXPECT_EQ(textList, (std::vector<std::string>{ "ab", "cd" }));

    Bytes texts3;
    texts3.i64(3).text("ab").text("cd");
    juce::MemoryInputStream text3Stream(texts3.bytes().data(), texts3.size(), false);
    EXPECT_EQ(PropertiesEx::streamInStringVector(text3Stream, textList, 0), 0u);
    EXPECT_TRUE(textList.empty());

    Bytes datum;
    datum.i64(7).i64(3).f64(1.0).f64(2.0);
    juce::MemoryInputStream datumStream(datum.bytes().data(), datum.size(), false);
    data::PropertyDatum out;
    EXPECT_EQ(PropertiesEx::streamInDatum(datumStream, out), 0u);
    EXPECT_EQ(out.type, 7);
    EXPECT_TRUE(out.data.empty());
}

// A data set reads its whole datums in one pass each; a datum cut short fails the data set and
// leaves it empty (UID 0, no datums), as before.
TEST(PropertiesExRuns, DataSetReadsWholeDatumsAndFailsOnOneCutShort)
{
    Bytes whole;
    whole.u64(77).i64(2).i64(1).i64(2).f64(1.5).f64(2.5).i64(4).i64(0);
    juce::MemoryInputStream wholeStream(whole.bytes().data(), whole.size(), false);
    data::PropertyDataSet set;
    EXPECT_EQ(PropertiesEx::streamInDataSet(wholeStream, set), whole.size());
    EXPECT_EQ(set.uid, 77u);
    ASSERT_EQ(set.datums.size(), 2u);
    EXPECT_EQ(set.datums[0].type, 1);
    EXPECT_EQ(set.datums[0].data, (std::vector<double>{ 1.5, 2.5 }));
    EXPECT_EQ(set.datums[1].type, 4);
    EXPECT_TRUE(set.datums[1].data.empty());

    Bytes cut;
    cut.u64(77).i64(2).i64(1).i64(1).f64(1.5).i64(4).i64(3).f64(1.0);
    juce::MemoryInputStream cutStream(cut.bytes().data(), cut.size(), false);
    EXPECT_EQ(PropertiesEx::streamInDataSet(cutStream, set), 0u);
    EXPECT_EQ(set.uid, 0u);
    EXPECT_TRUE(set.datums.empty());
}

} // namespace
} // namespace velmora::test
