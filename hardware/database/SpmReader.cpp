/*
 * Reads the binary SPM entry of a component archive into a LoudspeakerImpl. First comes a header
 * with name, description and weight, then version-dependent extensions that are skipped. Next are
 * three counted lists, of transformers, polars and transducers, which are bundled into
 * ElectroAcousticData filed under the caller's name. EntryReader wraps the stream, marks
 * fixed-size fields that come up short, and checks counts and float blocks against the bytes the
 * entry still holds. It throws Refused when they cannot fit, which readSPM turns into false. The
 * header fields are written before the lists are read, so a refused entry still leaves them on the
 * component. The file also defines the stream helpers declared in ReadingHelpers.h and the readers
 * readString, readVec3 and readCube.
 */
#include "hardware/database/HwcFileParser.h"
#include "core/math/Units.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// Format versions are counted from this base. Each feature test below compares the version against
// the base plus a small offset.
constexpr std::uint32_t versionBase = 0x10000000u;
// Bands per table. The mask built in readPolar gives each band one bit, so bands 0–27 sit below
// the four top bits.
constexpr std::size_t bands = 28;
// The number of tables read from each polar record. An eighth table is added in readPolar.
constexpr std::size_t bandTables = 7;

// The least bytes each list record takes (every string empty), so that a count can be checked
// against what the entry still holds before anything is built for it.
constexpr std::int64_t transformerLeastBytes = 4 + 4 + 4 + 4;
// Version 4, three string lengths, resolution 4, box 24, int 4, float 4, vector 12, id 4, vector
// 12, label length 4 and int 4 add up to 88. The 7 × 28 floats add 784, for 872 bytes in all.
constexpr std::int64_t polarLeastBytes = 4 + 3 * 4 + 4 + 24 + 4 + 4 + 12 + 4 + 12 + 4 + 4
                                         + static_cast<std::int64_t>(bandTables * bands) * 4;
// 44 bytes: an int, a name length, two vectors, the gain and two indices.
constexpr std::int64_t transducerLeastBytes = 4 + 4 + 12 + 12 + 4 + 4 + 4;

// Thrown inside the reader when the entry cannot hold what it announces; readSPM answers false.
struct Refused
{
};

// Reads fixed-size fields and notes whether any of them ran past the end of the entry.
class EntryReader
{
public:
    // Holds a reference to the caller's unique_ptr, so the reader must not outlive it.
    explicit EntryReader(std::unique_ptr<ZipFile::ZipStream>& entry)
        : stream(entry)
    {
    }

    std::int32_t int32() { return watch(4, [this] { return static_cast<std::int32_t>(stream->readInt()); }); }
    std::uint32_t word() { return static_cast<std::uint32_t>(int32()); }
    double float32() { return watch(4, [this] { return static_cast<double>(stream->readFloat()); }); }
    math::Vector3T<double> vec3() { return watch(12, [this] { return readVec3(stream); }); }
    math::BBoxT<double> box() { return watch(24, [this] { return readCube(stream); }); }
    // Strings are not watched. readString clamps its length to the bytes left, so a short string
    // never sets the mark.
    std::string str() { return readString(stream); }
    void skip(std::int64_t bytes) { skipBounded(*stream, bytes); }

    // A list of count records of at least leastBytes each that cannot fit refuses the entry.
    std::int32_t count(std::int64_t leastBytes)
    {
        const std::int32_t n = int32();
        // For example, n = 10 with leastBytes 16 needs 160 bytes, so 100 bytes left is refused. A
        // count of zero or less passes, and its loop runs no times.
        if (n > 0 && static_cast<std::int64_t>(n) * leastBytes > bytesLeft(*stream))
            throw Refused {};
        return n;
    }

    // values float32 values widened to double; refused when they cannot fit or do not arrive.
    std::vector<double> floats(std::size_t values)
    {
        // Comparing against bytesLeft / 4 avoids computing values × 4, which could overflow.
        if (static_cast<std::int64_t>(values) > bytesLeft(*stream) / 4)
            throw Refused {};
        std::vector<double> out;
        if (!readFloatBlock(*stream, values, out))
            throw Refused {};
        return out;
    }

    // Clears the mark; whether a field ran short since the last call.
    bool ranShort()
    {
        const bool was = shortRead;
        shortRead = false;
        return was;
    }

private:
    template <typename Read>
    auto watch(std::int64_t bytes, Read read) -> decltype(read())
    {
        // The mark is set when the stream moved fewer bytes than the field's size, for example a
        // float32 read where only 2 bytes remain.
        const std::int64_t before = stream->getPosition();
        auto value = read();
        if (stream->getPosition() - before < bytes)
            shortRead = true;
        return value;
    }

