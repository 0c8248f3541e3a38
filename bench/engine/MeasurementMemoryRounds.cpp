// What the engine keeps in memory, in one run with the server's allocator settings:
//   1. Resident memory over rounds of create, calculate and remove of a measurement of one large
//      field-point set, then over recalculations of one measurement, then after a reset of the
//      model. Targets: flat from round 2 within 3 MB; after the reset within 10 MB of the value
//      before the points were added.
//   2. Live heap bytes per point of what is kept per point (heap in use plus the pages that
//      large arrays map of their own), against the payload that must be kept, with the ratio:
//      a stored field-point set, a result record's points, and data sets of types 0, 2 and 4
//      filled from the arrivals of one three-way loudspeaker (three arrivals per point).
//
// Usage: engine_memory_rounds [ROUNDS [POINTS]]   (defaults 12 and 100000)

#include "bench/SyntheticArrivals.h"
#include "core/HeapRelease.h"
#include "core/PageArray.h"
#include "engine/DataSetImpl.h"
#include "engine/EnginePoints.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmora;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Heap bytes in use, including the heap's own mapped blocks, plus the arrays mapped apart.
double liveBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd + pages::mappedBytes());
}

std::shared_ptr<simulation::FieldPoints> makePoints(long count)
{
    auto set = std::make_shared<simulation::FieldPoints>();
    set->reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        set->emplace_back(static_cast<double>(i % 400), static_cast<double>(i / 400), 1.2);
    return set;
}

uint64_t addPoints(TAVOImpl& engine, long count)
{
    const auto set = makePoints(count);
    const uint64_t uid = set->getUid();
    engine.AddFieldPoints(uid, set);
    return uid;
}

uint64_t addMeasurement(TAVOImpl& engine, uint64_t field)
{
    const uint64_t group = engine.CreateGroup();
    engine.AddToGroup(group, { field });
    const uint64_t id = engine.CreateMeasurement(MeasurementType::Coverage);
    engine.AddGroupsToMeasurement(id, { group });
    return id;
}

void calculate(TAVOImpl& engine, uint64_t id)
{
    std::vector<uint64_t> start{ id };
    engine.Calculate(true, &start, nullptr);
}

void residentRounds(int rounds, long points)
{
    TAVOImpl engine;
    engine.CreateAmpRack(); // something to calculate
    const double start = residentMegabytes();
    std::printf("start: %.1f MB\n", start);
    const uint64_t field = addPoints(engine, points);
    std::printf("set of %ld points added: %.1f MB\n", points, residentMegabytes());

    double low = 1e300;
    double high = 0.0;
    for (int round = 1; round <= rounds; ++round)
    {
        const uint64_t id = addMeasurement(engine, field);
        calculate(engine, id);
        engine.RemoveMeasurements({ id });
        const double resident = residentMegabytes();
        if (round >= 2)
        {
            low = std::min(low, resident);
            high = std::max(high, resident);
        }
        std::printf("create-calculate-remove round %2d: %.1f MB\n", round, resident);
    }
    if (rounds >= 2)
        std::printf("rounds 2..%d spread: %.1f MB (target at most 3)\n", rounds, high - low);

    const uint64_t kept = addMeasurement(engine, field);
    for (int round = 1; round <= rounds; ++round)
    {
        calculate(engine, kept);
        std::printf("recalculate round %2d: %.1f MB\n", round, residentMegabytes());
    }

    engine.Clear();
    const double reset = residentMegabytes();
    std::printf("after reset: %.1f MB, %+.1f MB against the start (target within 10)\n", reset, reset - start);
}

// Live bytes that make() leaves behind, per point: what it returns is kept while measuring.
template <typename Make>
double perPoint(long points, Make make)
{
    HeapRelease::trimNow();
    const double before = liveBytes();
    auto kept = make();
    const double after = liveBytes();
    return (after - before) / static_cast<double>(points);
}

void row(const char* kind, double perPointBytes, double payloadBytes)
{
    std::printf("  %-42s %9.1f B/point  payload %7.1f B  ratio %.2f\n", kind, perPointBytes, payloadBytes,
                perPointBytes / payloadBytes);
}

// A data set of type for points points, summed in groups of 32 from three arrivals per point, which
// the group holds only while it is summed, as in a calculation.
std::shared_ptr<measurement::DataSetImpl> filledDataSet(int64_t type, long points)
{
    auto set = std::make_shared<measurement::DataSetImpl>(static_cast<std::size_t>(points), type, 0.0, nullptr);
    const auto count = static_cast<std::size_t>(points);
    for (std::size_t offset = 0; offset < count; offset += 32)
    {
        const std::size_t n = std::min<std::size_t>(32, count - offset);
        auto group = std::make_shared<std::vector<acoustics::PointArrivals>>(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            (*group)[i].setPointId(offset + i + 1);
            (*group)[i].appendArrivals(bench::makeArrivals(3)); // each point its own, as calculated
        }
        set->sumArrivalData(group, offset, 0, n);
    }
    return set;
}

void liveHeapPerPoint(long points)
{
    constexpr double pointPayload = 3 * sizeof(double);                    // x, y, z
    constexpr double levelPayload = 28 * sizeof(double);                   // 28 band powers
    constexpr double responsePayload = 2 * 433 * sizeof(double);           // 433 complex values
    constexpr double arrivalPayload = 3 * (3 + 28 + 28) * sizeof(double);  // 3 x (source, gains, times)
    const long responsePoints = std::min(points, 5000L);                   // 7 KB a point

    std::printf("live heap per point (%ld points; type 2: %ld):\n", points, responsePoints);
    simulation::EnginePoints store;
    const auto source = makePoints(points);
    const uint64_t uid = source->getUid();
    row("stored field-point set", perPoint(points, [&] { return store.addPoints(uid, source); }), pointPayload);
    const auto stored = store.getPoints(uid);
    row("result record's points, shared",
        perPoint(points, [&] { return std::make_shared<simulation::FieldPointsData>(stored); }), pointPayload);
    row("result record's points, copied",
        perPoint(points, [&] { return std::make_shared<simulation::FieldPointsData>(*stored); }), pointPayload);
    row("data set type 0 (band powers)", perPoint(points, [&] { return filledDataSet(0, points); }), levelPayload);
    row("data set type 2 (responses)",
        perPoint(responsePoints, [&] { return filledDataSet(2, responsePoints); }), responsePayload);
    row("data set type 4 (3 arrivals a point)", perPoint(points, [&] { return filledDataSet(4, points); }),
        arrivalPayload);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 12;
    const long points = argc > 2 ? std::atol(argv[2]) : 100000;

    HeapRelease::tuneForServer(); // as the server process runs
    residentRounds(rounds, points);
    liveHeapPerPoint(points);
    return 0;
}
