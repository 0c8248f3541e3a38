#include "api/communication/data/PropertiesEx.h"

#include "api/communication/data/CodecBytes.h"
#include "api/communication/data/CodecLog.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace velmora::communication::data {

using velmora::data::ComplexTupleVariant;
using velmora::data::PropertyData;

namespace {

constexpr std::uint64_t countBytes = 8;

bool isPrimitiveCode(std::int64_t code)
{
    return code >= 0 && code <= 7;
}

bool isComplexCode(std::int64_t code)
{
    return code >= 8 && code <= 20;
}

template <typename Variant>
std::int64_t typeCode(const Variant& value)
{
    return value.valueless_by_exception() ? -1 : static_cast<std::int64_t>(value.index());
}

// Moves a value into a wider variant, keeping its alternative.
template <typename Target, typename Source>
Target widen(Source&& value)
{
    return std::visit(
        [](auto&& alternative) {
            using Alternative = std::decay_t<decltype(alternative)>;
            return Target(std::in_place_type<Alternative>, std::move(alternative));
        },
        std::move(value));
}

//==============================================================================
// Writing. Every writer is a template over its sink: codec::BufferedWriter writes the bytes,
// codec::ByteCounter only counts them, so the size of a block and its bytes cannot disagree.

template <typename Sink>
void writeText(Sink& sink, const std::string& text)
{
    // Up to an embedded zero byte, then the terminating zero.
    sink.text(text);
}

template <typename Sink>
void writeCount(Sink& sink, std::uint64_t count)
{
    sink.value(static_cast<std::int64_t>(count));
}

template <typename Sink>
void writeValue(Sink& s, const std::string& v)
{
    writeText(s, v);
}

template <typename Sink, typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
void writeValue(Sink& s, T v)
{
    s.value(v);
}

// A valueless primitive is written as nothing.
template <typename Sink>
void writePrimitive(Sink& sink, const PrimitiveVariant& value)
{
    if (const double* d = std::get_if<double>(&value))
        sink.value(*d); // the common case, without a visit
    else if (!value.valueless_by_exception())
        std::visit([&sink](const auto& v) { writeValue(sink, v); }, value);
}

template <typename Sink>
void writeTripletBody(Sink& sink, const velmora::data::Triplet& t)
{
    writePrimitive(sink, t.x);
    writePrimitive(sink, t.y);
    writePrimitive(sink, t.z);
}

// The count; when there are vertices, the component code of the first vertex's x and every
// vertex without codes. An empty list is the count alone.
template <typename Sink>
void writeVertices(Sink& sink, const std::vector<velmora::data::Triplet>& vertices)
{
    writeCount(sink, vertices.size());
    if (vertices.empty())
        return;
    sink.value(typeCode(vertices.front().x));
    for (const auto& vertex : vertices)
        writeTripletBody(sink, vertex);
}

template <typename Sink>
void writeValue(Sink& s, const velmora::data::Triplet& t)
{
    s.value(typeCode(t.x));
    writeTripletBody(s, t);
}

template <typename Sink>
void writeValue(Sink& s, const velmora::data::Face& face)
{
    s.value(face.mask);
    writeVertices(s, face.vertices);
}

template <typename Sink>
void writeStrings(Sink& s, const std::vector<std::string>& strings, bool withCount)
{
    if (withCount)
        writeCount(s, strings.size());
    for (const auto& text : strings)
        writeText(s, text);
}

template <typename Sink>
void writeValue(Sink& s, const std::vector<std::string>& v)
{
    writeStrings(s, v, true);
}

template <typename Sink>
void writeValue(Sink& s, const std::vector<std::uint64_t>& v)
{
    writeCount(s, v.size());
    s.run(v.data(), v.size());
}

template <typename Sink>
void writeValue(Sink& s, const std::vector<double>& v)
{
    writeCount(s, v.size());
    s.run(v.data(), v.size());
}

template <typename Sink>
void writeValue(Sink& s, const std::vector<velmora::data::Face>& faces)
{
    writeCount(s, faces.size());
    for (const auto& face : faces)
        writeValue(s, face);
}

template <typename Sink>
void writeValue(Sink& s, const std::vector<velmora::data::Triplet>& v)
{
    writeVertices(s, v);
}

template <typename Sink>
void writeValue(Sink& s, const math::BBox& box)
{
    const double corners[6] = { box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z };
    s.run(corners, 6);
}

template <typename Sink>
void writeValue(Sink& s, const velmora::data::PropertyDatum& datum)
{
    s.value(datum.type);
    writeValue(s, datum.data);
}

template <typename Sink>
void writeValue(Sink& s, const velmora::data::PropertyDataSet& dataSet)
{
    s.value(dataSet.uid);
    writeCount(s, dataSet.datums.size());
    for (const auto& datum : dataSet.datums)
        writeValue(s, datum);
}

template <typename Sink>
void writeValue(Sink& s, const PropertyData& data)
{
    writeCount(s, data.dataSets.size());
    for (const auto& dataSet : data.dataSets)
        writeValue(s, dataSet);
}

template <typename Sink>
void writeValue(Sink& s, const math::Mat4& m)
{
    const auto& elements = m.getElements();
    s.run(elements.data(), elements.size());
}

template <typename Sink>
void writeValue(Sink& sink, const velmora::data::PropertyTable& table)
{
    PropertiesEx::writeTable(sink, table);
}

template <typename Sink>
void writeValue(Sink& sink, const velmora::data::PropertyTuple& tuple)
{
    PropertiesEx::writeTuple(sink, tuple);
}

template <typename Sink>
void writeValue(Sink& sink, const std::vector<ComplexTupleVariant>& list)
{
    writeCount(sink, list.size());
    for (const auto& element : list)
    {
        // The code goes out before a valueless element is refused.
        sink.value(typeCode(element));
        if (element.valueless_by_exception())
            throw std::invalid_argument("Invalid type");
        std::visit([&sink](const auto& v) { writeValue(sink, v); }, element);
    }
}

// Any value of codes 0-20 without its code; nothing for a valueless one.
template <typename Sink>
void writeComplex(Sink& sink, const ComplexVariant& value)
{
    if (!value.valueless_by_exception())
        std::visit([&sink](const auto& v) { writeValue(sink, v); }, value);
}

// The whole block: the entry count, then key, code and value of every entry.
template <typename Sink>
void writeBlock(Sink& sink, const velmora::data::Properties::Entries& entries)
{
    writeCount(sink, entries.size());
    for (const auto& [key, value] : entries)
    {
        writeText(sink, key);
        const std::int64_t code = typeCode(value);
        sink.value(code);
        if (code >= 0)
            std::visit([&sink](const auto& v) { writeValue(sink, v); }, value);
    }
}

//==============================================================================
// Reading. "Exhausted" means that the stream has no byte left. A fixed-size value cut short by
// the end of the stream reads as zero and still counts its full size.

bool exhausted(juce::MemoryInputStream& stream)
{
    return stream.isExhausted();
}

std::uint64_t readCount(juce::MemoryInputStream& stream)
{
    return static_cast<std::uint64_t>(stream.readInt64());
}

// The bytes up to the next zero byte (consumed too) or to the end of the stream.
std::string readText(juce::MemoryInputStream& stream)
{
    const auto total = static_cast<std::size_t>(stream.getDataSize());
    const auto position = std::min(static_cast<std::size_t>(stream.getPosition()), total);
    if (position == total)
        return {};
    const char* start = static_cast<const char*>(stream.getData()) + position;
    const std::size_t available = total - position;
    const void* zero = std::memchr(start, 0, available);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : available;
    stream.setPosition(static_cast<juce::int64>(position + length + (zero != nullptr ? 1 : 0)));
    return std::string(start, length);
}

velmora::data::Triplet intZeroTriplet()
{
    return velmora::data::Triplet(std::int32_t(0), std::int32_t(0), std::int32_t(0));
}

// A double that fails when the stream is exhausted before it.
bool readDouble(juce::MemoryInputStream& stream, double& out)
{
    if (exhausted(stream))
        return false;
    out = stream.readDouble();
    return true;
}

// Mask and vertex list; a face whose vertex list fails keeps the vertices read and mask 0.
std::uint64_t readFace(juce::MemoryInputStream& stream, velmora::data::Face& face)
{
    const auto mask = static_cast<std::uint64_t>(stream.readInt64());
    std::vector<velmora::data::Triplet> vertices;
    const std::uint64_t bytes = PropertiesEx::streamInTripletArray(stream, vertices);
    face.mask = bytes == 0 ? 0 : mask;
    face.vertices = std::move(vertices);
    return bytes == 0 ? 0 : 8 + bytes;
}

// Appends count values read by readOne, each adding the bytes readOne answers. False, with list
// emptied, when the stream is exhausted before a value: a hostile count ends at the end of the
// data. A value that readOne fails to read is no failure here; readOne says what it adds.
template <typename List, typename ReadOne>
bool readValues(juce::MemoryInputStream& stream, std::uint64_t count, List& list, std::uint64_t& bytes,
                ReadOne readOne)
{
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (exhausted(stream))
        {
            list.clear();
            return false;
        }
        bytes += readOne(list);
    }
    return true;
}

