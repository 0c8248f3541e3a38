// Resident memory of the process over rounds of create, calculate and remove of a measurement of
// one large field-point set, then over recalculations of one measurement, then after a reset of
// the model. Prints one line per round; what the engine keeps for results shows as growth.
//
// Usage: engine_memory_rounds [ROUNDS [POINTS]]   (defaults 12 and 100000)

#include "engine/FieldPoints.h"
#include "engine/TAVOImpl.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

uint64_t addPoints(TAVOImpl& engine, long count)
{
    auto set = std::make_shared<simulation::FieldPoints>();
    set->reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        set->emplace_back(static_cast<double>(i % 400), static_cast<double>(i / 400), 1.2);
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

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 12;
    const long points = argc > 2 ? std::atol(argv[2]) : 100000;

    TAVOImpl engine;
    engine.CreateAmpRack(); // something to calculate
    std::printf("start: %.1f MB\n", residentMegabytes());
    const uint64_t field = addPoints(engine, points);
    std::printf("set of %ld points added: %.1f MB\n", points, residentMegabytes());

    for (int round = 1; round <= rounds; ++round)
    {
        const uint64_t id = addMeasurement(engine, field);
        calculate(engine, id);
        engine.RemoveMeasurements({ id });
        std::printf("create-calculate-remove round %2d: %.1f MB\n", round, residentMegabytes());
    }

    const uint64_t kept = addMeasurement(engine, field);
    for (int round = 1; round <= rounds; ++round)
    {
        calculate(engine, kept);
        std::printf("recalculate round %2d: %.1f MB\n", round, residentMegabytes());
    }

    engine.Clear();
    std::printf("after reset: %.1f MB\n", residentMegabytes());
    return 0;
}