    std::unique_ptr<ZipFile::ZipStream>& stream;
    bool shortRead = false;
};

// A list record that ran past the end of the entry refuses it: the format would complete it with
// zeros, which files a data set the entry never held.
void endRecord(EntryReader& in)
{
    if (in.ranShort())
        throw Refused {};
}

void readHeaderExtension5(EntryReader& in)
{
    // A zero flag word means the extension is absent. Otherwise an int follows, then two lists of
    // 12-byte items, each skipped by its count. A negative count is taken as 0.
    if (in.int32() == 0)
        return;
    in.int32();
    for (int list = 0; list < 2; ++list)
        in.skip(12 * static_cast<std::int64_t>(std::max(in.int32(), 0)));
}

void readHeaderExtension6(EntryReader& in)
{
    if (in.int32() == 0)
        return;
    in.int32();
    in.float32();
    const std::int32_t a = in.int32();
    const std::int32_t b = in.int32();
    const std::int32_t c = in.int32();
    in.int32();
    // The skip uses the grid product as 32-bit arithmetic wraps it, so a wrapped product of zero
    // or less skips nothing.
    const std::int64_t product = gridProduct32(a, b, c);
    if (product > 0)
        in.skip(4 * product);
}

std::shared_ptr<hardware::Transformer> readTransformer(EntryReader& in)
{
    const std::uint32_t version = in.word();
    std::string name = in.str();
    const std::int32_t kind = in.int32();
    const std::int32_t index = in.int32();
    // Records at version base + 1 or later carry three more ints, which are read and ignored.
    if (version >= versionBase + 1)
        for (int i = 0; i < 3; ++i)
            in.int32();
    endRecord(in);
    // The kind code is turned into a line voltage, and the index is kept as read, cast to
    // unsigned.
    return std::make_shared<hardware::Transformer>(std::move(name), static_cast<std::uint32_t>(index),
                                                   hardware::Transformer::lineVoltageForCode(kind));
}

std::shared_ptr<measurement::Polar> readPolar(EntryReader& in)
{
    const std::uint32_t version = in.word();
    std::string name = in.str();
    in.str();
    if (version >= versionBase + 4)
    {
        in.str();
        in.str();
    }
    in.str();
    const double resolution = in.float32() * math::radiansPerDegree;
    in.box();
    in.int32();
    in.float32();
    in.vec3();
    const std::int32_t id = in.int32();
    in.vec3();
    std::string label = in.str();
    in.int32();
    std::vector<MemoryBlock<double>> tables;
    for (std::size_t t = 0; t < bandTables; ++t)
    {
        MemoryBlock<double> table(bands);
        for (std::size_t k = 0; k < bands; ++k)
            table[k] = in.float32();
        tables.push_back(std::move(table));
    }
    // The fixed part is checked before the Polar is built, so a record cut short is refused before
    // its size is used to size the balloon.
    endRecord(in);

    // Throws "Invalid arguments Polar::ctor" for a resolution outside 0.1 to 90 degrees.
    auto polar = std::make_shared<measurement::Polar>(static_cast<std::uint32_t>(id), resolution);
    // The balloon holds azimuth count × polar count × 28 values, and both counts come from the
    // Polar built with the file's resolution.
    const std::size_t values = static_cast<std::size_t>(polar->getAzimuthCount())
                               * static_cast<std::size_t>(polar->getPolarCount()) * bands;
    std::vector<double> levels = in.floats(values);
    std::vector<double> times;
    // From version base + 5 on, 16 bytes are skipped. A non-zero flag then announces a second
    // block of the same size.
    if (version >= versionBase + 5)
    {
        in.skip(16);
        if (in.int32() != 0)
            times = in.floats(values);
    }
    // The eighth table is zero unless version base + 6 or later supplies it, together with the
    // polar's vector.
    MemoryBlock<double> table8(bands);
    for (std::size_t k = 0; k < bands; ++k)
        table8[k] = 0.0;
    if (version >= versionBase + 6)
    {
        polar->setVector(in.vec3());
        for (std::size_t k = 0; k < bands; ++k)
            table8[k] = in.float32();
    }
    // Newer records store the mask. Older ones derive it: the top four bits are always set, and
    // band k is set when table 3 is positive there. For example, positive values at bands 0 and 2
    // give 0xF0000005.
    std::uint32_t mask = 0xF0000000u;
    if (version > versionBase + 6)
        mask = in.word();
    else
        for (std::size_t k = 0; k < bands; ++k)
            if (tables[3][k] > 0.0)
                mask |= 1u << k;
    // This covers the fields read since the first check: the skip, the flag, the vector, the
    // eighth table and the mask.
    endRecord(in);

    polar->setName(std::move(name));
    polar->setLabel(std::move(label));
    polar->setMask(acoustics::FrequencyMask(mask));
    for (std::size_t t = 0; t < bandTables; ++t)
        polar->setBandBlock(t, std::move(tables[t]));
    polar->setBandBlock(bandTables, std::move(table8));
    polar->setBalloon(levels, times);
    return polar;
}