// One number of a list read on its own: only ever the last, cut short by the end of the stream,
// which reads as zero and still counts its full size.
template <typename T>
T readNumber(juce::MemoryInputStream& stream)
{
    if constexpr (std::is_same_v<T, double>)
        return stream.readDouble();
    else
        return static_cast<T>(stream.readInt64());
}

// count numbers appended to list: the run that the stream holds whole in one copy, then the rest
// one by one, which only ever meets the end of the stream. Fails as readValues does.
template <typename T>
bool readNumbers(juce::MemoryInputStream& stream, std::uint64_t count, std::vector<T>& list, std::uint64_t& bytes)
{
    const std::size_t run = codec::appendRun(stream, count, list);
    bytes += run * sizeof(T);
    return readValues(stream, count - run, list, bytes, [&stream](std::vector<T>& values) {
        values.push_back(readNumber<T>(stream));
        return std::uint64_t(sizeof(T));
    });
}

// count strings appended to list, read straight from the stream's buffer; each is the bytes up
// to its zero byte, or to the end of the stream, and counts its length + 1. Fails as readValues
// does.
bool readStrings(juce::MemoryInputStream& stream, std::uint64_t count, std::vector<std::string>& list,
                 std::uint64_t& bytes)
{
    codec::InputView view(stream);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (view.remaining() == 0)
        {
            view.commit();
            list.clear();
            return false;
        }
        const char* start = view.current();
        const void* zero = std::memchr(start, 0, view.remaining());
        const std::size_t length =
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : view.remaining();
        list.emplace_back(start, length);
        view.skip(length + 1);
        bytes += length + 1;
    }
    view.commit();
    return true;
}

