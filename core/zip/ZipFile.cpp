#include "core/zip/ZipFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <new>
#include <vector>

namespace velmora {

namespace {

// An entry is buffered whole up to this size; a larger one is read through a buffer of this size.
constexpr std::int64_t maxBufferBytes = 64 << 20;
// Deflate cannot expand data by more than about 1032 : 1, so no entry of an archive holds more
// than this many times the archive's size, whatever length its headers claim.
constexpr std::int64_t maxInflationRatio = 1032;
// The zip class reads the whole central directory, from its recorded start to the end of the file,
// into one block. A directory of 65,535 entries with names of a few hundred bytes fits in this.
constexpr std::int64_t maxDirectoryBytes = 16 << 20;
// How far before the end the zip class looks for the end record.
constexpr std::int64_t endRecordSearchBytes = 1 << 20;
constexpr std::uint32_t endRecordSignature = 0x06054b50;
constexpr std::int64_t endRecordBytes = 22;
constexpr std::int64_t directoryOffsetField = 16;

// Where the zip class finds the end record in the tail of a file (tail starting at tailStart, one
// step below the search window): it reads the file backwards in steps of 22 bytes and takes, in
// the first step that holds a signature, the first one. -1 when there is none.
std::int64_t endRecordAt(const std::vector<unsigned char>& tail, std::int64_t tailStart, std::int64_t fileBytes)
{
    const std::int64_t lowest = std::max<std::int64_t>(fileBytes - endRecordSearchBytes, 0);
    for (std::int64_t step = fileBytes; step > lowest;)
    {
        step = std::max<std::int64_t>(step - endRecordBytes, 0);
        for (std::int64_t at = step; at < step + endRecordBytes && at + 4 <= fileBytes; ++at)
            if (juce::ByteOrder::littleEndianInt(tail.data() + (at - tailStart)) == endRecordSignature)
                return at;
    }
    return -1;
}

// Whether the central directory that the zip class would read is within maxDirectoryBytes. A
// file that small cannot hold more. In a larger one the zip class reads from the directory start
// that its end record gives (or 4 bytes before it) to the end of the file, and without an end
// record it reads the whole file.
bool directoryIsBounded(const juce::File& file, std::int64_t fileBytes)
{
    if (fileBytes <= maxDirectoryBytes)
        return true;
    juce::FileInputStream in(file);
    const std::int64_t tailStart = std::max<std::int64_t>(fileBytes - endRecordSearchBytes - endRecordBytes, 0);
    std::vector<unsigned char> tail(static_cast<std::size_t>(fileBytes - tailStart));
    if (!in.openedOk() || !in.setPosition(tailStart)
        || in.read(tail.data(), static_cast<int>(tail.size())) != static_cast<int>(tail.size()))
        return false;
    const std::int64_t record = endRecordAt(tail, tailStart, fileBytes);
    // A record cut by the end of the file leaves what the zip class reads unknown.
    if (record < 0 || record + endRecordBytes > fileBytes)
        return false;
    const std::int64_t offset = juce::ByteOrder::littleEndianInt(tail.data() + (record - tailStart) + directoryOffsetField);
    // A directory said to start at or past the end is not read at all.
    return offset >= fileBytes || fileBytes - std::max<std::int64_t>(offset - 4, 0) <= maxDirectoryBytes;
}

} // namespace

struct ZipFile::Archive
{
    // Shared with the streams, which read through it.
    std::shared_ptr<juce::ZipFile> zip;
    std::string path;
    std::int64_t fileBytes = 0;
};

// Keeps the archive alive; a base of Impl so that it goes after the entry stream, which refers
// to the archive.
struct ArchiveHold
{
    std::shared_ptr<juce::ZipFile> archive;
};

class ZipFile::ZipStream::Impl : private ArchiveHold, public juce::BufferedInputStream
{
public:
    Impl(juce::InputStream* entryStream, int bufferSize, std::shared_ptr<juce::ZipFile> zip)
        : ArchiveHold { std::move(zip) },
          juce::BufferedInputStream(entryStream, bufferSize, true)
    {
    }

