#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace juce {
class InputStream;
}

namespace velmora {

// Read access to the entries of a zip archive by exact entry name. A missing, unreadable or
// malformed archive is not an error: it simply has no entries. Used by one thread at a time.
class ZipFile
{
public:
    // One entry's data, inflated if it was compressed, read in little-endian order. The whole
    // entry is buffered at the first read. Each stream has its own position and its own handle
    // on the archive file, and keeps the archive's directory alive for as long as it exists.
    class ZipStream
    {
    public:
        class Impl;

        explicit ZipStream(std::unique_ptr<Impl> impl);
        ~ZipStream();

        ZipStream(const ZipStream&) = delete;
        ZipStream& operator=(const ZipStream&) = delete;

        // The bytes from the current position up to the next zero byte or the end of the entry;
        // the zero byte is consumed, not returned. The bytes are returned unchanged (UTF-8).
        std::string readString();

        // As juce::InputStream: a read past the end, or on an entry whose data cannot be found,
        // delivers fewer bytes (or 0).
        int read(void* destination, int numBytes);
        char readByte();
        short readShort();
        int readInt();
        std::int64_t readInt64();
        float readFloat();
        double readDouble();
        void skipNextBytes(std::int64_t numBytes);
        bool isExhausted();
        std::int64_t getPosition();
        bool setPosition(std::int64_t position);
        // The entry's recorded uncompressed length.
        std::int64_t getTotalLength();

        // The rest of the juce::InputStream interface.
        juce::InputStream& getInputStream();

    private:
        std::unique_ptr<Impl> impl;
    };

    // A relative path is taken relative to the working directory. The central directory is read
    // here, once. A file above 16 MiB whose end record is missing, or places the directory more
    // than 16 MiB before the end, has no entries: nothing of it is read but its last megabyte.
    explicit ZipFile(const std::string& path);
    ~ZipFile();

    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // A stream on the first entry whose stored name equals name byte for byte (case-sensitive,
    // forward slashes as stored). Empty when there is no such entry, when name is empty, when the
    // entry's uncompressed length is 0, or when its time stamp is not after 1970. The second
    // argument has no influence.
    std::unique_ptr<ZipStream> createStreamForEntry(const std::string& name, bool unused = false);

    // The uncompressed length that the directory records for the first entry of that name (which
    // a stored entry's stream does not report); -1 when there is no such entry.
    std::int64_t getRecordedLength(const std::string& name) const;

private:
    struct Archive;
    std::unique_ptr<Archive> archive;
};

} // namespace velmora