// A count, then count values read by readAll(count, list, bytes). The count of an empty list may
// end the stream.
template <typename T, typename ReadAll>
std::uint64_t readCountedList(juce::MemoryInputStream& stream, std::vector<T>& out, ReadAll readAll)
{
    out.clear();
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = countBytes;
    return readAll(count, out, bytes) ? bytes : 0;
}

// n values without a count; for n = 0 a counted list.
template <typename T, typename ReadAll>
std::uint64_t readList(juce::MemoryInputStream& stream, std::vector<T>& out, unsigned long n, ReadAll readAll)
{
    if (n == 0)
        return readCountedList(stream, out, readAll);
    out.clear();
    std::uint64_t bytes = 0;
    return readAll(n, out, bytes) ? bytes : 0;
}

template <typename T>
auto numbersReader(juce::MemoryInputStream& stream)
{
    return [&stream](std::uint64_t count, std::vector<T>& list, std::uint64_t& bytes) {
        return readNumbers(stream, count, list, bytes);
    };
}

std::uint64_t readDoubles(juce::MemoryInputStream& stream, std::vector<double>& out)
{
    return readCountedList(stream, out, numbersReader<double>(stream));
}

// count triplets whose components all have the fixed-size type T, taken whole from the stream.
template <typename T>
void appendTriplets(const char* p, std::size_t count, std::vector<velmora::data::Triplet>& out)
{
    // Built in place: a default triplet holds three bools, which emplace replaces without moving
    // a variant.
    for (std::size_t i = 0; i < count; ++i, p += 3 * sizeof(T))
    {
        velmora::data::Triplet& t = out.emplace_back();
        t.x.emplace<T>(codec::load<T>(p));
        t.y.emplace<T>(codec::load<T>(p + sizeof(T)));
        t.z.emplace<T>(codec::load<T>(p + 2 * sizeof(T)));
    }
}

