#pragma once

// Cross segments built by hand as the plane cut builds them: world ends in the plane y = 0, plane
// ends equal to their (x, z), surface type 1, group 0, origin (0, 0).

#include "optimization/AreaCrossSegments.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::optimization::coverage_fixtures {

inline AreaCrossSegment audiencePiece(uint64_t uid, PointXZ from, PointXZ to, int32_t surfaceType = 1)
{
    AreaCrossSegment segment;
    segment.surfaceUid = uid;
    segment.surfaceType = surfaceType;
    segment.start = { from.x, 0.0, from.z };
    segment.end = { to.x, 0.0, to.z };
    segment.startXZ = from;
    segment.endXZ = to;
    return segment;
}

inline std::shared_ptr<AreaCrossSegments> planeCut(std::vector<AreaCrossSegment> pieces)
{
    auto list = std::make_shared<AreaCrossSegments>();
    list->segments = std::move(pieces);
    return list;
}

// A raised platform in front of a floor, seen from a cluster at height 10.
constexpr uint64_t floorUid = 1;
constexpr uint64_t platformUid = 2;
inline AreaCrossSegment platformFloor()
{
    return audiencePiece(floorUid, { 5.0, 1.2 }, { 40.0, 1.2 });
}
inline AreaCrossSegment platformDeck()
{
    return audiencePiece(platformUid, { 10.0, 3.0 }, { 15.0, 3.0 });
}
// Where the bearings of the platform's ends from (0, 10) meet the floor.
constexpr double floorCutNear = 8.8 / 0.7;
constexpr double floorCutFar = 8.8 * 15.0 / 7.0;

// Limits that fall on no segment.
constexpr double largestDouble = std::numeric_limits<double>::max();
constexpr PointXZ noLowerLimit{ -largestDouble, -largestDouble };
constexpr PointXZ noUpperLimit{ largestDouble, largestDouble };

// Runs work on a thread of its own and waits for it; work still running after the limit ends the
// test program with a message, since the thread cannot be stopped.
inline void finishesWithin(std::chrono::seconds limit, const char* what, std::function<void()> work)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&work, &done] {
        work();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not finish within %lld s\n", what, static_cast<long long>(limit.count()));
        std::_Exit(1);
    }
    worker.join();
}

} // namespace velmora::optimization::coverage_fixtures
