/*
 * Starts one server with its frame timeout cut to 500 ms and checks, over raw TCP, how it treats
 * stalled, idle and slowly arriving frames. SetUpTestSuite launches the process once with the
 * timeout in its environment. Each test's SetUp requires it to be serving, and TearDown requires
 * it to be alive, so a test that kills it fails there. A half-sent frame must be closed no sooner
 * than the timeout, with one log line, while a new connection still gets its echo. An idle
 * connection, or a frame that keeps arriving, must be served.
 */
#include "RunnerProcess.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

// The expected log lines in StalledFrames spell out 500 ms, so changing this value means changing
// those strings too.
constexpr auto frameTimeout = 500ms;

// One server for the suite, its frame timeout shortened through the environment setting; with a
// log file, so that its lines reach standard error.
class FrameTimeout : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunnerProcess::Options options;
        options.withLog = true;
        options.environment = { "VELMORA_FRAME_TIMEOUT_MS=" + std::to_string(frameTimeout.count()) };
        runner = std::make_unique<RunnerProcess>(options);
    }
    static void TearDownTestSuite() { runner.reset(); }
    void SetUp() override { ASSERT_TRUE(runner->isServing()); }
    void TearDown() override { EXPECT_TRUE(runner->isAlive()) << runner->standardError(); }

    // True only if a reply comes within 10 s, carries the same message id and has result 1; no
    // reply, a reply to another id or any other result counts as no echo.
    static bool echoes(TestClient& client, std::uint64_t id)
    {
        const auto reply = client.roundTrip(*makeRequest(id, 1, 1, 1), 10s);
        return reply && reply->getHeader()->getMessageId() == id && resultOf(*reply) == 1;
    }

    static inline std::unique_ptr<RunnerProcess> runner;
};

struct StalledFrame
{
    const char* name;
    std::size_t bytesSent; // of an echo frame of 52 bytes (a payload of 44)
    const char* line;      // what the server says when it closes
};

class StalledFrames : public FrameTimeout, public testing::WithParamInterface<StalledFrame>
{
};

TEST_P(StalledFrames, NoByteForTheTimeout_ClosesTheConnectionWithOneLine)
{
    const Bytes frame = TestClient::frame(*makeRequest(9, 1, 1, 1));
    ASSERT_EQ(frame.size(), 52u);
    TestClient client(runner->getPort());
    ASSERT_TRUE(client.sendRaw(frame.data(), GetParam().bytesSent));
    const auto sent = Clock::now();
    EXPECT_TRUE(client.waitForClose(10s)) << "the half-sent frame was held";
    // The close must come at least 450 ms after the last byte (500 less 50 of slack), so a close
    // that came before the timeout could run fails.
    EXPECT_GE(Clock::now() - sent, frameTimeout - 50ms);
    EXPECT_TRUE(runner->waitForLog(GetParam().line)) << runner->standardError();

    TestClient other(runner->getPort());
    EXPECT_TRUE(echoes(other, 10)) << "another connection is served";
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StalledFrames,
    testing::Values(StalledFrame{ "PartOfTheHeader", 3, "Frame stalled, no byte for 500 ms (3 of 8 header bytes)" },
                    StalledFrame{ "HeaderAndPartOfThePayload", 8 + 20,
                                  "Frame stalled, no byte for 500 ms (20 of 44 bytes)" }),
    [](const testing::TestParamInfo<StalledFrame>& info) { return info.param.name; });

TEST_F(FrameTimeout, IdleBetweenFrames_StaysOpen)
{
    TestClient client(runner->getPort());
    ASSERT_TRUE(echoes(client, 1));
    std::this_thread::sleep_for(frameTimeout * 3);
    EXPECT_TRUE(echoes(client, 2)) << "an idle connection was closed";
}

// The bound is on progress, not on the whole frame: a frame that keeps coming is read however long
// it takes.
TEST_F(FrameTimeout, SlowFrameThatKeepsComing_IsServed)
{
    const Bytes frame = TestClient::frame(*makeRequest(3, 1, 1, 1));
    TestClient client(runner->getPort());
    for (std::size_t at = 0; at < frame.size(); at += 4)
    {
        ASSERT_TRUE(client.sendRaw(frame.data() + at, std::min<std::size_t>(4, frame.size() - at)));
        // Each 4-byte chunk is followed by 125 ms, a quarter of the timeout, so a byte always
        // arrives well within it, while the 13 chunks of the 52-byte frame take 13 × 125 = 1625
        // ms, over three timeouts.
        std::this_thread::sleep_for(frameTimeout / 4);
    }
    const auto reply = client.readMessage(10s);
    ASSERT_TRUE(reply) << "a frame sent over " << frame.size() / 4 * frameTimeout.count() / 4 << " ms was dropped";
    EXPECT_EQ(reply->getHeader()->getMessageId(), 3u);
}

} // namespace
} // namespace velmora::test
