/*
 * Tests FrameWriter, which accepts frames through write from any thread, sends them on a socket
 * handle it does not close, and reports a failure once through the callback given at construction.
 * Each test hands it one end of a Unix stream socket pair with 4 KiB buffers and plays the peer on
 * the other end, either reading or never reading. Limits pair a bound on queued bytes with a stall
 * timeout. The tests check that write never blocks, and that overflow, stalls and a vanished peer
 * each fail the writer. They also check that stop, with or without flushing, ends the writer
 * without touching the handle again.
 */
#include "api/communication/FrameWriter.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace velmora::communication {
namespace {

using namespace std::chrono_literals;

// A connected pair of stream sockets: the writer gets one end, the test plays the peer.
class FrameWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ours = ends[0];
        peer = ends[1];
        // Small buffers, so that a peer that does not read is felt after a few kilobytes.
        const int size = 4096;
        ::setsockopt(ours, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    void TearDown() override
    {
        // The writer is destroyed before the handles are closed, so it never works on a closed
        // number. After the reuse test, ours is the new socket and is closed here.
        writer.reset();
        if (ours >= 0)
            ::close(ours);
        if (peer >= 0)
            ::close(peer);
    }

    void makeWriter(FrameWriter::Limits limits)
    {
        // The callback and failures() share reasonMutex, so a reason can be appended on whatever
        // thread reports it while the test reads the list.
        writer = std::make_unique<FrameWriter>(ours, limits, [this](const std::string& reason) {
            std::lock_guard<std::mutex> guard(reasonMutex);
            reasons.push_back(reason);
        });
    }

    // Every byte after the tag is the low byte of tag+i. For example, tag 0x00010002 gives byte 4
    // the value 6. The whole frame can therefore be rebuilt from its first four bytes, which
    // exposes torn or mixed frames.
    static juce::MemoryBlock frameOf(std::uint32_t tag, std::size_t size)
    {
        juce::MemoryBlock block(size);
        auto* bytes = static_cast<std::uint8_t*>(block.getData());
        std::memcpy(bytes, &tag, sizeof(tag));
        for (std::size_t i = sizeof(tag); i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(tag + i);
        return block;
    }

    // Reads exactly size bytes from the peer end; false on end of stream or 5 s without data.
    bool readPeer(void* buffer, std::size_t size)
    {
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0)
        {
            pollfd pfd{peer, POLLIN, 0};
            // Without the 5 s poll, a frame that never arrives would hang the test; recv returning
            // 0 means end of stream.
            if (::poll(&pfd, 1, 5000) <= 0)
                return false;
            const auto got = ::recv(peer, bytes, size, 0);
            if (got <= 0)
                return false;
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    std::vector<std::string> failures()
    {
        std::lock_guard<std::mutex> guard(reasonMutex);
        return reasons;
    }

    int ours = -1;
    int peer = -1;
    std::unique_ptr<FrameWriter> writer;
    std::mutex reasonMutex;
    std::vector<std::string> reasons;
};

TEST_F(FrameWriterTest, FramesFromManyThreads_ArriveWholeAndInOrderPerThread)
{
    // The 64 MiB bound is far above the 4 × 200 × 3000 = 2,400,000 bytes sent, so no write may be
    // refused.
    makeWriter({std::size_t(64) << 20, 5s});
    constexpr int threads = 4;
    constexpr int frames = 200;
    constexpr std::size_t size = 3000; // larger than the socket buffer: frames are often queued
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(writer->write(frameOf(std::uint32_t(t) << 16 | std::uint32_t(i), size)));
        });

    // next[t] is the index expected next from thread t: frames of different threads may
    // interleave, but each must arrive whole and in order.
    std::vector<int> next(threads, 0);
    for (int n = 0; n < threads * frames; ++n)
    {
        std::vector<std::uint8_t> frame(size);
        ASSERT_TRUE(readPeer(frame.data(), size)) << "frame " << n;
        std::uint32_t tag;
        std::memcpy(&tag, frame.data(), sizeof(tag));
        const auto expected = frameOf(tag, size);
        ASSERT_EQ(std::memcmp(frame.data(), expected.getData(), size), 0) << "frame " << n << " is torn";
        const int t = static_cast<int>(tag >> 16);
        ASSERT_LT(t, threads);
        EXPECT_EQ(static_cast<int>(tag & 0xFFFF), next[t]++) << "thread " << t;
    }
    for (auto& w : writers)
        w.join();
    EXPECT_TRUE(failures().empty());
}

TEST_F(FrameWriterTest, PeerNotReading_OverflowFailsOnceAndShutsTheSocket)
{
    // A 64 KiB bound with 8 KiB frames and a silent peer: once the socket buffers fill, the queue
    // passes the bound and write returns false. The cap of 1000 stops the loop if it never does.
    makeWriter({64 * 1024, 60s});
    int accepted = 0;
    while (accepted < 1000 && writer->write(frameOf(1, 8192)))
        ++accepted;
    EXPECT_LT(accepted, 1000) << "write must never block and must refuse at the bound";
    EXPECT_TRUE(writer->hasFailed());
    EXPECT_FALSE(writer->write(frameOf(2, 10))) << "a failed writer refuses everything";

    const auto reasons = failures();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("does not read"), std::string::npos) << reasons[0];