// Appends up to count vertices of component code code that the stream holds whole, in one pass
// over the stream's buffer, adds their bytes and returns how many; 0 for strings and unknown
// codes, which are read one by one.
std::size_t appendVertexRun(juce::MemoryInputStream& stream, std::int64_t code, std::uint64_t count,
                            std::vector<velmora::data::Triplet>& out, std::uint64_t& bytes)
{
    static constexpr std::size_t componentSizes[] = { 1, 4, 8, 4, 8, 4, 8 };
    if (code < 0 || code > 6)
        return 0;
    const std::size_t vertexSize = 3 * componentSizes[code];
    codec::InputView view(stream);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, view.remaining() / vertexSize));
    codec::reserveRun(out, n);
    const char* p = view.current();
    switch (code)
    {
        case 0: appendTriplets<bool>(p, n, out); break;
        case 1: appendTriplets<std::int32_t>(p, n, out); break;
        case 2: appendTriplets<std::int64_t>(p, n, out); break;
        case 3: appendTriplets<std::uint32_t>(p, n, out); break;
        case 4: appendTriplets<std::uint64_t>(p, n, out); break;
        case 5: appendTriplets<float>(p, n, out); break;
        default: appendTriplets<double>(p, n, out); break;
    }
    view.skip(n * vertexSize);
    view.commit();
    bytes += n * vertexSize;
    return n;
}

// A datum whose tag, count and values all lie in the view, read from the stream's buffer in one
// pass: its bytes, or 0 (nothing read) when it does not lie there whole, for the datum reader to
// read as it reads every datum. The caller commits the view.
std::uint64_t readWholeDatum(codec::InputView& view, velmora::data::PropertyDatum& out)
{
    if (view.remaining() < 2 * countBytes)
        return 0;
    const char* p = view.current();
    const auto count = codec::load<std::uint64_t>(p + 8);
    if (count > (view.remaining() - 2 * countBytes) / sizeof(double))
        return 0;
    out.type = codec::load<std::int64_t>(p);
    const codec::LoadIterator<double> first(p + 2 * countBytes);
    out.data.assign(first, first + static_cast<std::ptrdiff_t>(count));
    const std::uint64_t bytes = 2 * countBytes + count * sizeof(double);
    view.skip(static_cast<std::size_t>(bytes));
    return bytes;
}

// readFaces and readData, unlike readCountedList, read an exhausted stream as a zero count.
std::uint64_t readFaces(juce::MemoryInputStream& stream, std::vector<velmora::data::Face>& out)
{
    out.clear();
    std::uint64_t bytes = countBytes;
    const std::uint64_t count = readCount(stream);
    const auto readOne = [&stream](std::vector<velmora::data::Face>& faces) {
        velmora::data::Face face;
        // A face that fails is kept as its reader left it and adds no bytes.
        const std::uint64_t faceBytes = readFace(stream, face);
        faces.push_back(std::move(face));
        return faceBytes;
    };
    return readValues(stream, count, out, bytes, readOne) ? bytes : 0;
}

std::uint64_t readData(juce::MemoryInputStream& stream, PropertyData& out)
{
    out.dataSets.clear();
    std::uint64_t bytes = countBytes;
    const std::uint64_t count = readCount(stream);
    const auto readOne = [&stream](std::vector<velmora::data::PropertyDataSet>& dataSets) {
        velmora::data::PropertyDataSet dataSet;
        // A data set that fails is kept empty and adds no bytes.
        const std::uint64_t dataSetBytes = PropertiesEx::streamInDataSet(stream, dataSet);
        dataSets.push_back(std::move(dataSet));
        return dataSetBytes;
    };
    return readValues(stream, count, out.dataSets, bytes, readOne) ? bytes : 0;
}

// Six doubles, the corners in any order; stored as component-wise minimum and maximum.
std::uint64_t readBox(juce::MemoryInputStream& stream, math::BBox& out)
{
    double v[6] = {};
    for (double& component : v)
    {
        if (!readDouble(stream, component))
        {
            out = math::BBox();
            return 0;
        }
    }
    out.min = { std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5]) };
    out.max = { std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5]) };
    return 48;
}

std::uint64_t readMatrix(juce::MemoryInputStream& stream, math::Mat4& out)
{
    math::Mat4 m = math::Mat4::zero();
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (!readDouble(stream, m[i]))
        {
            out = math::Mat4::zero();
            return 0;
        }
    }
    out = m;
    return 128;
}

// Reads the value of a known code into the variant that holds it in the block.
template <typename Target>
std::uint64_t readEntryValue(juce::MemoryInputStream& stream, std::int64_t code, Target& out)
{
    if (isPrimitiveCode(code))
    {
        PrimitiveVariant value;
        const std::uint64_t bytes = PropertiesEx::streamInPrimitive(stream, static_cast<velmora::data::PrimitiveType>(code), value);
        out = widen<Target>(std::move(value));
        return bytes;
    }
    ComplexVariant value;
    const std::uint64_t bytes = PropertiesEx::streamInComplexVariants(stream, static_cast<velmora::data::ComplexType>(code), value);
    out = widen<Target>(std::move(value));
    return bytes;
}

} // namespace

