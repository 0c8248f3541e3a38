#include "commands/measurement/MembersCommands.h"

#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmora::commands::measurement {

namespace {

// The measurement "UID" and the groups "UIDs": presence of both first, then their types.
ResultCodes readMeasurementAndGroups(const data::Properties& request, uint64_t& measurement,
                                     std::vector<uint64_t>& groups)
{
    if (!request.contains({ "UID" }) || !request.contains({ "UIDs" }))
        return ResultCodes::BadRequest;
    if (!request.getValue("UID", measurement) || !request.getValue("UIDs", groups))
        return ResultCodes::InvalidArgument;
    return ResultCodes::Ok;
}

} // namespace

MembersCommands::~MembersCommands() = default;

ResultCodes MembersCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t measurement = 0;
    if (!request.getValue("UID", measurement))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    if (!engine->HasMeasurement(measurement))
        return ResultCodes::NotFound;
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
    if (const ResultCodes read = readMeasurementAndGroups(request, measurement, groups); read != ResultCodes::Ok)
        return read;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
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
    if (const ResultCodes read = readMeasurementAndGroups(request, measurement, groups); read != ResultCodes::Ok)
        return read;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    if (!engine->RemoveGroupsFromMeasurement(measurement, std::move(groups)))
        return ResultCodes::NotFound;
    return ResultCodes::Ok;
}

} // namespace velmora::commands::measurement