    // The peer sees the end of the stream once it drains what had been sent.
    char buffer[65536];
    ssize_t got;
    // A blocking recv returns 0 only at end of stream. ours is still open, so the writer itself
    // must have shut the socket down.
    while ((got = ::recv(peer, buffer, sizeof(buffer), 0)) > 0)
    {
    }
    EXPECT_EQ(got, 0);
}

TEST_F(FrameWriterTest, PeerNotReading_StallTimeoutFails)
{
    // The 256 KiB frame fits under the 64 MiB bound, so only the 200 ms stall timeout can fail the
    // writer; the loop waits up to 5 s for it.
    makeWriter({std::size_t(64) << 20, 200ms});
    ASSERT_TRUE(writer->write(frameOf(1, 256 * 1024))); // far more than the buffers take
    for (int i = 0; i < 100 && !writer->hasFailed(); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(writer->hasFailed());
    const auto reasons = failures();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("took nothing for 200 ms"), std::string::npos) << reasons[0];
}

TEST_F(FrameWriterTest, PeerGone_FailsWithoutSigpipe)
{
    // No SIGPIPE handler is installed in this process: a plain send would end it here.
    makeWriter(FrameWriter::defaultLimits);
    ::close(peer);
    // Setting -1 keeps TearDown from closing the peer a second time.
    peer = -1;
    bool refused = false;
    // Writes can still be accepted before the writer notices the broken pipe, so up to ten
    // 100000-byte frames are tried; the loop then waits up to 2 s for the failure.
    for (int i = 0; i < 10 && !refused; ++i)
        refused = !writer->write(frameOf(1, 100000));
    for (int i = 0; i < 100 && !writer->hasFailed(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(writer->hasFailed());
}

TEST_F(FrameWriterTest, StopWithFlush_DeliversWhatIsQueued)
{
    makeWriter({std::size_t(64) << 20, 5s});
    constexpr std::size_t size = 100000;
    ASSERT_TRUE(writer->write(frameOf(7, size)));
    // 100000 bytes exceed the 4 KiB buffers, so part of the frame is still queued when stop is
    // called.
    ASSERT_GT(writer->getPendingBytes(), 0u) << "the fixture's buffers are too large for this test";

    std::vector<std::uint8_t> received(size);
    // The reader starts before stop(true), which returns only after the queued bytes have gone
    // out.
    std::thread reader([&] { EXPECT_TRUE(readPeer(received.data(), size)); });
    writer->stop(true);
    reader.join();
    const auto expected = frameOf(7, size);
    EXPECT_EQ(std::memcmp(received.data(), expected.getData(), size), 0);
    EXPECT_FALSE(writer->write(frameOf(8, 10))) << "a stopped writer takes nothing";
}

TEST_F(FrameWriterTest, StopWithoutFlush_ReturnsWhileThePeerDoesNotRead)
{
    makeWriter({std::size_t(64) << 20, 60s});
    ASSERT_TRUE(writer->write(frameOf(1, 1 << 20)));
    writer->stop(false); // would wait for the 60 s stall timeout if it flushed
    EXPECT_FALSE(writer->write(frameOf(2, 10)));
    // Stopping reports nothing through the failure callback.
    EXPECT_TRUE(failures().empty()) << "a stop is not a failure";
}

TEST_F(FrameWriterTest, AfterItsThreadEnded_NeverTouchesTheHandleAgain)
{
    makeWriter(FrameWriter::defaultLimits);
    writer->stop(true);
    ::close(ours); // as the owner does once the writer has stopped

    // The lowest free number is reused by the next socket.
    int ends[2];
    // A new socket normally receives the lowest free descriptor number, which is the one just
    // closed; the test is skipped otherwise.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    if (ends[0] != ours)
        GTEST_SKIP() << "the handle number was not reused";
    ours = ends[0];
    const int newPeer = ends[1];

    // A second stop and the destructor must leave the reused number alone. If either closed or
    // shut it down, the send below would fail.
    writer->stop(false);
    writer.reset();

    const char byte = 'k';
    // MSG_NOSIGNAL keeps a broken socket from raising SIGPIPE in the test itself.
    EXPECT_EQ(::send(ours, &byte, 1, MSG_NOSIGNAL), 1) << "the new socket must still be open";
    char got = 0;
    EXPECT_EQ(::recv(newPeer, &got, 1, 0), 1);
    EXPECT_EQ(got, 'k');
    ::close(newPeer);
}

} // namespace
} // namespace velmora::communication