//==============================================================================
// Writers

// A table without header or without rows is a single zero. The column codes are those of row
// 0's cells; later rows hold the same alternatives.
template <typename Sink>
void PropertiesEx::writeTable(Sink& sink, const PropertyTable& table)
{
    std::lock_guard<const Lock> guard(table.lock);
    if (table.header.empty() || table.rows.empty())
    {
        writeCount(sink, 0);
        return;
    }
    writeCount(sink, table.rows.size());
    writeCount(sink, table.header.size());
    writeStrings(sink, table.header, false);
    for (const auto& cell : table.rows.front())
        sink.value(typeCode(cell));
    for (const auto& row : table.rows)
        for (const auto& cell : row)
            writePrimitive(sink, cell);
}

template <typename Sink>
void PropertiesEx::writeTuple(Sink& sink, const PropertyTuple& tuple)
{
    std::lock_guard<const Lock> guard(tuple.lock);
    writeCount(sink, tuple.values.size());
    for (const auto& element : tuple.values)
    {
        sink.value(typeCode(element));
        writeComplex(sink, element);
    }
}

bool PropertiesEx::streamOutPrimitive(juce::MemoryOutputStream& stream, const PropertyVariant& value)
{
    if (!isPrimitiveCode(typeCode(value)))
        return false;
    codec::BufferedWriter writer(stream);
    std::visit(
        [&writer](const auto& v) {
            if constexpr (std::is_constructible_v<PrimitiveVariant, std::in_place_type_t<std::decay_t<decltype(v)>>, decltype(v)>)
                writeValue(writer, v);
        },
        value);
    writer.flush();
    return true;
}

void PropertiesEx::streamOutTriplet(juce::MemoryOutputStream& stream, const Triplet& triplet)
{
    codec::BufferedWriter writer(stream);
    writeTripletBody(writer, triplet);
    writer.flush();
}

void PropertiesEx::streamOutStringVector(juce::MemoryOutputStream& stream, const std::vector<std::string>& strings,
                                         bool withCount)
{
    codec::BufferedWriter writer(stream);
    writeStrings(writer, strings, withCount);
    writer.flush();
}

bool PropertiesEx::streamOutComplexVariants(juce::MemoryOutputStream& stream, const ComplexVariant& value)
{
    if (value.valueless_by_exception())
        return false;
    codec::BufferedWriter writer(stream);
    writeComplex(writer, value);
    writer.flush();
    return isPrimitiveCode(typeCode(value));
}

void PropertiesEx::streamOutTable(juce::MemoryOutputStream& stream, const PropertyTable& table)
{
    codec::BufferedWriter writer(stream);
    writeTable(writer, table);
    writer.flush();
}

void PropertiesEx::streamOutTuple(juce::MemoryOutputStream& stream, const PropertyTuple& tuple)
{
    codec::BufferedWriter writer(stream);
    writeTuple(writer, tuple);
    writer.flush();
}

std::uint64_t PropertiesEx::getSerializationSize() const
{
    std::lock_guard<const Lock> guard(lock);
    codec::ByteCounter counter;
    writeBlock(counter, entries);
    return counter.total;
}

std::uint64_t PropertiesEx::estimateSerializationSize() const
{
    std::lock_guard<const Lock> guard(lock);
    codec::ByteEstimator estimator;
    writeBlock(estimator, entries);
    return estimator.total;
}

void PropertiesEx::serialize(juce::MemoryOutputStream& stream) const
{
    std::lock_guard<const Lock> guard(lock);
    codec::BufferedWriter writer(stream);
    writeBlock(writer, entries);
    writer.flush();
}

//==============================================================================
// Readers

std::uint64_t PropertiesEx::streamInPrimitive(juce::MemoryInputStream& stream, PrimitiveType code, PrimitiveVariant& out)
{
    if (exhausted(stream))
        return 0;
    switch (code)
    {
        case PrimitiveType::Bool: out.emplace<bool>(stream.readBool()); return 1;
        case PrimitiveType::Int: out.emplace<std::int32_t>(stream.readInt()); return 4;
        case PrimitiveType::Int64: out.emplace<std::int64_t>(stream.readInt64()); return 8;
        case PrimitiveType::UInt: out.emplace<std::uint32_t>(static_cast<std::uint32_t>(stream.readInt())); return 4;
        case PrimitiveType::UInt64: out.emplace<std::uint64_t>(static_cast<std::uint64_t>(stream.readInt64())); return 8;
        case PrimitiveType::Float: out.emplace<float>(stream.readFloat()); return 4;
        case PrimitiveType::Double: out.emplace<double>(stream.readDouble()); return 8;
        case PrimitiveType::String:
        {
            // Counts the zero byte even when the stream ends before it, so that a text cut short
            // makes the block's total exceed its size.
            std::string text = readText(stream);
            const std::uint64_t bytes = text.size() + 1;
            out.emplace<std::string>(std::move(text));
            return bytes;
        }
    }
    return 0;
}

