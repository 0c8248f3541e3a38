#include "RunnerProcess.h"
#include "TestClient.h"

#include "api/data/PropertyTuple.h"
#include "api/data/Triplet.h"
#include "tests/commands/model/PolygonReference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

using Clock = std::chrono::steady_clock;
using Vertices = std::vector<data::Triplet>;

constexpr std::uint32_t surfaceModelSubject = 7, surfaceProperty = 32, addVerb = 5;

Vertices triplets(const std::vector<math::Vector3T<double>>& corners)
{
    Vertices out;
    out.reserve(corners.size());
    for (const auto& c : corners)
        out.emplace_back(c.x, c.y, c.z);
    return out;
}

// 32 stars of 8,192 corners each: simple outlines whose long spikes crowd one another, the
// costliest kind for the crossing check.
std::shared_ptr<communication::data::ApiClientMessage> heavyRequest(std::uint64_t id)
{
    const Vertices outline = triplets(regular(8192, 50.0));
    std::vector<data::ComplexTupleVariant> descriptions;
    for (int i = 0; i < 32; ++i)
        descriptions.push_back(data::PropertyTuple{ data::Triplet(100.0 * i, 0.0, 0.0), data::Triplet(0.0, 0.0, 0.0),
                                                    outline });
    auto request = makeRequest(id, surfaceModelSubject, surfaceProperty, addVerb);
    request->getParams()->add("Surfaces", descriptions);
    return request;
}

std::shared_ptr<communication::data::ApiClientMessage> lightRequest(std::uint64_t id)
{
    auto request = makeRequest(id, surfaceModelSubject, surfaceProperty, addVerb);
    request->getParams()->add("Vertices", Vertices{ { 0.0, 0.0, 0.0 }, { 4.0, 0.0, 0.0 }, { 4.0, 3.0, 0.0 },
                                                    { 0.0, 3.0, 0.0 } });
    request->getParams()->add("Vertex", data::Triplet(0.0, 0.0, 0.0));
    request->getParams()->add("Orientation", data::Triplet(0.0, 0.0, 0.0));
    return request;
}

// The polygon checks of one request run on its own data, before any lock: another connection's
// surface waits only for the insertions.
TEST(SurfaceChecks, ManyLargePolygons_DoNotHoldUpAnotherConnectionsSurfaceAdd)
{
    RunnerProcess runner;
    ASSERT_TRUE(runner.isServing());
    TestClient heavy(runner.getPort());
    TestClient light(runner.getPort());
    ASSERT_TRUE(light.roundTrip(*lightRequest(1))) << "the engine is made before the timing starts";

    const auto heavyStart = Clock::now();
    ASSERT_TRUE(heavy.send(*heavyRequest(2)));
    // Let the server read and parse the large request first.
    std::this_thread::sleep_for(300ms);

    const auto lightStart = Clock::now();
    const auto lightReply = light.roundTrip(*lightRequest(3), 10s);
    const auto lightTook = Clock::now() - lightStart;
    ASSERT_TRUE(lightReply);
    EXPECT_EQ(resultOf(*lightReply), 1u);

    const auto heavyReply = heavy.readMessage(120s);
    const auto heavyTook = Clock::now() - heavyStart;
    ASSERT_TRUE(heavyReply);
    EXPECT_EQ(resultOf(*heavyReply), 1u);
    std::vector<std::uint64_t> uids;
    EXPECT_TRUE(heavyReply->getParams()->getValue("UIDs", uids));
    EXPECT_EQ(uids.size(), 32u);

    EXPECT_LT(lightTook, 100ms) << "the light Surface Add waited behind the heavy one, which took "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(heavyTook).count() << " ms";
    EXPECT_GT(heavyTook, lightStart - heavyStart + lightTook) << "the heavy request ended before the light one: "
                                                                 "nothing was shown";
}

} // namespace
} // namespace velmora::test
