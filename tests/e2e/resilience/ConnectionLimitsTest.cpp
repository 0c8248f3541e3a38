#include "IdleDeadline.h"
#include "RunnerProcess.h"
#include "TestClient.h"

#include "api/communication/Server.h"
#include "core/logger/StandardErrorWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace velmora::test {
namespace {

using Clients = std::vector<std::unique_ptr<TestClient>>;

// The soft and hard limits of open files from /proc/<pid>/limits.
std::pair<std::string, std::string> openFileLimitsOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(file, line))
    {
        if (line.rfind("Max open files", 0) != 0)
            continue;
        std::istringstream values(line.substr(std::string("Max open files").size()));
        std::string soft;
        std::string hard;
        values >> soft >> hard;
        return { soft, hard };
    }
    return {};
}

bool echoes(TestClient& client, std::uint64_t id, std::chrono::milliseconds timeout = 10s)
{
    const auto reply = client.roundTrip(*makeRequest(id, 1, 1, 1), timeout);
    return reply && reply->getHeader()->getMessageId() == id && resultOf(*reply) == 1;
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(DescriptorLimit, StartUp_RaisesTheSoftLimitToTheHardLimit)
{
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max <= 128)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    RunnerProcess::Options options;
    options.descriptorSoftLimit = 128;
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());
    const auto [soft, hard] = openFileLimitsOf(runner.getPid());
    EXPECT_EQ(soft, hard);
    EXPECT_EQ(hard, own.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(own.rlim_max));
}

// Out of descriptors the clients wait in the listener's backlog; the accept thread must wait
// with them, not spin, and take them on its own once descriptors free up.
TEST(DescriptorLimit, OutOfDescriptors_AcceptWaitsIdleAndServesAgainWhenClientsLeave)
{
    RunnerProcess runner(true); // the log file echoes the server's line to standard error
    ASSERT_TRUE(runner.isServing());
    // In sanitizer builds the first check of an object's dynamic type opens a pipe to probe its
    // vtable; with no descriptor free that probe fails and is reported as a bad object. One
    // connection served and ended while descriptors are plentiful makes those first checks of a
    // connection's threads, its request path and the ending of the standard-error writer's thread
    // here, as a server that has run for a while would have.
    {
        TestClient first(runner.getPort());
        ASSERT_TRUE(echoes(first, 98));
        first.close();
        ASSERT_TRUE(runner.waitForLog("(Server) Connection lost."));
        // The next accept joins the ended reader, so its thread is gone before the limit drops.
        TestClient second(runner.getPort());
        ASSERT_TRUE(echoes(second, 99));
        ASSERT_TRUE(runner.waitForLog("Connection socket terminated."));
    }
    // The standard-error writer's thread ends after a pause without lines; let it end once too.
    std::this_thread::sleep_for(StandardErrorWriter::idleExit * 5);
    rlimit limit{};
    ASSERT_EQ(::prlimit(runner.getPid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = 64;
    ASSERT_EQ(::prlimit(runner.getPid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    Clients clients;
    for (int i = 0; i < 100; ++i)
    {
        clients.push_back(std::make_unique<TestClient>());
        clients.back()->connect(runner.getPort(), 2s);
    }
    const std::string line = "Cannot accept connections (Too many open files)";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (runner.standardError().find(line) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(runner.standardError().find(line), std::string::npos) << runner.standardError();

    std::this_thread::sleep_for(500ms);
    const auto before = processorTimeOf(runner.getPid());
    std::this_thread::sleep_for(3s);
    const double share = std::chrono::duration<double>(processorTimeOf(runner.getPid()) - before).count() / 3.0;
    EXPECT_LT(share, 0.05) << "CPU share of one core while out of descriptors";
    // A descriptor freed for a moment (the log file, a client's connect timing out under load)
    // lets one accept through and starts a new episode with its own line; a spinning loop would
    // write one per failed accept.
    EXPECT_LE(occurrences(runner.standardError(), line), 3u) << "a line per episode, not per failed accept";

    // The first clients were accepted before the descriptors ran out; when they leave, the ones
    // in the backlog are taken on and served.
    for (std::size_t i = 0; i < 50; ++i)
        clients[i]->close();
    EXPECT_TRUE(echoes(*clients.back(), 1, 20s)) << "a client from the backlog" << runner.standardError();
    TestClient later(runner.getPort());
    EXPECT_TRUE(echoes(later, 2, 20s));
    EXPECT_TRUE(runner.isAlive());
}

TEST(ConnectionBound, OneBeyondTheBound_IsClosedAtOnceAndTheOthersServeOn)
{
    RunnerProcess runner(true);
    ASSERT_TRUE(runner.isServing());
    const std::size_t bound = communication::Server::maxConnections;

    Clients clients;
    for (std::size_t i = 0; i < bound; ++i)
    {
        clients.push_back(std::make_unique<TestClient>(runner.getPort()));
        ASSERT_TRUE(clients.back()->isConnected()) << "client " << i;
    }
    // Accepted in the order they connected: once the last answers, all of them are live. (Under
    // ThreadSanitizer each connection's threads take long to start.)
    ASSERT_TRUE(echoes(*clients.back(), 1, 120s));

    TestClient extra(runner.getPort());
    ASSERT_TRUE(extra.isConnected());
    EXPECT_TRUE(extra.waitForClose(5s)) << "the connection beyond the bound stayed open";
    EXPECT_TRUE(runner.waitForLog("Connection refused: " + std::to_string(bound) + " connections open, at most "
                                  + std::to_string(bound) + "."));
    EXPECT_TRUE(echoes(*clients.front(), 2));

    // One leaves: a new client is served again once the server has seen it go.
    clients.front()->close();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt)
    {
        TestClient next(runner.getPort());
        served = echoes(next, 3, 2s);
        if (!served)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(served) << "no client served after one left";
    EXPECT_TRUE(runner.isAlive());
}

} // namespace
} // namespace velmora::test
