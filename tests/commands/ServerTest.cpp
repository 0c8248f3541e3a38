/*
 * Runs a real Server on a loopback port inside the test process and drives it through TestClient
 * sockets. A small command API is registered as version 1, holding Echo, a command that throws and
 * one that reports its connection id. The tests check that a throwing command answers 500 while
 * the connection keeps serving, and that connection ids start at zero and are not reused, even
 * across stop and start. They also check that a notification reaches only its own connection, and
 * that the server keeps answering while connections open, abort and receive notifications at the
 * same time.
 */
#include "TestClient.h"

#include "api/communication/AvoApiFactory.h"
#include "api/communication/Echo.h"
#include "api/communication/Server.h"
#include "api/data/Properties.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

namespace velmora::test {
namespace {

using communication::data::ApiClientMessage;
using communication::Server;

// Verb 1 reaches executeGet, which throws a std::exception subclass, and verb 2 reaches
// executeSet, which throws an int. Between them they cover both the standard and the non-standard
// exception path.
class Thrower : public Command
{
public:
    ResultCodes executeGet(const data::Properties&, data::Properties&) const override
    {
        throw std::invalid_argument("Invalid complex type");
    }
    ResultCodes executeSet(const data::Properties&, data::Properties&) override { throw 42; }
};

// Answers the id of the connection its request came on.
class WhoAmI : public Command
{
public:
    ResultCodes executeGet(const data::Properties&, data::Properties& out) const override
    {
        out.add("ConnectionId", connectionId);
        return ResultCodes::Ok;
    }
};

class InProcessApi : public communication::AvoApi
{
public:
    void initialize() override
    {
        setApiVersion(1);
        // Requests address these as makeRequest(messageId, subject, property, verb), so this Echo
        // is reached with subject 1 and property 1.
        registerCommand<communication::Echo>({1, 1});
        registerCommand<Thrower>({1, 13});
        registerCommand<WhoAmI>({1, 27});
    }
};

constexpr std::uint64_t notificationId = 777777;

// Turns the header's result code into a plain number so tests can compare it with literals such as
// 500.
std::uint32_t resultOf(const ApiClientMessage& reply)
{
    return static_cast<std::uint32_t>(reply.getHeader()->getResultCode());
}

// A server of its own per test, inside the test process, on an ephemeral loopback port.
class InProcessServer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registered once for the whole suite, so version 1 resolves through the factory to a new
        // InProcessApi for every server the fixture creates.
        communication::AvoApiFactory::instance().registerApi(1, [] { return std::make_shared<InProcessApi>(); });
    }
    void SetUp() override
    {
        server = std::make_unique<Server>();
        // Port 0 asks the system for an ephemeral port; getPort then reports the port actually
        // bound, and clients connect to that.
        server->initialize("127.0.0.1", 0);
        server->start();
        ASSERT_TRUE(server->isRunning());
        port = server->getPort();
        ASSERT_GT(port, 0);
    }
    // Destroying the server after each test gives the next test a fresh instance, whose connection
    // ids start again at zero.
    void TearDown() override { server.reset(); }

    std::uint64_t idOf(TestClient& client)
    {
        const auto reply = client.roundTrip(*makeRequest(5, 1, 27, 1));
        // The all-ones value is returned when no reply arrives or the reply lacks ConnectionId, so
        // a failed round trip never matches an expected id such as 0 or 2.
        std::uint64_t id = ~0ull;
        if (reply)
            reply->getParams()->getValue("ConnectionId", id);
        return id;
    }

    void notify(std::uint64_t connectionId)
    {
        // Only the message id is set. Clients tell a notification apart by notificationId, which
        // no request id in these tests reaches.
        ApiClientMessage message;
        message.getHeader()->setMessageId(notificationId);
        server->sendMessage(connectionId, message);
    }

    std::unique_ptr<Server> server;
    int port = 0;
};

TEST_F(InProcessServer, CommandThrows_Answers500WithTheMessageIdAndServesOn)
{
    TestClient client(port);
    for (std::uint32_t verb : {1u, 2u}) // a std::exception, then something else
    {
        const auto reply = client.roundTrip(*makeRequest(600 + verb, 1, 13, verb));
        ASSERT_TRUE(reply) << verb;
        EXPECT_EQ(resultOf(*reply), 500u) << verb;
        EXPECT_EQ(reply->getHeader()->getMessageId(), 600u + verb);
    }
    const auto echo = client.roundTrip(*makeRequest(603, 1, 1, 1));
    ASSERT_TRUE(echo);
    EXPECT_EQ(resultOf(*echo), 1u);
    EXPECT_EQ(echo->getHeader()->getMessageId(), 603u);
}

