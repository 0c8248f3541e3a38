/*
 * Checks that a server whose standard error is piped but never read keeps serving while it writes
 * diagnostics there. diagnosedRequest builds a request that is answered Failed and makes the
 * engine write a diagnostic line. Meanwhile a Probe thread sends its own requests on a second
 * connection and keeps its slowest round trip. Each test sends 10,000 diagnosed requests, then
 * stops the probe. It requires every request answered, the probe never failing and no probe answer
 * taking 1 s. Finally it drains standard error and expects the diagnostic and a dropped-line count
 * in it.
 */
#include "RigBoxScene.h"
#include "RunnerProcess.h"
#include "TestClient.h"

#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
    // The segment runs from x = 0 to x = 10, 10 long, so a start offset of 100 lies past its end;
    // this is what draws the diagnostic.
    request->getParams()->add("StartOffset", 100.0);
    return request;
}

// The trailing newline is part of the search, so only a line that ends right after this text
// matches.
constexpr const char* diagnostic = "bad start/endOffset values or insufficient segment length\n";

using RequestOf = std::function<std::shared_ptr<communication::data::ApiClientMessage>(std::uint64_t id)>;

std::shared_ptr<communication::data::ApiClientMessage> echoRequest(std::uint64_t id)
{
    return makeRequest(id, 1, 1, 1);
}

// Round trips of one kind of request (an echo unless told otherwise) on a connection of their
// own until stopped; the slowest answer is kept.
class Probe
{
public:
    // The members are built in declaration order and thread comes last, so run() starts only after
    // requestOf, client and the atomics exist.
    explicit Probe(int port, RequestOf requestOf = echoRequest)
        : requestOf(std::move(requestOf)), client(port), thread([this] { run(); })
    {
    }
    // Joining here, before the members are destroyed, keeps run() from using a destroyed client.
    ~Probe() { stop(); }

    void stop()
    {
        // run() reads done only between round trips, so stop() can wait for the one in flight: up
        // to its 5 s timeout plus the 10 ms pause.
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
            const auto reply = client.roundTrip(*requestOf(id), 5s);
            // A missing reply within 5 s or a reply to another id ends the probe for good;
            // failed() then stays true and count stops growing.
            if (!reply || reply->getHeader()->getMessageId() != id)
            {
                unanswered = true;
                return;
            }
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // Only run() writes slowestMs, so the separate load, max and store cannot lose another
            // writer's value.
            slowestMs = std::max<long long>(slowestMs, took);
            ++count;
            std::this_thread::sleep_for(10ms);
        }
    }

    const RequestOf requestOf;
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
    // The parameter only decides whether a log file is used; the standard error pipe is made in
    // both cases and left unread until the drain at the end.
    options.standardErrorPipe = true;
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());

    TestClient noisy(runner.getPort());
    ASSERT_TRUE(noisy.isConnected());
    Probe probe(runner.getPort());

    constexpr int requests = 10000;
    int answered = 0;
    for (int i = 1; i <= requests; ++i)
    {
        const auto reply = noisy.roundTrip(*diagnosedRequest(static_cast<std::uint64_t>(i)), 10s);
        // Stops at the first missing reply or at any result other than 4, so answered counts only
        // the leading run of requests refused as expected.
        if (!reply || resultOf(*reply) != 4)
            break;
        ++answered;
    }
    // Stopping first freezes the probe's counters before they are checked.
    probe.stop();

    EXPECT_EQ(answered, requests) << "a request went unanswered (or was not refused as Failed)";
    EXPECT_FALSE(probe.failed()) << "the other connection's echo went unanswered";
    EXPECT_GT(probe.answered(), 0);
    EXPECT_LT(probe.slowest(), 1000ms) << "the slowest echo beside the diagnostics";

    // Reads standard error until the dropped-line marker appears or 30 s pass; after 10,000
    // diagnostics into an unread pipe, the test expects a count of dropped lines to appear once
    // reading starts.
    const std::string text = runner.drainStandardError(" lines dropped\n", 30s);
    EXPECT_NE(text.find(diagnostic), std::string::npos);
    EXPECT_NE(text.find(" lines dropped\n"), std::string::npos) << "no dropped-line count once drained";
    EXPECT_TRUE(runner.isAlive());
}

// Rigging diagnostics are written while the cluster is locked: a stalled write would hold up
// every other client of that cluster.
TEST(UndrainedStandardErrorOfRigging, PitchUpdatesWithoutPickPoints_OtherClientsOfTheClusterAreServed)
{
    RunnerProcess::Options options;
    options.standardErrorPipe = true;
    RunnerProcess runner(options);
    ASSERT_TRUE(runner.isServing());
    TestClient noisy(runner.getPort());
    CommandSession session(noisy);
    RigBoxScene scene;
    ASSERT_NO_FATAL_FAILURE(buildRigBoxScene(session, HWDB_FILES_DIR, scene));

    constexpr std::uint32_t clusterSubject = 5, orientation = 16, configuration = 53;
    const std::uint64_t cluster = scene.cluster;
    // The probe's requests name the same cluster from another connection, so its latency shows
    // whether writing the diagnostics holds that cluster up.
    Probe probe(runner.getPort(), [cluster](std::uint64_t id) {
        auto request = makeRequest(id, clusterSubject, orientation, 1);
        request->getParams()->add("UID", cluster);
        return request;
    });

    // Updating the pitch while keeping the active pick points, of which there are none.
    constexpr int requests = 10000;
    int answered = 0;
    std::uint32_t firstResult = 0;
    for (int i = 0; i < requests; ++i)
    {
        const Reply reply = session.call(clusterSubject, configuration, CommandId::Set, [cluster](Params& p) {
            p.add("UID", cluster);
            p.add("ConfigurationAction", std::int64_t(3));
            p.add("Pitch", 0.0);
        });
        // A zero result, or a result that differs from the first, stops the loop: every request
        // must be answered, and all in the same way, whatever that result is.
        if (reply.result == 0 || (firstResult != 0 && reply.result != firstResult))
            break;
        firstResult = reply.result;
        ++answered;
    }
    probe.stop();

    EXPECT_EQ(answered, requests) << "a request went unanswered (or was answered differently)";
    EXPECT_FALSE(probe.failed()) << "the other connection's request on the cluster went unanswered";
    EXPECT_GT(probe.answered(), 0);
    EXPECT_LT(probe.slowest(), 1000ms) << "the slowest request on the cluster beside the diagnostics";
    const std::string text = runner.drainStandardError(" lines dropped\n", 30s);
    EXPECT_NE(text.find("must have active pickpoints\n"), std::string::npos);
    EXPECT_NE(text.find(" lines dropped\n"), std::string::npos) << "no dropped-line count once drained";
}

// Runs UndrainedStandardError twice, under the names WithLog and WithoutLog.
INSTANTIATE_TEST_SUITE_P(LogFile, UndrainedStandardError, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithLog" : "WithoutLog"; });

} // namespace
} // namespace velmora::test
