/*
 * Sends raw, malformed or unread frames to a running AVORunner over TCP and checks how it reacts.
 * The server must close a broken connection without replying, log the reason, and keep serving
 * other clients. Each test gets its own runner process. TearDown then checks that the process is
 * still alive and that a new client still completes a round trip. A frame starts with an 8-byte
 * head, a 4-byte magic and a 4-byte little-endian length, and the tests build, cut or corrupt this
 * head directly.
 */
#include "RunnerProcess.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::test {
namespace {

// One AVORunner with a log file per test: these tests break connections on purpose.
class Connections : public testing::Test
{
protected:
    // Tests run with a log by default so they can wait for its lines; SlowPeer passes false.
    explicit Connections(bool withLog = true) : runner(withLog) {}

    void SetUp() override { ASSERT_TRUE(runner.isServing()); }
    // TearDown runs after every test, including failed ones, so a crash shows up here together
    // with standard error.
    void TearDown() override
    {
        EXPECT_TRUE(runner.isAlive()) << runner.standardError();
        TestClient fresh(runner.getPort());
        EXPECT_TRUE(fresh.roundTrip(*makeRequest(1, 1, 1, 1))) << "the server must still serve";
    }

    // Sends bytes, and expects the server to end the connection without a frame.
    void expectClosedWithoutReply(TestClient& client)
    {
        // A read bounded at 10 s must end with no frame, and then peerClosed must report that the
        // server closed the socket.
        const auto frame = client.readFrame(10s);
        EXPECT_FALSE(frame) << "no frame may answer a broken one";
        EXPECT_TRUE(client.peerClosed()) << "the server must close the connection";
    }

    RunnerProcess runner;
};

TEST_F(Connections, WrongMagic_ClosesTheConnection)
{
    TestClient client(runner.getPort());
    // The first frame carries a magic other than TestClient::magic. The valid frame that follows
    // must not be answered, which shows the server does not resync past a bad head.
    Bytes bytes = TestClient::frame(TestClient::serialize(*makeRequest(1, 1, 1, 1)), 0x7661766E);
    const auto good = TestClient::frame(*makeRequest(2, 1, 1, 1));
    bytes.insert(bytes.end(), good.begin(), good.end());
    ASSERT_TRUE(client.sendRaw(bytes));
    expectClosedWithoutReply(client);
    EXPECT_TRUE(runner.waitForLog("Invalid frame header, connection closed."));
}

TEST_F(Connections, FrameHeadBrokenOff_ClosesTheConnection)
{
    // The cuts at 1, 4 and 7 bytes fall inside the magic, at its end, and inside the length.
    for (std::size_t cut : {1u, 4u, 7u})
    {
        TestClient client(runner.getPort());
        const auto frame = TestClient::frame(*makeRequest(1, 1, 1, 1));
        ASSERT_TRUE(client.sendRaw(frame.data(), cut));
        // Shutting down the write side lets the server see the stream end inside the head instead
        // of waiting for more bytes.
        client.shutdownWrite();
        expectClosedWithoutReply(client);
    }
}

TEST_F(Connections, PayloadCutShortByDisconnect_IsDroppedNotExecuted)
{
    // The last 8 bytes of this request are zeros, so a payload padded with zeros would parse and
    // be answered.
    auto request = makeRequest(3, 1, 1, 1);
    request->getParams()->add("Z", std::uint64_t(0));
    const auto frame = TestClient::frame(*request);

    TestClient client(runner.getPort());
    // Dropping the last 8 bytes removes the zero value of "Z", so only a server that refuses cut
    // payloads passes.
    ASSERT_TRUE(client.sendRaw(frame.data(), frame.size() - 8));
    client.shutdownWrite();
    expectClosedWithoutReply(client);
    EXPECT_TRUE(runner.waitForLog("Frame cut short"));
}

TEST_F(Connections, DeclaredLengthAbove256MiB_ClosesBeforeAllocating)
{
    TestClient client(runner.getPort());
    Bytes head;
    appendLittleEndian(head, TestClient::magic, 4);
    // 256 << 20 is 268435456, so plus one gives 268435457, the count expected in the log. No
    // payload follows, so the server must decide on the head alone.
    appendLittleEndian(head, (std::uint64_t(256) << 20) + 1, 4);
    ASSERT_TRUE(client.sendRaw(head));
    expectClosedWithoutReply(client);
    EXPECT_TRUE(runner.waitForLog("Frame too large (268435457 bytes"));
}

TEST_F(Connections, NegativeLength_IsSkippedLikeAnEmptyFrame)
{
    TestClient client(runner.getPort());
    Bytes bytes;
    appendLittleEndian(bytes, TestClient::magic, 4);
    // A length of 0xFFFFFFFF with no payload must be skipped, and the frame that follows is then
    // answered with its id 9.
    appendLittleEndian(bytes, 0xFFFFFFFF, 4);
    const auto good = TestClient::frame(*makeRequest(9, 1, 1, 1));
    bytes.insert(bytes.end(), good.begin(), good.end());
    ASSERT_TRUE(client.sendRaw(bytes));
    const auto reply = client.readMessage();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getHeader()->getMessageId(), 9u);
}

// Without a log file: the log would hold the text of every megabyte echoed.
class SlowPeer : public Connections
{
protected:
    SlowPeer() : Connections(false) {}
};

TEST_F(SlowPeer, PeerThatStopsReading_IsClosedWhileOthersAreServed)
{
    auto big = makeRequest(1, 1, 1, 1);
    // Each frame carries a 1 MiB blob, so 300 frames is about 300 MiB of replies that never get
    // read.
    big->getParams()->add("Blob", std::string(std::size_t(1) << 20, 'x'));
    const auto frame = TestClient::frame(*big);

    std::atomic<bool> flooding{true};
    std::atomic<int> served{0};
    std::atomic<int> failed{0};
    // The other client keeps making round trips while the flood runs. A timeout or a wrong
    // MessageId counts as a failure.
    std::thread other([&] {
        TestClient client(runner.getPort());
        std::uint64_t id = 100;
        while (flooding)
        {
            const auto reply = client.roundTrip(*makeRequest(++id, 1, 1, 1), 10s);
            if (reply && reply->getHeader()->getMessageId() == id)
                ++served;
            else
                ++failed;
        }
    });

    // Never reads: its replies pile up on the server until the server gives up on it.
    TestClient stalled(runner.getPort());
    int sent = 0;
    // The loop stops at 300 frames or at the first send that fails.
    while (sent < 300 && stalled.sendRaw(frame))
        ++sent;
    flooding = false;
    other.join();

    // Fewer than 300 sent frames means a send failed because the server stopped reading from this
    // peer.
    EXPECT_LT(sent, 300) << "the server must stop taking requests from a peer that does not read";
    EXPECT_TRUE(stalled.waitForClose(30s));
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(failed.load(), 0) << "the other client must be served throughout";
}

TEST_F(Connections, PeerResetBeforeItsReply_DoesNotEndTheProcess)
{
    auto big = makeRequest(1, 1, 1, 1);
    big->getParams()->add("Blob", std::string(std::size_t(1) << 20, 'y'));
    for (int i = 0; i < 10; ++i)
    {
        TestClient client(runner.getPort());
        ASSERT_TRUE(client.send(*big));
        // abort drops the connection while the 1 MiB reply may still be in flight, ten times over.
        client.abort();
    }
    // The pause gives the server time to run into the dropped connections before liveness is
    // checked.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(runner.isAlive());
}

} // namespace
} // namespace velmora::test