std::uint64_t PropertiesEx::streamInTriplet(juce::MemoryInputStream& stream, PrimitiveType code, Triplet& out)
{
    PrimitiveVariant x, y, z;
    const std::uint64_t bx = streamInPrimitive(stream, code, x);
    const std::uint64_t by = bx == 0 ? 0 : streamInPrimitive(stream, code, y);
    const std::uint64_t bz = by == 0 ? 0 : streamInPrimitive(stream, code, z);
    if (bz == 0)
    {
        out = intZeroTriplet();
        return 0;
    }
    out = Triplet(std::move(x), std::move(y), std::move(z));
    return bx + by + bz;
}

std::uint64_t PropertiesEx::streamInTripletArray(juce::MemoryInputStream& stream, std::vector<Triplet>& out)
{
    out.clear();
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    if (exhausted(stream))
        return 0;
    // The component code is read even for an empty list, which the writer ends after the count.
    const std::int64_t rawCode = stream.readInt64();
    const auto code = static_cast<PrimitiveType>(rawCode);
    std::uint64_t bytes = 2 * countBytes;
    // Whole vertices of fixed-size components in one run; what is left (strings, or a vertex cut
    // short by the end of the stream) one by one.
    const std::size_t run = appendVertexRun(stream, rawCode, count, out, bytes);
    for (std::uint64_t i = run; i < count; ++i)
    {
        Triplet vertex;
        const std::uint64_t vertexBytes = streamInTriplet(stream, code, vertex);
        if (vertexBytes == 0)
            return 0;
        out.push_back(std::move(vertex));
        bytes += vertexBytes;
    }
    return bytes;
}

std::uint64_t PropertiesEx::streamInStringVector(juce::MemoryInputStream& stream, std::vector<std::string>& out,
                                                 unsigned long n)
{
    return readList(stream, out, n, [&stream](std::uint64_t count, std::vector<std::string>& list, std::uint64_t& bytes) {
        return readStrings(stream, count, list, bytes);
    });
}

std::uint64_t PropertiesEx::streamInUInt64Vector(juce::MemoryInputStream& stream, std::vector<std::uint64_t>& out,
                                                 unsigned long n)
{
    return readList(stream, out, n, numbersReader<std::uint64_t>(stream));
}

std::uint64_t PropertiesEx::streamInDatum(juce::MemoryInputStream& stream, PropertyDatum& out)
{
    if (exhausted(stream))
        return 0;
    out.type = stream.readInt64();
    out.data.clear();
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = 2 * countBytes;
    return readNumbers(stream, count, out.data, bytes) ? bytes : 0;
}

std::uint64_t PropertiesEx::streamInDataSet(juce::MemoryInputStream& stream, PropertyDataSet& out)
{
    out = PropertyDataSet();
    if (exhausted(stream))
        return 0;
    const auto uid = static_cast<std::uint64_t>(stream.readInt64());
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = 2 * countBytes;
    PropertyDataSet dataSet;
    dataSet.uid = uid;
    codec::InputView view(stream);
    // Room for as many datums as the stream can hold (16 bytes each at least), never more.
    dataSet.datums.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(view.remaining() / 16))));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        PropertyDatum datum;
        std::uint64_t datumBytes = readWholeDatum(view, datum);
        if (datumBytes == 0)
        {
            view.commit();
            datumBytes = streamInDatum(stream, datum);
            view.resync();
        }
        if (datumBytes == 0)
            return 0;
        dataSet.datums.push_back(std::move(datum));
        bytes += datumBytes;
    }
    view.commit();
    out = std::move(dataSet);
    return bytes;
}

