/*
 * Reads and writes the engine's drive level under the command lock. The engine is fetched anew on
 * each call, so both verbs fail when it is absent.
 */
#include "commands/simulation/DriveLevelCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

#include <mutex>

namespace velmora::commands::simulation {

DriveLevelCommands::~DriveLevelCommands() = default;

ResultCodes DriveLevelCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    // The reply stays untouched when there is no engine.
    if (!engine)
        return ResultCodes::InternalError;
    response.add("DriveLevel", engine->GetDriveLeveldBu());
    return ResultCodes::Ok;
}

ResultCodes DriveLevelCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    double level = 0.0;
    std::shared_ptr<ITAVO> engine;
    // The level is read as a double; a missing key or another type fails before the engine is
    // changed.
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "DriveLevel", level, engine);
    if (read != ResultCodes::Ok)
        return read;
    engine->SetDriveLeveldBu(level);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
