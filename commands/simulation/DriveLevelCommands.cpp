#include "commands/simulation/DriveLevelCommands.h"

#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <mutex>

namespace velmora::commands::simulation {

DriveLevelCommands::~DriveLevelCommands() = default;

ResultCodes DriveLevelCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("DriveLevel", engine->GetDriveLeveldBu());
    return ResultCodes::Ok;
}

ResultCodes DriveLevelCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ "DriveLevel" }))
        return ResultCodes::BadRequest;
    double level = 0.0;
    if (!request.getValue("DriveLevel", level))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    engine->SetDriveLeveldBu(level);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
