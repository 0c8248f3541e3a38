// The events of a calculation of a real cluster, as a subscribed client receives them.

#include "CommandSession.h"
#include "RunnerSuite.h"
#include "SceneRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::uint32_t notificationsProperty = 51, delayProperty = 19;

// A calculation notification as text: "1", "2", "2 canceled", "3 <uid>", "3 <uid> canceled".
std::string eventOf(const ApiClientMessage& message)
{
    std::int64_t status = 0;
    message.getParams()->getValue("CalcNotificationStatus", status);
    bool canceled = false;
    message.getParams()->getValue("Canceled", canceled);
    std::string event = std::to_string(status);
    if (status == 3)
    {
        Uids which;
        message.getParams()->getValue("Measurements", which);
        event += " " + std::to_string(which.empty() ? 0 : which[0]);
    }
    return event + (canceled ? " canceled" : "");
}

class CalculationEvents : public RunnerSuite<CalculationEvents>
{
protected:
    // Sends a Calculate Set starting the measurements without waiting for its reply; returns its
    // MessageId.
    std::uint64_t sendCalculate(const Uids& measurements)
    {
        const std::uint64_t requestId = session.nextId++;
        auto request = makeRequest(requestId, wire::simulation, wire::calculate, static_cast<std::uint32_t>(CommandId::Set));
        data::PropertyTable rows;
        rows.addHeader({ "UID", "Calculate" });
        for (const std::uint64_t uid : measurements)
            rows.addRow({ uid, true });
        request->getParams()->add("Calculate", rows);
        EXPECT_TRUE(client.send(*request));
        return requestId;
    }

    CommandSession session{ client };
    SceneRequests scene{ session };
};

TEST_F(CalculationEvents, FlownClusterOf24BoxesStartsCompletesAndEnds)
{
    ASSERT_EQ(scene.reset(), 1u);
    ASSERT_EQ(scene.useHardware(std::string(HWDB_FILES_DIR) + "/calculation"), 1u);
    const std::uint64_t cluster = scene.addCluster("Calc-Box", 24);
    std::vector<data::Triplet> vertices;
    for (int i = 0; i < 300; ++i)
    {
        const double distance = 1.0 + 99.0 * i / 299.0;
        vertices.emplace_back(distance * std::cos(0.01 * i), distance * std::sin(0.01 * i), 1.2);
    }
    const std::uint64_t field = scene.addPoints(vertices);
    const std::uint64_t m = scene.addMeasurement(0, { cluster, field });

    const std::uint64_t subscription = session.nextId;
    ASSERT_EQ(session.call(wire::simulation, notificationsProperty, CommandId::Add).result, 1u);
    scene.calculate({ m });
    std::vector<std::string> events;
    while (auto message = session.nextOther(std::chrono::milliseconds(events.size() < 3 ? 10000 : 200)))
    {
        if (message->getHeader()->getMessageId() == subscription)
            events.push_back(eventOf(*message));
    }
    EXPECT_EQ(events, (std::vector<std::string>{ "1", "3 " + std::to_string(m), "2" })) << "start, complete, end";
}

