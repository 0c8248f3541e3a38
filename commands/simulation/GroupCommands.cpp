/*
 * Forwards group list, create and remove requests to the shared engine. Each method holds the
 * command's lock for its whole body and returns InternalError when there is no engine.
 */
#include "commands/simulation/GroupCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

#include <mutex>
#include <vector>

namespace velmora::commands::simulation {

GroupCommands::~GroupCommands() = default;

ResultCodes GroupCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // The engine's list is passed on without sorting, so the client sees the engine's order.
    response.add("UIDs", engine->GetGroupsList());
    return ResultCodes::Ok;
}

ResultCodes GroupCommands::executeAdd(const data::Properties&, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("UID", engine->CreateGroup());
    return ResultCodes::Ok;
}

ResultCodes GroupCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    // The required "UIDs" is read and the engine fetched in one step; any failure code is returned
    // unchanged, and nothing is removed.
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UIDs", uids, engine);
    if (read != ResultCodes::Ok)
        return read;
    engine->RemoveGroup(std::move(uids));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