    ~Impl() override = default;
};

ZipFile::ZipFile(const std::string& path)
    : archive(new (std::nothrow) Archive())
{
    if (archive == nullptr)
        throw std::bad_alloc();
    archive->path = path;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    archive->fileBytes = file.getSize();
    // A file that is no zip, or whose directory would be too large, is refused before the zip
    // class reads it whole: it simply has no entries.
    if (directoryIsBounded(file, archive->fileBytes))
        archive->zip = std::make_shared<juce::ZipFile>(file);
}

ZipFile::~ZipFile() = default;

std::unique_ptr<ZipFile::ZipStream> ZipFile::createStreamForEntry(const std::string& name, bool)
{
    if (archive == nullptr || archive->zip == nullptr || name.empty())
        return nullptr;

    juce::ZipFile& zip = *archive->zip;
    int index = -1;
    for (int i = 0; i < zip.getNumEntries() && index < 0; ++i)
        if (const auto* entry = zip.getEntry(i); entry != nullptr && entry->filename.toStdString() == name)
            index = i;
    if (index < 0)
        return nullptr;

    const auto* entry = zip.getEntry(index);
    if (entry->uncompressedSize <= 0 || entry->fileTime.toMilliseconds() <= 0)
        return nullptr;

    juce::InputStream* entryStream = zip.createStreamForEntry(index);
    if (entryStream == nullptr)
        return nullptr;

    // The buffer follows the entry's recorded length, bounded so that a forged length cannot
    // demand gigabytes.
    const std::int64_t limit = std::min(maxBufferBytes, std::max<std::int64_t>(archive->fileBytes, 1) * maxInflationRatio);
    const int bufferSize = static_cast<int>(std::clamp<std::int64_t>(entryStream->getTotalLength(), 1, limit));
    auto impl = std::make_unique<ZipStream::Impl>(entryStream, bufferSize, archive->zip);
    return std::make_unique<ZipStream>(std::move(impl));
}

std::int64_t ZipFile::getRecordedLength(const std::string& name) const
{
    if (archive == nullptr || archive->zip == nullptr || name.empty())
        return -1;
    for (int i = 0; i < archive->zip->getNumEntries(); ++i)
        if (const auto* entry = archive->zip->getEntry(i); entry != nullptr && entry->filename.toStdString() == name)
            return entry->uncompressedSize;
    return -1;
}

ZipFile::ZipStream::ZipStream(std::unique_ptr<Impl> streamImpl)
    : impl(std::move(streamImpl))
{
}

ZipFile::ZipStream::~ZipStream() = default;

std::string ZipFile::ZipStream::readString()
{
    std::string text;
    if (impl == nullptr)
        return text;
    char c = 0;
    while (impl->read(&c, 1) == 1 && c != 0)
        text.push_back(c);
    return text;
}

int ZipFile::ZipStream::read(void* destination, int numBytes)
{
    return impl == nullptr || numBytes <= 0 ? 0 : impl->read(destination, numBytes);
}

char ZipFile::ZipStream::readByte() { return impl == nullptr ? 0 : impl->readByte(); }
short ZipFile::ZipStream::readShort() { return impl == nullptr ? 0 : impl->readShort(); }
int ZipFile::ZipStream::readInt() { return impl == nullptr ? 0 : impl->readInt(); }
std::int64_t ZipFile::ZipStream::readInt64() { return impl == nullptr ? 0 : impl->readInt64(); }
float ZipFile::ZipStream::readFloat() { return impl == nullptr ? 0.0f : impl->readFloat(); }
double ZipFile::ZipStream::readDouble() { return impl == nullptr ? 0.0 : impl->readDouble(); }

void ZipFile::ZipStream::skipNextBytes(std::int64_t numBytes)
{
    if (impl != nullptr)
        impl->skipNextBytes(numBytes);
}

bool ZipFile::ZipStream::isExhausted() { return impl == nullptr || impl->isExhausted(); }
std::int64_t ZipFile::ZipStream::getPosition() { return impl == nullptr ? 0 : impl->getPosition(); }
bool ZipFile::ZipStream::setPosition(std::int64_t position) { return impl != nullptr && impl->setPosition(position); }
std::int64_t ZipFile::ZipStream::getTotalLength() { return impl == nullptr ? 0 : impl->getTotalLength(); }

juce::InputStream& ZipFile::ZipStream::getInputStream() { return *impl; }

} // namespace velmora
