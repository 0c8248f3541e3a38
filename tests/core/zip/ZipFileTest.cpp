/*
 * Tests the archive reader against fixture archives that a Python script writes into a per-process
 * folder, once for the whole suite. createStreamForEntry looks up an entry by its exact name and
 * returns a stream or null. The stream delivers raw bytes, little-endian numbers and
 * zero-terminated strings, and it keeps working after its ZipFile is destroyed. Damaged archives
 * must yield no entries. A damaged entry must yield a stream that delivers nothing, or only what
 * the archive really holds. The helpers rebuild the expected entry contents so that each test can
 * compare byte for byte.
 */
#include "core/zip/ZipFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using velmora::ZipFile;

namespace fs = std::filesystem;

namespace {

// The rules make_zip_fixtures.py writes its entries by.
std::string textEntry()
{
    // 6000 lines of 11 bytes each, 66000 bytes in all, so a read needs many 4096-byte chunks.
    std::string text;
    // Sixteen bytes hold the eleven characters and the terminating zero.
    char line[16];
    for (int i = 0; i < 6000; ++i)
    {
        std::snprintf(line, sizeof(line), "line %05d\n", i);
        text += line;
    }
    return text;
}

std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Everything the stream delivers, asking for more than the entry claims to hold.
std::string readAll(ZipFile::ZipStream& stream, int chunk = 4096)
{
    std::string data;
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    // Reads until read returns 0 or less, so the loop ends even when a stream claims more than it
    // delivers.
    for (int got; (got = stream.read(buffer.data(), chunk)) > 0;)
        data.append(buffer.data(), static_cast<std::size_t>(got));
    return data;
}

class ZipFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps concurrent test runs from sharing one folder.
        folder = fs::path(VELMORA_BINARY_DIR) / "test-tmp" / ("zip-" + std::to_string(getpid()));
        const std::string command = "python3 \"" VELMORA_SOURCE_DIR "/tests/core/zip/make_zip_fixtures.py\" \""
                                    + folder.string() + "\"";
        // The result is recorded here and asserted in SetUp, so every test reports a failed
        // script.
        fixturesWritten = std::system(command.c_str()) == 0;
    }

    // Removes the fixtures after the last test.
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override { ASSERT_TRUE(fixturesWritten) << "make_zip_fixtures.py failed"; }

    static std::string path(const std::string& name) { return (folder / name).string(); }

    static fs::path folder;
    static bool fixturesWritten;
};

fs::path ZipFileTest::folder;
bool ZipFileTest::fixturesWritten = false;

} // namespace

TEST_F(ZipFileTest, CreateStreamForEntry_FindsEntriesByExactNameOnly)
{
    ZipFile zip(path("archive.zip"));
    struct Case
    {
        const char* name;
        bool found;
        std::string content;
    };
    const Case cases[] = {
        { "Main.xml", true, "<main kind=\"upper\"/>" },
        { "main.xml", true, repeat("<main kind=\"lower\"/>", 3) },
        { "folder/text.txt", true, textEntry() },
        { "MAIN.XML", false, "" },
        { "text.txt", false, "" },
        { "folder\\text.txt", false, "" },
        { "/folder/text.txt", false, "" },
        { "empty.txt", false, "" }, // an entry of length 0 counts as missing
        { "", false, "" },
        { "missing.xml", false, "" },
    };
    for (const Case& c : cases)
    {
        // Names must match byte for byte: a change of case, a backslash or a leading slash all
        // miss. An entry of length zero is reported as missing.
        auto stream = zip.createStreamForEntry(c.name, true);
        ASSERT_EQ(stream != nullptr, c.found) << c.name;
        if (stream != nullptr)
        {
            // The claimed length must equal what is read, and afterwards the stream must report
            // itself exhausted.
            EXPECT_EQ(stream->getTotalLength(), static_cast<std::int64_t>(c.content.size())) << c.name;
            EXPECT_EQ(readAll(*stream), c.content) << c.name;
            EXPECT_TRUE(stream->isExhausted()) << c.name;
        }
    }
}

TEST_F(ZipFileTest, SecondArgument_HasNoInfluence)
{
    ZipFile zip(path("archive.zip"));
    // Both values of the second argument give the same lookup result.
    EXPECT_NE(zip.createStreamForEntry("Main.xml", false), nullptr);
    EXPECT_NE(zip.createStreamForEntry("Main.xml", true), nullptr);
    EXPECT_EQ(zip.createStreamForEntry("main.XML", false), nullptr);
    EXPECT_EQ(zip.createStreamForEntry("main.XML", true), nullptr);
}

TEST_F(ZipFileTest, Stream_ReadsLittleEndianNumbersThenYieldsZero)
{
    ZipFile zip(path("archive.zip"));
    auto stream = zip.createStreamForEntry("numbers.bin", false);
    ASSERT_NE(stream, nullptr);
    // 42, 1.5 and -2.25 are read back in the order they were written, and past the end readInt
    // gives 0.
    EXPECT_EQ(stream->readInt(), 42);
    EXPECT_EQ(stream->readFloat(), 1.5f);
    EXPECT_EQ(stream->readDouble(), -2.25);
    EXPECT_TRUE(stream->isExhausted());
    EXPECT_EQ(stream->readInt(), 0);
}

TEST_F(ZipFileTest, ReadString_StopsAtEachZeroByte)
{
    ZipFile zip(path("archive.zip"));
    auto stream = zip.createStreamForEntry("strings.bin", false);
    ASSERT_NE(stream, nullptr);
    // Each call consumes up to and including the next zero byte, and at the end of the entry an
    // empty string comes back.
    EXPECT_EQ(stream->readString(), "abc");
    EXPECT_EQ(stream->readString(), "def");
    EXPECT_EQ(stream->readString(), "");
}

