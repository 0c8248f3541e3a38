#include "api/communication/data/PropertiesEx.h"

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
// Writing

void writeText(juce::MemoryOutputStream& stream, const std::string& text)
{
    // Up to an embedded zero byte, then the terminating zero.
    stream.write(text.data(), std::strlen(text.c_str()));
    stream.writeByte(0);
}

void writeCount(juce::MemoryOutputStream& stream, std::uint64_t count)
{
    stream.writeInt64(static_cast<juce::int64>(count));
}

void writeValue(juce::MemoryOutputStream& s, bool v) { s.writeBool(v); }
void writeValue(juce::MemoryOutputStream& s, std::int32_t v) { s.writeInt(v); }
void writeValue(juce::MemoryOutputStream& s, std::int64_t v) { s.writeInt64(v); }
void writeValue(juce::MemoryOutputStream& s, std::uint32_t v) { s.writeInt(static_cast<int>(v)); }
void writeValue(juce::MemoryOutputStream& s, std::uint64_t v) { s.writeInt64(static_cast<juce::int64>(v)); }
void writeValue(juce::MemoryOutputStream& s, float v) { s.writeFloat(v); }
void writeValue(juce::MemoryOutputStream& s, double v) { s.writeDouble(v); }
void writeValue(juce::MemoryOutputStream& s, const std::string& v) { writeText(s, v); }

// A valueless primitive is written as nothing.
void writePrimitive(juce::MemoryOutputStream& stream, const PrimitiveVariant& value)
{
    if (!value.valueless_by_exception())
        std::visit([&stream](const auto& v) { writeValue(stream, v); }, value);
}

void writeTripletBody(juce::MemoryOutputStream& stream, const velmora::data::Triplet& t)
{
    writePrimitive(stream, t.x);
    writePrimitive(stream, t.y);
    writePrimitive(stream, t.z);
}

// The count; when there are vertices, the component code of the first vertex's x and every
// vertex without codes. An empty list is the count alone.
void writeVertices(juce::MemoryOutputStream& stream, const std::vector<velmora::data::Triplet>& vertices)
{
    writeCount(stream, vertices.size());
    if (vertices.empty())
        return;
    stream.writeInt64(typeCode(vertices.front().x));
    for (const auto& vertex : vertices)
        writeTripletBody(stream, vertex);
}

void writeValue(juce::MemoryOutputStream& s, const velmora::data::Triplet& t)
{
    s.writeInt64(typeCode(t.x));
    writeTripletBody(s, t);
}

void writeValue(juce::MemoryOutputStream& s, const velmora::data::Face& face)
{
    s.writeInt64(static_cast<juce::int64>(face.mask));
    writeVertices(s, face.vertices);
}

void writeValue(juce::MemoryOutputStream& s, const std::vector<std::string>& v)
{
    PropertiesEx::streamOutStringVector(s, v, true);
}

void writeValue(juce::MemoryOutputStream& s, const std::vector<std::uint64_t>& v)
{
    writeCount(s, v.size());
    for (auto value : v)
        writeValue(s, value);
}

void writeValue(juce::MemoryOutputStream& s, const std::vector<double>& v)
{
    writeCount(s, v.size());
    for (auto value : v)
        s.writeDouble(value);
}

void writeValue(juce::MemoryOutputStream& s, const std::vector<velmora::data::Face>& faces)
{
    writeCount(s, faces.size());
    for (const auto& face : faces)
        writeValue(s, face);
}

void writeValue(juce::MemoryOutputStream& s, const std::vector<velmora::data::Triplet>& v)
{
    writeVertices(s, v);
}

void writeValue(juce::MemoryOutputStream& s, const math::BBox& box)
{
    for (double v : { box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z })
        s.writeDouble(v);
}

void writeValue(juce::MemoryOutputStream& s, const velmora::data::PropertyDatum& datum)
{
    s.writeInt64(datum.type);
    writeValue(s, datum.data);
}

void writeValue(juce::MemoryOutputStream& s, const velmora::data::PropertyDataSet& dataSet)
{
    s.writeInt64(static_cast<juce::int64>(dataSet.uid));
    writeCount(s, dataSet.datums.size());
    for (const auto& datum : dataSet.datums)
        writeValue(s, datum);
}

void writeValue(juce::MemoryOutputStream& s, const PropertyData& data)
{
    writeCount(s, data.dataSets.size());
    for (const auto& dataSet : data.dataSets)
        writeValue(s, dataSet);
}