std::shared_ptr<hardware::Transducer> readTransducer(EntryReader& in, std::uint32_t sequence)
{
    auto transducer = std::make_shared<hardware::Transducer>();
    // The leading int is read and ignored.
    in.int32();
    transducer->setName(in.str());
    const math::Vector3T<double> orientation = in.vec3();
    transducer->setOrientation(Orientation(orientation.x, orientation.y, orientation.z));
    transducer->setLocation(in.vec3());
    transducer->setGain(in.float32());
    transducer->setTransformerIndex(in.int32());
    transducer->setPolarIndex(in.int32());
    // The index is the record's position in the list, not a value from the file.
    transducer->setIndex(sequence);
    endRecord(in);
    return transducer;
}

} // namespace

std::int64_t bytesLeft(ZipFile::ZipStream& stream)
{
    // Clamped, so a stream positioned past its recorded length reports 0 rather than a negative
    // count.
    return std::max<std::int64_t>(stream.getTotalLength() - stream.getPosition(), 0);
}

void skipBounded(ZipFile::ZipStream& stream, std::int64_t bytes)
{
    // A count of zero or less does nothing.
    if (bytes > 0)
        stream.skipNextBytes(std::min(bytes, bytesLeft(stream)));
}

std::int64_t gridProduct32(std::int32_t a, std::int32_t b, std::int32_t c)
{
    // Unsigned arithmetic wraps without undefined behaviour; the low 32 bits are those of the
    // exact product, read back as a signed value.
    const std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::int64_t>(a))
                                  * static_cast<std::uint64_t>(static_cast<std::int64_t>(b))
                                  * static_cast<std::uint64_t>(static_cast<std::int64_t>(c));
    const std::uint32_t low = static_cast<std::uint32_t>(product & 0xFFFFFFFFu);
    // For example, 46341 × 46341 × 1 = 2147488281, whose low 32 bits are at least 0x80000000, so
    // the result is 2147488281 − 2³² = −2147479015.
    return low >= 0x80000000u ? static_cast<std::int64_t>(low) - 0x100000000LL : static_cast<std::int64_t>(low);
}

bool readFloatBlock(ZipFile::ZipStream& stream, std::size_t values, std::vector<double>& out)
{
    // In chunks, so that memory follows the bytes delivered when an entry overstates its length.
    constexpr std::size_t chunkValues = 16384;
    // A chunk of 16384 values needs a 64 KiB buffer, which is reused for every chunk.
    std::vector<unsigned char> buffer;
    out.clear();
    while (out.size() < values)
    {
        const std::size_t n = std::min(chunkValues, values - out.size());
        buffer.resize(n * 4);
        // A short chunk returns false, with out holding the values of the chunks that arrived in
        // full.
        if (stream.read(buffer.data(), static_cast<int>(n * 4)) != static_cast<int>(n * 4))
            return false;
        for (std::size_t i = 0; i < n; ++i)
        {
            const unsigned char* p = buffer.data() + 4 * i;
            // The bytes are assembled little-endian by shifting, so the result does not depend on
            // the host's byte order.
            const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                                       | (static_cast<std::uint32_t>(p[2]) << 16)
                                       | (static_cast<std::uint32_t>(p[3]) << 24);
            float value = 0.0f;
            // memcpy takes the float's bit pattern without breaking aliasing rules.
            std::memcpy(&value, &bits, sizeof value);
            out.push_back(static_cast<double>(value));
        }
    }
    return true;
}

