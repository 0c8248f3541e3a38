#include "RunnerProcess.h"
#include "TestClient.h"

#include "api/data/PropertyTuple.h"
#include "api/data/Triplet.h"
#include "tests/commands/model/PolygonReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
// surfaces wait only for the insertions. Light Surface Adds are sent one after the other for as
// long as the heavy request runs, so that some of them meet its checks. Times are measured in the
// heavy request's own: what it takes grows with the load of the machine just as what a light one
// waits does. They answer within a hundredth of it more than the slowest of them took alone (a
// sanitizer build on an idle machine takes some 10 s for the heavy request); one in a hundred may
// be late, but none by a sixteenth of it: behind the checks, which take a sixth of the heavy
// request (its parse most of the rest), one would wait for the whole of them.
TEST(SurfaceChecks, ManyLargePolygons_DoNotHoldUpAnotherConnectionsSurfaceAdd)
{
    RunnerProcess runner;
    ASSERT_TRUE(runner.isServing());
    TestClient heavy(runner.getPort());
    TestClient light(runner.getPort());
    // What a light Surface Add takes alone here (the engine is made by the first): a sanitizer
    // build on a busy machine adds to every request what the heavy one has nothing to do with.
    Clock::duration alone{};
    for (std::uint64_t id = 1; id <= 20; ++id)
    {
        const auto start = Clock::now();
        const auto reply = light.roundTrip(*lightRequest(id));
        ASSERT_TRUE(reply && resultOf(*reply) == 1);
        if (id > 1)
            alone = std::max(alone, Clock::now() - start);
    }

    std::atomic<bool> heavyDone{ false };
    std::shared_ptr<communication::data::ApiClientMessage> heavyReply;
    const auto heavyStart = Clock::now();
    Clock::duration heavyTook{};
    ASSERT_TRUE(heavy.send(*heavyRequest(500)));
    std::thread reader([&] {
        heavyReply = heavy.readMessage(300s);
        heavyTook = Clock::now() - heavyStart;
        heavyDone = true;
    });

    std::vector<Clock::duration> lightTimes;
    bool lightRefused = false;
    for (std::uint64_t id = 1000; !heavyDone; ++id)
    {
        const auto start = Clock::now();
        const auto reply = light.roundTrip(*lightRequest(id), 300s);
        const auto took = Clock::now() - start;
        if (!reply || resultOf(*reply) != 1)
        {
            lightRefused = true;
            break;
        }
        if (heavyDone)
            break; // it may have waited for the end of the heavy request only
        lightTimes.push_back(took);
        std::this_thread::sleep_for(10ms);
    }
    reader.join();

    ASSERT_TRUE(heavyReply);
    EXPECT_EQ(resultOf(*heavyReply), 1u);
    std::vector<std::uint64_t> uids;
    EXPECT_TRUE(heavyReply->getParams()->getValue("UIDs", uids));
    EXPECT_EQ(uids.size(), 32u);
    EXPECT_FALSE(lightRefused) << "a light Surface Add went unanswered or was refused";
    ASSERT_FALSE(lightTimes.empty()) << "no light Surface Add was answered while the heavy one ran";
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    const Clock::duration bound = heavyTook / 100 + alone;
    const auto late = std::count_if(lightTimes.begin(), lightTimes.end(), [bound](auto t) { return t >= bound; });
    const Clock::duration slowest = *std::max_element(lightTimes.begin(), lightTimes.end());
    EXPECT_LE(static_cast<std::size_t>(late), std::max<std::size_t>(1, lightTimes.size() / 100))
        << late << " of " << lightTimes.size() << " light Surface Adds took " << ms(bound) << " ms or more";
    EXPECT_LT(slowest, heavyTook / 16) << "the slowest light Surface Add beside the heavy one took " << ms(slowest)
                                       << " ms, the heavy one " << ms(heavyTook) << " ms";
}

} // namespace
} // namespace velmora::test