// A second connection changes the model (a cluster's delay) 0 to 2 ms after a Calculate Set of
// two measurements, cycle after cycle. Wherever the change lands once the calculation has started,
// a measurement it reports cancelled must not complete afterwards in that calculation: neither a
// run already installed nor one its start had not yet reached.
TEST_F(CalculationEvents, ModelChangeDuringAStartOfTwoMeasurementsCompletesNoneItReportsCancelled)
{
    ASSERT_EQ(scene.reset(), 1u);
    ASSERT_EQ(scene.useHardware(std::string(HWDB_FILES_DIR) + "/calculation"), 1u);
    const std::uint64_t cluster = scene.addCluster("Calc-Box", 4);
    const Uids measurements{ scene.addMeasurement(0, { cluster, scene.addPoints(20) }),
                             scene.addMeasurement(0, { cluster, scene.addPoints(20, 30.0) }) };
    const std::uint64_t subscription = session.nextId;
    ASSERT_EQ(session.call(wire::simulation, notificationsProperty, CommandId::Add).result, 1u);

    TestClient changer(runner->getPort());
    ASSERT_TRUE(changer.isConnected());
    CommandSession changes{ changer };
    std::mt19937 random(59);
    std::uniform_int_distribution<int> delayMicroseconds(0, 2000);
    int cancelledWhileRunning = 0;
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        const std::uint64_t requestId = sendCalculate(measurements);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_EQ(changes.call(wire::clusterSubject, delayProperty, CommandId::Set, [&](Params& p) {
                      p.add("UID", cluster);
                      p.add("Delay", cycle % 2 == 0 ? 1.0 : 2.0);
                  }).result,
                  1u);

        // This calculation's events, from its start to its step's end (cancelled completions of
        // a change that came before the start come before its "1" and are not its own).
        std::vector<std::string> events;
        bool replied = false;
        bool ended = false;
        while (!(replied && ended))
        {
            const auto message = client.readMessage(std::chrono::seconds(20));
            ASSERT_TRUE(message) << "cycle " << cycle << ": the calculation did not end: "
                                 << ::testing::PrintToString(events) << (replied ? ", replied" : ", no reply");
            if (message->getHeader()->getMessageId() == requestId)
            {
                replied = true;
                continue;
            }
            if (message->getHeader()->getMessageId() != subscription)
                continue;
            const std::string event = eventOf(*message);
            if (event == "1")
                events.clear();
            events.push_back(event);
            ended = ended || (events.front() == "1" && event == "2");
        }
        // Only a change that found the calculation's step open ("2 canceled") surely began after
        // the start had read what had reached its measurements: one that began before may still
        // report its cancels after "1", and the runs the start then makes rightly complete.
        if (std::find(events.begin(), events.end(), "2 canceled") == events.end())
            continue;
        ++cancelledWhileRunning;
        for (const std::uint64_t uid : measurements)
        {
            const auto cancelled = std::find(events.begin(), events.end(), "3 " + std::to_string(uid) + " canceled");
            ASSERT_EQ(std::find(cancelled, events.end(), "3 " + std::to_string(uid)), events.end())
                << "cycle " << cycle << ": measurement " << uid << " completed after it was reported cancelled: "
                << ::testing::PrintToString(events);
        }
    }
    RecordProperty("CancelledWhileRunning", cancelledWhileRunning);
}

// One measurement over several field sets, started twice back to back on one connection with
// nothing cancelled, cycle after cycle: the two runs overlap and store the same sets, and each
// must report its completion - a client that waits for the completion of its start otherwise
// waits forever.
TEST_F(CalculationEvents, TwoStartsOfOneMeasurementBackToBackCompleteTwice)
{
    ASSERT_EQ(scene.reset(), 1u);
    ASSERT_EQ(scene.useHardware(std::string(HWDB_FILES_DIR) + "/calculation"), 1u);
    Uids members;
    for (int c = 0; c < 3; ++c)
        members.push_back(scene.addCluster("Calc-Flat", 1, { 2.0 * c, 0.0, 8.0 }));
    for (int f = 0; f < 3; ++f)
        members.push_back(scene.addPoints(20, 5.0 + 0.25 * f));
    const std::uint64_t m = scene.addMeasurement(0, members);
    const std::string completed = "3 " + std::to_string(m);
    const std::uint64_t subscription = session.nextId;
    ASSERT_EQ(session.call(wire::simulation, notificationsProperty, CommandId::Add).result, 1u);

    for (int cycle = 0; cycle < 200; ++cycle)
    {
        const std::uint64_t first = sendCalculate({ m });
        const std::uint64_t second = sendCalculate({ m });
        // The cycle's events until both starts are answered and every step they opened has
        // ended: a start's OnCalcStart is sent before its reply.
        std::vector<std::string> events;
        int replies = 0;
        int openSteps = 0;
        while (replies < 2 || openSteps > 0)
        {
            const auto message = client.readMessage(std::chrono::seconds(20));
            ASSERT_TRUE(message) << "cycle " << cycle << ": no end: " << ::testing::PrintToString(events);
            const std::uint64_t messageId = message->getHeader()->getMessageId();
            replies += messageId == first || messageId == second ? 1 : 0;
            if (messageId != subscription)
                continue;
            events.push_back(eventOf(*message));
            openSteps += events.back() == "1" ? 1 : events.back() == "2" ? -1 : 0;
        }
        ASSERT_EQ(std::count(events.begin(), events.end(), completed), 2)
            << "cycle " << cycle << ": " << ::testing::PrintToString(events);
        ASSERT_EQ(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.find("canceled") != std::string::npos; }),
                  0)
            << "cycle " << cycle << ": " << ::testing::PrintToString(events);
    }
}

} // namespace
} // namespace velmora::test
