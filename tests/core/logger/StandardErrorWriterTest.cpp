#include "core/logger/StandardErrorWriter.h"
#include "core/Sanitizers.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using velmora::StandardErrorWriter;
using namespace std::chrono_literals;

namespace {

// A pipe whose reader the test controls: nothing is read until the test drains it.
class ErrorPipe
{
public:
    ErrorPipe()
    {
        if (::pipe2(ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }
    ~ErrorPipe()
    {
        for (int end : ends)
            if (end >= 0)
                ::close(end);
    }
    int writeEnd() const { return ends[1]; }

    int pending() const
    {
        int bytes = 0;
        ::ioctl(ends[0], FIONREAD, &bytes);
        return bytes;
    }

    // Reads until text holds until, or the timeout passes.
    std::string drainUntil(const std::string& until, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (text.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        {
            pollfd pfd{ ends[0], POLLIN, 0 };
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(ends[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int ends[2] = { -1, -1 };
    std::string text;
};

std::string numbered(int i)
{
    std::ostringstream line;
    line << "line " << i << "\n";
    return line.str();
}

} // namespace

TEST(StandardErrorWriter, Texts_ArriveVerbatimAndInOrder)
{
    ErrorPipe pipe;
    StandardErrorWriter writer(pipe.writeEnd());
    std::string expected;
    for (int i = 0; i < 100; ++i)
    {
        writer.enqueue(numbered(i));
        expected += numbered(i);
    }
    writer.enqueue("two\nlines\n");
    writer.enqueue("no line break");
    expected += "two\nlines\nno line break";
    EXPECT_TRUE(writer.flush(5s));
    EXPECT_EQ(pipe.drainUntil(expected), expected);
    EXPECT_EQ(writer.droppedLines(), 0u);
}

// The fault this writer exists for: a reader that never reads. The writer blocks on the full pipe,
// callers do not; what does not fit in the queue is counted and reported in its place.
TEST(StandardErrorWriter, UndrainedPipe_CallersGoOnAndTheDroppedCountFollowsWhatWasKept)
{
    ErrorPipe pipe;
    const int pipeBytes = ::fcntl(pipe.writeEnd(), F_GETPIPE_SZ);
    ASSERT_GT(pipeBytes, 0);
    StandardErrorWriter writer(pipe.writeEnd(), 100);

    // More than the pipe holds: the writer thread takes it and blocks part-way.
    const std::string filler(static_cast<std::size_t>(pipeBytes) + 10, 'x');
    writer.enqueue(filler);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pipe.pending() < pipeBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(pipe.pending(), pipeBytes) << "the writer never filled the pipe";

    // Ten lines of ten bytes fit the 100-byte queue; the next 990 are dropped, never waited for.
    auto callers = std::async(std::launch::async, [&writer] {
        for (int i = 0; i < 1000; ++i)
            writer.enqueue("line " + std::to_string(10000 + i).substr(1) + "\n");
    });
    ASSERT_EQ(callers.wait_for(10s), std::future_status::ready) << "enqueue blocked on the reader";
    EXPECT_EQ(writer.droppedLines(), 990u);
    EXPECT_FALSE(writer.flush(50ms)) << "nothing can be written while nobody reads";

    std::string expected = filler;
    for (int i = 0; i < 10; ++i)
        expected += "line " + std::to_string(10000 + i).substr(1) + "\n";
    expected += "990 lines dropped\n";
    EXPECT_EQ(pipe.drainUntil("lines dropped\n"), expected);

    // Once caught up, lines are kept again.
    writer.enqueue("after\n");
    EXPECT_TRUE(writer.flush(5s));
    EXPECT_EQ(pipe.drainUntil("after\n"), expected + "after\n");
}

TEST(StandardErrorWriter, DroppedTextOfSeveralLines_CountsEachLine)
{
    ErrorPipe pipe;
    const int pipeBytes = ::fcntl(pipe.writeEnd(), F_GETPIPE_SZ);
    StandardErrorWriter writer(pipe.writeEnd(), 10);
    writer.enqueue(std::string(static_cast<std::size_t>(pipeBytes) + 1, 'x'));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pipe.pending() < pipeBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);

    writer.enqueue("kept\n");
    writer.enqueue("a\nb\nc\n");
    writer.enqueue("no break");
    EXPECT_EQ(writer.droppedLines(), 4u);
    EXPECT_NE(pipe.drainUntil("lines dropped\n").find("kept\n4 lines dropped\n"), std::string::npos);
}

TEST(StandardErrorWriter, ManyThreads_EveryLineOnceInEachThreadsOrder)
{
    ErrorPipe pipe;
    StandardErrorWriter writer(pipe.writeEnd(), std::size_t(64) << 20);
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&writer, t] {
            for (int i = 0; i < perThread; ++i)
                writer.enqueue(std::to_string(t) + ":" + std::to_string(i) + "\n");
        });
    // Read while they write, so that the pipe never holds the writer up for long.
    std::string text = pipe.drainUntil(std::to_string(threads - 1) + ":" + std::to_string(perThread - 1) + "\n", 1s);
    for (auto& w : writers)
        w.join();
    ASSERT_TRUE(writer.flush(10s));
    for (int t = 0; t < threads; ++t)
        text = pipe.drainUntil(std::to_string(t) + ":" + std::to_string(perThread - 1) + "\n");

    std::vector<int> next(threads, 0);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        const int t = std::stoi(line.substr(0, colon));
        ASSERT_EQ(std::stoi(line.substr(colon + 1)), next[static_cast<std::size_t>(t)]) << "thread " << t;
        ++next[static_cast<std::size_t>(t)];
    }
    EXPECT_EQ(next, std::vector<int>(threads, perThread));
    EXPECT_EQ(writer.droppedLines(), 0u);
}

// The process writer after a fork: the child has no writer thread of the parent's, yet what it
// writes reaches its standard error, and it is written before the child has exited.
TEST(StandardErrorWriter, ProcessWriterInAForkedChild_WritesBeforeExit)
{
#if defined(VELMORA_TSAN)
    GTEST_SKIP() << "ThreadSanitizer does not support threads started after a fork of a process with threads";
#endif
    // The parent's writer has a thread, idle by the time of the fork: a thread forked in the
    // middle of its work could leave the child a lock (the allocator's) that nobody releases.
    StandardErrorWriter& parent = StandardErrorWriter::instance();
    parent.enqueue("(the process writer of the test runs)\n");
    ASSERT_TRUE(parent.flush(5s));
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/stderr-writer-child-" + std::to_string(::getpid());
    const velmora::test::ChildResult child = velmora::test::runInChild(
        [] {
            StandardErrorWriter::writeLine("from the child");
            StandardErrorWriter::write("and more\n");
            return 0;
        },
        path);
    EXPECT_EQ(child.exitCode, 0);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // A leak checker may add a line of its own about the parent's thread.
    EXPECT_EQ(text.str().rfind("from the child\nand more\n", 0), 0u) << text.str();
    std::filesystem::remove(path);

    // The parent's thread ends once idle, so that later forks of this process find no thread.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (parent.hasThread() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(parent.hasThread());
}

TEST(StandardErrorWriter, Idle_EndsItsThreadAndStartsAnotherForTheNextText)
{
    ErrorPipe pipe;
    StandardErrorWriter writer(pipe.writeEnd());
    EXPECT_FALSE(writer.hasThread());
    writer.enqueue("one\n");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (writer.hasThread() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(writer.hasThread());
    writer.enqueue("two\n");
    EXPECT_TRUE(writer.flush(5s));
    EXPECT_EQ(pipe.drainUntil("two\n"), "one\ntwo\n");
}
