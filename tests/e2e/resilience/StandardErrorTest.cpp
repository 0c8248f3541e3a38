#include "RunnerProcess.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;

// Line points whose start offset lies beyond the whole line: answered Failed, and the engine
// writes a diagnostic to standard error for each.
std::shared_ptr<communication::data::ApiClientMessage> diagnosedRequest(std::uint64_t id)
{
    constexpr std::uint32_t simulation = 9, linePoints = 60;
    auto request = makeRequest(id, simulation, linePoints, 1);
    data::PropertyTable segments;
    segments.addHeader({ "UID", "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2", "EarHeight" });
    segments.addRow({ std::uint64_t(71), 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 1.2 });
    request->getParams()->add("SegmentsAndHeightTable", segments);
    request->getParams()->add("StartOffset", 100.0);
    return request;
}

constexpr const char* diagnostic = "bad start/endOffset values or insufficient segment length\n";

// Echo round trips on a connection of their own until stopped; the slowest answer is kept.
class EchoProbe
{
public:
    explicit EchoProbe(int port) : client(port), thread([this] { run(); }) {}
    ~EchoProbe() { stop(); }

    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }
    int answered() const { return count; }
    bool failed() const { return unanswered; }
    std::chrono::milliseconds slowest() const { return std::chrono::milliseconds(slowestMs.load()); }

private:
    void run()
    {
        for (std::uint64_t id = 1; !done; ++id)
        {
            const auto start = Clock::now();
            const auto reply = client.roundTrip(*makeRequest(id, 1, 1, 1), 5s);
            if (!reply || reply->getHeader()->getMessageId() != id)
            {
                unanswered = true;
                return;
            }
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            slowestMs = std::max<long long>(slowestMs, took);
            ++count;
            std::this_thread::sleep_for(10ms);
        }
    }

    TestClient client;
    std::atomic<bool> done{ false };
    std::atomic<bool> unanswered{ false };
    std::atomic<int> count{ 0 };
    std::atomic<long long> slowestMs{ 0 };
    std::thread thread;
};

// A launcher that starts the server and never reads its standard error. With a log file every
// message is echoed there too; without one the engine's diagnostics still go there.
class UndrainedStandardError : public testing::TestWithParam<bool>
{
};

TEST_P(UndrainedStandardError, TenThousandDiagnostics_EchoStaysPromptAndTheDroppedCountFollows)
{
    RunnerProcess::Options options;
    options.withLog = GetParam();
    options.standardErrorPipe = true;
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());

    TestClient noisy(runner.getPort());
    ASSERT_TRUE(noisy.isConnected());
    EchoProbe probe(runner.getPort());

    constexpr int requests = 10000;
    int answered = 0;
    for (int i = 1; i <= requests; ++i)
    {
        const auto reply = noisy.roundTrip(*diagnosedRequest(static_cast<std::uint64_t>(i)), 10s);
        if (!reply || resultOf(*reply) != 4)
            break;
        ++answered;
    }
    probe.stop();

    EXPECT_EQ(answered, requests) << "a request went unanswered (or was not refused as Failed)";
    EXPECT_FALSE(probe.failed()) << "the other connection's echo went unanswered";
    EXPECT_GT(probe.answered(), 0);
    EXPECT_LT(probe.slowest(), 1000ms) << "the slowest echo beside the diagnostics";

    const std::string text = runner.drainStandardError(" lines dropped\n", 30s);
    EXPECT_NE(text.find(diagnostic), std::string::npos);
    EXPECT_NE(text.find(" lines dropped\n"), std::string::npos) << "no dropped-line count once drained";
    EXPECT_TRUE(runner.isAlive());
}

INSTANTIATE_TEST_SUITE_P(LogFile, UndrainedStandardError, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithLog" : "WithoutLog"; });

} // namespace
} // namespace velmora::test