std::string readString(std::unique_ptr<ZipFile::ZipStream>& stream)
{
    if (stream == nullptr)
        return {};
    const std::int32_t length = stream->readInt();
    // The announced length is clamped to between 0 and the bytes left, so a huge or negative
    // length reads at most what the entry holds.
    std::int64_t owed = std::min<std::int64_t>(std::max(length, 0), bytesLeft(*stream));
    std::string bytes;
    char chunk[4096];
    while (owed > 0)
    {
        const int n = stream->read(chunk, static_cast<int>(std::min<std::int64_t>(owed, sizeof chunk)));
        // A read that delivers nothing ends the loop early and keeps the bytes that did arrive.
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        owed -= n;
    }
    const auto zero = bytes.find('\0');
    // The text stops at the first zero byte, so a length of 10 holding "abc" followed by zeros
    // gives "abc".
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

math::Vector3T<double> readVec3(std::unique_ptr<ZipFile::ZipStream>& stream)
{
    if (stream == nullptr)
        return {};
    // Separate statements fix the read order as x, y, z.
    const double x = stream->readFloat();
    const double y = stream->readFloat();
    const double z = stream->readFloat();
    return { x, y, z };
}

math::BBoxT<double> readCube(std::unique_ptr<ZipFile::ZipStream>& stream)
{
    if (stream == nullptr)
        return {};
    math::Vector3T<double> low = readVec3(stream);
    math::Vector3T<double> high = readVec3(stream);
    // Each axis is ordered on its own, so low.x = 5 with high.x = 1 becomes 1 to 5 while the other
    // axes stay as read.
    if (low.x > high.x)
        std::swap(low.x, high.x);
    if (low.y > high.y)
        std::swap(low.y, high.y);
    if (low.z > high.z)
        std::swap(low.z, high.z);
    return { low, high };
}

bool HwcFileParser::readSPM(std::unique_ptr<ZipFile::ZipStream> stream, const std::string& name, bool isDefault,
                            hardware::LoudspeakerImpl* loudspeaker)
{
    if (stream == nullptr || loudspeaker == nullptr)
        return false;
    // The reader refers to stream, which stays owned here and is passed on to readBXF afterwards.
    EntryReader in(stream);

    const std::uint32_t version = in.word();
    const std::string componentName = in.str();
    // The header's fields other than the name, description and weight are read only to move past
    // them.
    in.str();
    std::string description;
    if (version >= versionBase + 4)
    {
        description = in.str();
        in.str();
    }
    in.box();
    in.int32();
    const double weight = in.float32();
    in.vec3();
    in.int32();
    in.vec3();
    in.int32();
    if (version >= versionBase + 6)
        in.vec3();
    {
        hardware::HardwareComponentImpl::FileFields fields(*loudspeaker);
        // The name and description fill only empty fields, so values set earlier are kept. A
        // negative weight is ignored.
        if (fields.name.empty())
            fields.name = componentName;
        if (fields.description.empty())
            fields.description = description;
        if (weight >= 0.0)
            fields.weight = weight;
    }

    try
    {
        if (version >= versionBase + 5)
            readHeaderExtension5(in);
        if (version >= versionBase + 6)
            readHeaderExtension6(in);
        // Clears any short-read mark left by the header or the extensions, so that it does not
        // refuse the first list record.
        in.ranShort();

        std::vector<std::shared_ptr<hardware::Transformer>> transformers;
        // Each count is read once, before its loop starts, and checked against that list's least
        // record size.
        for (std::int32_t i = 0, n = in.count(transformerLeastBytes); i < n; ++i)
            transformers.push_back(readTransformer(in));
        std::vector<std::shared_ptr<measurement::Polar>> polars;
        for (std::int32_t i = 0, n = in.count(polarLeastBytes); i < n; ++i)
            polars.push_back(readPolar(in));
        std::vector<std::shared_ptr<hardware::Transducer>> transducers;
        for (std::int32_t i = 0, n = in.count(transducerLeastBytes); i < n; ++i)
            transducers.push_back(readTransducer(in, static_cast<std::uint32_t>(i)));

        // Filed under the caller's entry name, not the component name read from the header.
        loudspeaker->fileElectroAcousticData(std::make_shared<acoustics::ElectroAcousticData>(
            name, std::move(polars), std::move(transducers), std::move(transformers)));
    }
    catch (const Refused&)
    {
        return false;
    }
    // Made the default only after the lists were read in full.
    if (isDefault)
        loudspeaker->setElectroAcousticData(name);
    // readBXF gets the same stream, positioned after the transducer list.
    readBXF(stream, loudspeaker);
    return true;
}

} // namespace velmora