TEST_F(InProcessServer, ConnectionIds_CountFromZeroAndAreNeverGivenTwice)
{
    TestClient first(port), second(port), third(port);
    // Clients constructed in order get ids 0, 1 and 2.
    EXPECT_EQ(idOf(first), 0u);
    EXPECT_EQ(idOf(second), 1u);
    EXPECT_EQ(idOf(third), 2u);

    first.close();
    notify(0); // purges the lost connection, or reaches nobody
    TestClient fourth(port);
    // The fourth connection gets 3 and not the freed 0, so a closed connection's id is not handed
    // out again.
    EXPECT_EQ(idOf(fourth), 3u);

    notify(2);
    const auto note = third.readMessage(5s);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->getHeader()->getMessageId(), notificationId);
    // Short timeouts are enough for these negative checks, because the read above has already
    // waited for the notification to be delivered.
    EXPECT_FALSE(second.readFrame(200ms)) << "a notification goes to its connection only";
    EXPECT_FALSE(fourth.readFrame(200ms));
}

TEST_F(InProcessServer, NotificationForUnknownId_ReachesNobody)
{
    TestClient client(port);
    ASSERT_EQ(idOf(client), 0u);
    // Id 99 was never assigned. Sending to it must neither reach the client nor disturb its later
    // round trip.
    notify(99);
    EXPECT_FALSE(client.readFrame(200ms));
    EXPECT_TRUE(client.roundTrip(*makeRequest(1, 1, 1, 1)));
}

TEST_F(InProcessServer, ConnectionsComingAndGoingWhileNotificationsPurge_AreAllServed)
{
    std::atomic<bool> notifying{true};
    std::thread notifier([&] {
        // The fixed seed makes the notification sequence repeatable. Its targets run from 0 to 63,
        // ids that over the run belong both to open connections and to ones already gone.
        std::mt19937 random(7);
        while (notifying)
            notify(random() % 64);
    });

    constexpr int threads = 4;
    constexpr int rounds = 25;
    std::atomic<int> unanswered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < threads; ++t)
        clients.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
            {
                TestClient client(port);
                // t * 1000 + r keeps ids unique per thread and round. With a top value of 3024
                // they stay well away from notificationId.
                const std::uint64_t id = std::uint64_t(t) * 1000 + r;
                if (!client.send(*makeRequest(id, 1, 1, 1)))
                {
                    ++unanswered;
                    continue;
                }
                // Notifications may come first.
                std::shared_ptr<ApiClientMessage> reply;
                // Notifications share the socket with replies, so every frame carrying
                // notificationId is skipped until the real reply arrives or the read times out.
                do
                    reply = client.readMessage(10s);
                while (reply && reply->getHeader()->getMessageId() == notificationId);
                if (!reply || reply->getHeader()->getMessageId() != id)
                    ++unanswered;
                // Odd rounds call abort instead of letting the client go out of scope, so both
                // ways of leaving happen during the run.
                if (r % 2 == 1)
                    client.abort();
            }
        });
    for (auto& c : clients)
        c.join();
    // The notifier stops only after every client thread has joined, so notifications run through
    // all of the client traffic.
    notifying = false;
    notifier.join();
    EXPECT_EQ(unanswered.load(), 0);
}

TEST_F(InProcessServer, Stop_EndsEveryConnectionAndStartListensAgain)
{
    TestClient a(port), b(port);
    ASSERT_TRUE(a.roundTrip(*makeRequest(1, 1, 1, 1)));
    ASSERT_TRUE(b.roundTrip(*makeRequest(1, 1, 1, 1)));
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_TRUE(a.waitForClose(5s));
    EXPECT_TRUE(b.waitForClose(5s));

    server->initialize("127.0.0.1", 0);
    server->start();
    ASSERT_TRUE(server->isRunning());
    TestClient c(server->getPort());
    // Ids 0 and 1 went to a and b before the stop, so getting 2 here shows the id counter survives
    // stop, initialize and start.
    EXPECT_EQ(idOf(c), 2u) << "ids go on across a restart";
}

TEST_F(InProcessServer, Start_OnAPortInUse_FailsAndIsNotRunning)
{
    Server other;
    // This binds the port the fixture's server already holds, so start must fail; getPort then
    // reports -1.
    other.initialize("127.0.0.1", port);
    other.start();
    EXPECT_FALSE(other.isRunning());
    EXPECT_EQ(other.getPort(), -1);
}

} // namespace
} // namespace velmora::test