std::uint64_t PropertiesEx::streamInTable(juce::MemoryInputStream& stream, PropertyTable& out)
{
    out = PropertyTable();
    if (exhausted(stream))
        return 0;
    const std::uint64_t rowCount = readCount(stream);
    // The writer sends a table without header or without rows as this zero alone (a table with
    // rows always has a row count above zero): it is read as an empty table, not taken as the start
    // of a column list that would swallow the bytes after it.
    if (rowCount == 0)
        return countBytes;
    const std::uint64_t columnCount = readCount(stream);

    // With a column count of 0 the names and the codes carry counts of their own.
    std::vector<std::string> names;
    const std::uint64_t nameBytes = streamInStringVector(stream, names, columnCount);
    if (nameBytes == 0)
        return 0;
    std::vector<std::uint64_t> codes;
    const std::uint64_t codeBytes = streamInUInt64Vector(stream, codes, columnCount);
    if (codeBytes == 0)
        return 0;
    // Every column read needs a code of its own.
    if (codes.size() != names.size())
        return 0;

    PropertyTable table;
    table.header = std::move(names);
    std::uint64_t bytes = 2 * countBytes + nameBytes + codeBytes;
    if (!table.header.empty())
    {
        for (std::uint64_t r = 0; r < rowCount; ++r)
        {
            PropertyTable::Row row;
            for (std::size_t c = 0; c < table.header.size(); ++c)
            {
                PrimitiveVariant cell;
                const std::uint64_t cellBytes =
                    streamInPrimitive(stream, static_cast<PrimitiveType>(codes[c]), cell);
                if (cellBytes == 0)
                    return 0;
                row.push_back(std::move(cell));
                bytes += cellBytes;
            }
            table.addRow(row);
        }
    }
    out = std::move(table);
    return bytes;
}

std::uint64_t PropertiesEx::streamInComplexVariants(juce::MemoryInputStream& stream, ComplexType code, ComplexVariant& out)
{
    if (exhausted(stream))
        return 0;
    // After a failure the target still holds what the reader left.
    switch (code)
    {
        case ComplexType::Triplet:
        {
            const auto componentCode = static_cast<PrimitiveType>(stream.readInt64());
            Triplet triplet = intZeroTriplet();
            const std::uint64_t bytes = streamInTriplet(stream, componentCode, triplet);
            out = std::move(triplet);
            return bytes == 0 ? 0 : 8 + bytes;
        }
        case ComplexType::Face:
        {
            Face face;
            const std::uint64_t bytes = readFace(stream, face);
            out = std::move(face);
            return bytes;
        }
        case ComplexType::StringArray:
        {
            std::vector<std::string> strings;
            const std::uint64_t bytes = streamInStringVector(stream, strings, 0);
            out = std::move(strings);
            return bytes;
        }
        case ComplexType::UIDArray:
        {
            std::vector<std::uint64_t> uids;
            const std::uint64_t bytes = streamInUInt64Vector(stream, uids, 0);
            out = std::move(uids);
            return bytes;
        }
        case ComplexType::FaceArray:
        {
            std::vector<Face> faces;
            const std::uint64_t bytes = readFaces(stream, faces);
            out = std::move(faces);
            return bytes;
        }
        case ComplexType::Vertices:
        {
            std::vector<Triplet> vertices;
            const std::uint64_t bytes = streamInTripletArray(stream, vertices);
            out = std::move(vertices);
            return bytes;
        }
        case ComplexType::Table:
        {
            PropertyTable table;
            const std::uint64_t bytes = streamInTable(stream, table);
            out.emplace<PropertyTable>(std::move(table));
            return bytes;
        }
        case ComplexType::BoundingBox:
        {
            math::BBox box;
            const std::uint64_t bytes = readBox(stream, box);
            out = std::move(box);
            return bytes;
        }
        case ComplexType::Data:
        {
            PropertyData data;
            const std::uint64_t bytes = readData(stream, data);
            out = std::move(data);
            return bytes;
        }
        case ComplexType::DataSet:
        {
            PropertyDataSet dataSet;
            const std::uint64_t bytes = streamInDataSet(stream, dataSet);
            out = std::move(dataSet);
            return bytes;
        }
        case ComplexType::Datum:
        {
            PropertyDatum datum;
            const std::uint64_t bytes = streamInDatum(stream, datum);
            out = std::move(datum);
            return bytes;
        }
        case ComplexType::Matrix:
        {
            math::Mat4 matrix = math::Mat4::zero();
            const std::uint64_t bytes = readMatrix(stream, matrix);
            out = matrix;
            return bytes;
        }
        case ComplexType::DoubleArray:
        {
            std::vector<double> values;
            const std::uint64_t bytes = readDoubles(stream, values);
            out = std::move(values);
            return bytes;
        }
    }
    return 0;
}