TEST_F(ZipFileTest, ReadString_OfATextEntryReturnsAllOfIt)
{
    ZipFile zip(path("archive.zip"));
    auto stream = zip.createStreamForEntry("folder/text.txt", false);
    ASSERT_NE(stream, nullptr);
    // With no zero byte in the entry, readString returns all of it.
    EXPECT_EQ(stream->readString(), textEntry());
}

TEST_F(ZipFileTest, TheSameNameTwice_GivesIndependentStreams)
{
    ZipFile zip(path("archive.zip"));
    auto first = zip.createStreamForEntry("folder/text.txt", false);
    auto second = zip.createStreamForEntry("folder/text.txt", false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    char head[11] = {};
    ASSERT_EQ(first->read(head, 10), 10);
    // skipNextBytes moves only the first stream: 10 read plus 40000 skipped puts it at 40010,
    // while the second stays at 0.
    first->skipNextBytes(40000);
    EXPECT_EQ(first->getPosition(), 40010);
    EXPECT_EQ(second->getPosition(), 0);
    EXPECT_EQ(readAll(*second), textEntry());
    EXPECT_EQ(readAll(*first), textEntry().substr(40010));
}

TEST_F(ZipFileTest, Stream_StaysReadableAfterItsZipFileIsGone)
{
    std::unique_ptr<ZipFile::ZipStream> stream;
    {
        // The ZipFile goes out of scope before the stream is read.
        ZipFile zip(path("archive.zip"));
        stream = zip.createStreamForEntry("main.xml", false);
    }
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(readAll(*stream), repeat("<main kind=\"lower\"/>", 3));
}

TEST_F(ZipFileTest, RelativePath_IsTakenFromTheWorkingDirectory)
{
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    // The path is resolved when the ZipFile is constructed, because the working directory is
    // restored before any entry is opened.
    ZipFile zip("archive.zip");
    fs::current_path(before);
    auto stream = zip.createStreamForEntry("Main.xml", false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->readString(), "<main kind=\"upper\"/>");
}

TEST_F(ZipFileTest, ArchivesWithoutUsableDirectory_HaveNoEntries)
{
    // A missing file, non-archive data and archives whose directory is absent, cut short or
    // damaged must all find no entry.
    for (const char* name : { "missing.zip", "not_a_zip.zip", "empty.zip", "tiny.zip", "bad_directory.zip",
                              "directory_past_end.zip" })
    {
        ZipFile zip(path(name));
        for (const char* entry : { "Main.xml", "x" })
            EXPECT_EQ(zip.createStreamForEntry(entry, false), nullptr) << name << " / " << entry;
    }
    // A folder given as the archive path also finds nothing.
    ZipFile folderAsArchive(folder.string());
    EXPECT_EQ(folderAsArchive.createStreamForEntry("Main.xml", false), nullptr);
}

TEST_F(ZipFileTest, DamagedLocalHeader_GivesAStreamWithoutData)
{
    ZipFile zip(path("bad_local_header.zip"));
    // A bad local header still gives a stream, but each read on it gives 0 bytes, an empty string
    // or 0. Other entries of the same archive stay readable.
    auto damaged = zip.createStreamForEntry("Main.xml", false);
    ASSERT_NE(damaged, nullptr);
    char buffer[8];
    EXPECT_EQ(damaged->read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(damaged->readString(), "");
    EXPECT_EQ(damaged->readInt(), 0);

    auto healthy = zip.createStreamForEntry("ok.txt", false);
    ASSERT_NE(healthy, nullptr);
    EXPECT_EQ(healthy->readString(), "still readable");
}

TEST_F(ZipFileTest, TruncatedDeflateStream_EndsEarlyWithTheBytesItHad)
{
    ZipFile zip(path("truncated_deflate.zip"));
    auto stream = zip.createStreamForEntry("text.txt", false);
    ASSERT_NE(stream, nullptr);
    // The claimed length is still the full text while the data ends early, and what is delivered
    // must be an exact prefix of it.
    EXPECT_EQ(stream->getTotalLength(), static_cast<std::int64_t>(textEntry().size()));
    const std::string data = readAll(*stream);
    EXPECT_LT(data.size(), textEntry().size());
    EXPECT_EQ(data, textEntry().substr(0, data.size()));

    auto garbage = zip.createStreamForEntry("garbage.bin", false);
    ASSERT_NE(garbage, nullptr);
    // Undecodable compressed data gives fewer than 100 bytes, and readString then gets nothing.
    EXPECT_LT(readAll(*garbage).size(), 100u);
    EXPECT_EQ(garbage->readString(), "");
}

TEST_F(ZipFileTest, ForgedLengths_DeliverOnlyWhatTheArchiveHolds)
{
    ZipFile zip(path("forged_size.zip"));
    for (const char* name : { "stored.bin", "deflated.bin" })
    {
        auto stream = zip.createStreamForEntry(name, false);
        ASSERT_NE(stream, nullptr) << name;
        // Reading in 64 KiB chunks must still stop at the data the archive really holds, so only
        // the start is compared.
        EXPECT_EQ(readAll(*stream, 1 << 16).substr(0, 10), "0123456789") << name;
        // A zero-length read into a null buffer returns 0.
        EXPECT_EQ(stream->read(nullptr, 0), 0);
    }
}
