/*
 * Reads and changes which groups belong to a measurement, with each command under the shared lock.
 * Each command reads its arguments and the engine through one CommandsUtils call, and returns that
 * call's code unchanged when it fails. The engine then decides membership. A refusal from the
 * engine maps to InvalidArgument for Add and to NotFound for Remove.
 */
#include "commands/measurement/MembersCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::commands::measurement {

MembersCommands::~MembersCommands() = default;

ResultCodes MembersCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t measurement = 0;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", measurement, engine);
    if (read != ResultCodes::Ok)
        return read;
    if (!engine->HasMeasurement(measurement))
        return ResultCodes::NotFound;
    // Sorting here makes the answer ascending whatever order the engine returns, e.g. 7, 2, 5 goes
    // out as 2, 5, 7.
    std::vector<uint64_t> groups = engine->GetMeasurementGroupList(measurement);
    std::sort(groups.begin(), groups.end());
    response.add("UIDs", std::move(groups));
    return ResultCodes::Ok;
}

ResultCodes MembersCommands::executeAdd(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t measurement = 0;
    std::vector<uint64_t> groups;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getUidWithUidsAndEngine(request, measurement, groups, engine);
    if (read != ResultCodes::Ok)
        return read;
    // Checked first so that an unknown measurement reads as NotFound, not as the InvalidArgument a
    // refused add gives.
    if (!engine->HasMeasurement(measurement))
        return ResultCodes::NotFound;
    // Also false when the measurement went away since the test above.
    if (!engine->AddGroupsToMeasurement(measurement, std::move(groups)))
        return ResultCodes::InvalidArgument;
    return ResultCodes::Ok;
}

ResultCodes MembersCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t measurement = 0;
    std::vector<uint64_t> groups;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getUidWithUidsAndEngine(request, measurement, groups, engine);
    if (read != ResultCodes::Ok)
        return read;
    // Unlike Add, there is no HasMeasurement test first, so the engine's single false answer
    // covers every refusal.
    if (!engine->RemoveGroupsFromMeasurement(measurement, std::move(groups)))
        return ResultCodes::NotFound;
    return ResultCodes::Ok;
}

} // namespace velmora::commands::measurement