void writeValue(juce::MemoryOutputStream& s, const math::Mat4& m)
{
    for (double v : m.getElements())
        s.writeDouble(v);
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

// A count, then count values read by readOne. The count of an empty list may end the stream.
template <typename T, typename ReadOne>
std::uint64_t readCountedList(juce::MemoryInputStream& stream, std::vector<T>& out, ReadOne readOne)
{
    out.clear();
    if (exhausted(stream))
        return 0;
    const std::uint64_t count = readCount(stream);
    std::uint64_t bytes = countBytes;
    return readValues(stream, count, out, bytes, readOne) ? bytes : 0;
}

// n values without a count; for n = 0 a counted list.
template <typename T, typename ReadOne>
std::uint64_t readList(juce::MemoryInputStream& stream, std::vector<T>& out, unsigned long n, ReadOne readOne)
{
    if (n == 0)
        return readCountedList(stream, out, readOne);
    out.clear();
    std::uint64_t bytes = 0;
    return readValues(stream, n, out, bytes, readOne) ? bytes : 0;
}

// The readOne of a list of doubles (a double list, a datum's values).
auto doubleReader(juce::MemoryInputStream& stream)
{
    return [&stream](std::vector<double>& values) {
        values.push_back(stream.readDouble());
        return std::uint64_t(8);
    };
}

std::uint64_t readDoubles(juce::MemoryInputStream& stream, std::vector<double>& out)
{
    return readCountedList(stream, out, doubleReader(stream));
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

// Writes any value without its code.
struct PropertiesEx::ValueWriter
{
    juce::MemoryOutputStream& stream;

    void operator()(const PropertyTable& table) const { streamOutTable(stream, table); }
    void operator()(const PropertyTuple& tuple) const { streamOutTuple(stream, tuple); }
    void operator()(const std::vector<ComplexTupleVariant>& list) const
    {
        writeCount(stream, list.size());
        for (const auto& element : list)
        {
            // The code goes out before a valueless element is refused.
            stream.writeInt64(typeCode(element));
            if (element.valueless_by_exception())
                throw std::invalid_argument("Invalid type");
            std::visit(*this, element);
        }
    }
    template <typename T>
    void operator()(const T& value) const { writeValue(stream, value); }
};

bool PropertiesEx::streamOutPrimitive(juce::MemoryOutputStream& stream, const PropertyVariant& value)
{
    if (!isPrimitiveCode(typeCode(value)))
        return false;
    std::visit(
        [&stream](const auto& v) {
            if constexpr (std::is_constructible_v<PrimitiveVariant, std::in_place_type_t<std::decay_t<decltype(v)>>, decltype(v)>)
                writeValue(stream, v);
        },
        value);
    return true;
}

void PropertiesEx::streamOutTriplet(juce::MemoryOutputStream& stream, const Triplet& triplet)
{
    writeTripletBody(stream, triplet);
}

void PropertiesEx::streamOutStringVector(juce::MemoryOutputStream& stream, const std::vector<std::string>& strings,
                                         bool withCount)
{
    if (withCount)
        writeCount(stream, strings.size());
    for (const auto& text : strings)
        writeText(stream, text);
}

bool PropertiesEx::streamOutComplexVariants(juce::MemoryOutputStream& stream, const ComplexVariant& value)
{
    if (value.valueless_by_exception())
        return false;
    std::visit(ValueWriter{ stream }, value);
    return isPrimitiveCode(typeCode(value));
}

void PropertiesEx::streamOutTable(juce::MemoryOutputStream& stream, const PropertyTable& table)
{
    std::lock_guard<const Lock> guard(table.lock);
    // A table without header or without rows is a single zero.
    if (table.header.empty() || table.rows.empty())
    {
        writeCount(stream, 0);
        return;
    }
    // The column codes are those of row 0's cells; later rows hold the same alternatives.
    writeCount(stream, table.rows.size());
    writeCount(stream, table.header.size());
    streamOutStringVector(stream, table.header, false);
    for (const auto& cell : table.rows.front())
        stream.writeInt64(typeCode(cell));
    for (const auto& row : table.rows)
        for (const auto& cell : row)
            writePrimitive(stream, cell);
}

void PropertiesEx::streamOutTuple(juce::MemoryOutputStream& stream, const PropertyTuple& tuple)
{
    std::lock_guard<const Lock> guard(tuple.lock);
    writeCount(stream, tuple.values.size());
    for (const auto& element : tuple.values)
    {
        stream.writeInt64(typeCode(element));
        streamOutComplexVariants(stream, element);
    }
}

std::uint64_t PropertiesEx::getSerializationSize() const
{
    std::lock_guard<const Lock> guard(lock);
    juce::MemoryOutputStream scratch(256);
    serialize(scratch);
    return scratch.getDataSize();
}

void PropertiesEx::serialize(juce::MemoryOutputStream& stream) const
{
    std::lock_guard<const Lock> guard(lock);
    writeCount(stream, entries.size());
    for (const auto& [key, value] : entries)
    {
        writeText(stream, key);
        const std::int64_t code = typeCode(value);
        stream.writeInt64(code);
        if (code >= 0)
            std::visit(ValueWriter{ stream }, value);
    }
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
    const auto code = static_cast<PrimitiveType>(stream.readInt64());
    std::uint64_t bytes = 2 * countBytes;
    for (std::uint64_t i = 0; i < count; ++i)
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
    return readList(stream, out, n, [&stream](std::vector<std::string>& strings) {
        strings.push_back(readText(stream));
        return std::uint64_t(strings.back().size() + 1);
    });
}

std::uint64_t PropertiesEx::streamInUInt64Vector(juce::MemoryInputStream& stream, std::vector<std::uint64_t>& out,
                                                 unsigned long n)
{
    return readList(stream, out, n, [&stream](std::vector<std::uint64_t>& values) {
        values.push_back(static_cast<std::uint64_t>(stream.readInt64()));
        return std::uint64_t(8);
    });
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
    return readValues(stream, count, out.data, bytes, doubleReader(stream)) ? bytes : 0;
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
    for (std::uint64_t i = 0; i < count; ++i)
    {
        PropertyDatum datum;
        const std::uint64_t datumBytes = streamInDatum(stream, datum);
        if (datumBytes == 0)
            return 0;
        dataSet.datums.push_back(std::move(datum));
        bytes += datumBytes;
    }
    out = std::move(dataSet);
    return bytes;
}

std::uint64_t PropertiesEx::streamInTable(juce::MemoryInputStream& stream, PropertyTable& out)
{
    out = PropertyTable();
    if (exhausted(stream))
        return 0;
    const std::uint64_t rowCount = readCount(stream);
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