std::uint64_t PropertiesEx::streamInTuple(juce::MemoryInputStream& stream, PropertyTuple& tuple)
{
    std::lock_guard<const Lock> guard(tuple.lock);
    tuple.values.clear();
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = countBytes;
    // A tuple cut short by the end of the stream keeps the elements read.
    for (std::uint64_t i = 0; i < count && !exhausted(stream); ++i)
    {
        const std::int64_t code = stream.readInt64();
        // An element whose code is unknown is read as false of no bytes.
        ComplexVariant element;
        std::uint64_t elementBytes = 0;
        if (isPrimitiveCode(code) || isComplexCode(code))
            elementBytes = readEntryValue(stream, code, element);
        tuple.values.push_back(std::move(element));
        bytes += countBytes + elementBytes;
    }
    return bytes;
}

std::uint64_t PropertiesEx::streamInTupleList(juce::MemoryInputStream& stream, std::vector<ComplexTupleVariant>& out)
{
    out.clear();
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = countBytes;
    // A list cut short by the end of the stream keeps the elements read; an element that fails
    // is kept as its reader left it.
    for (std::uint64_t i = 0; i < count && !exhausted(stream); ++i)
    {
        const std::int64_t code = stream.readInt64();
        ComplexTupleVariant element;
        std::uint64_t elementBytes = 0;
        if (code == velmora::data::tupleTypeCode)
        {
            PropertyTuple tuple;
            elementBytes = streamInTuple(stream, tuple);
            element.emplace<PropertyTuple>(std::move(tuple));
        }
        else if (isPrimitiveCode(code) || isComplexCode(code))
        {
            elementBytes = readEntryValue(stream, code, element);
        }
        else
        {
            // An element the list cannot hold makes the list unreadable.
            out.clear();
            return 0;
        }
        out.push_back(std::move(element));
        bytes += countBytes + elementBytes;
    }
    return bytes;
}

std::uint64_t PropertiesEx::unserialize(juce::MemoryInputStream& stream, unsigned long size)
{
    std::lock_guard<const Lock> guard(lock);
    if (size == 0)
        return 0;
    const std::uint64_t entryCount = readCount(stream);
    if (entryCount == 0)
        return countBytes;
    if (size < countBytes)
        return 0;

    const auto fail = [this]() -> std::uint64_t {
        entries.clear();
        return 0;
    };

    std::uint64_t consumed = countBytes;
    for (std::uint64_t i = 0; i < entryCount; ++i)
    {
        // The end of the stream reads as an empty key too.
        std::string key = readText(stream);
        if (key.empty())
        {
            CodecLog::write("Unserializing an invalid type - empty param name.");
            return fail();
        }
        consumed += key.size() + 1;
        const std::int64_t code = stream.readInt64();
        consumed += countBytes;

        PropertyVariant value;
        std::uint64_t valueBytes = 0;
        if (isPrimitiveCode(code) || isComplexCode(code))
        {
            valueBytes = readEntryValue(stream, code, value);
        }
        else if (code == velmora::data::tupleTypeCode && !exhausted(stream))
        {
            PropertyTuple tuple;
            valueBytes = streamInTuple(stream, tuple);
            value.emplace<PropertyTuple>(std::move(tuple));
        }
        else if (code == velmora::data::tupleListTypeCode && !exhausted(stream))
        {
            std::vector<ComplexTupleVariant> list;
            valueBytes = streamInTupleList(stream, list);
            value = std::move(list);
        }
        if (valueBytes == 0)
        {
            streamOutError(key, static_cast<unsigned long long>(code));
            return fail();
        }
        consumed += valueBytes;
        if (consumed > size)
            return fail();

        // A key repeated in another case replaces the value and keeps its first spelling.
        auto found = entries.find(key);
        if (found != entries.end())
            found->second = std::move(value);
        else
            entries.emplace(std::move(key), std::move(value));
    }
    return consumed;
}

std::uint64_t PropertiesEx::getSizeOfPrimitive(const PrimitiveVariant& value)
{
    switch (typeCode(value))
    {
        case 0: return 1;
        case 1: case 3: case 5: return 4;
        case 2: case 4: case 6: return 8;
        case 7: return std::strlen(std::get<std::string>(value).c_str()) + 1;
        default: return 0;
    }
}

void PropertiesEx::streamOutError(const std::string& key, unsigned long long code)
{
    CodecLog::write("Unserializing an invalid type: " + key + " [" + std::to_string(code) + "]");
}

} // namespace velmora::communication::data
