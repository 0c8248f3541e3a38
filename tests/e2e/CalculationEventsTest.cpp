// The events of a calculation of a real cluster, as a subscribed client receives them.

#include "CommandSession.h"
#include "RunnerSuite.h"
#include "SceneRequests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

constexpr std::uint32_t notificationsProperty = 51;

class CalculationEvents : public RunnerSuite<CalculationEvents>
{
protected:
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
        if (message->getHeader()->getMessageId() != subscription)
            continue;
        std::int64_t status = 0;
        message->getParams()->getValue("CalcNotificationStatus", status);
        bool canceled = false;
        message->getParams()->getValue("Canceled", canceled);
        std::string event = std::to_string(status);
        if (status == 3)
        {
            Uids which;
            message->getParams()->getValue("Measurements", which);
            event += " " + std::to_string(which.empty() ? 0 : which[0]);
        }
        events.push_back(event + (canceled ? " canceled" : ""));
    }
    EXPECT_EQ(events, (std::vector<std::string>{ "1", "3 " + std::to_string(m), "2" })) << "start, complete, end";
}

} // namespace
} // namespace velmora::test
