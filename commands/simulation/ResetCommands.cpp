/*
 * Empties the engine on a Remove request, holding the command's lock for the call; with no engine
 * it returns InternalError and clears nothing.
 */
#include "commands/simulation/ResetCommands.h"

#include "engine/EngineFactory.h"

#include <mutex>

namespace velmora::commands::simulation {

ResetCommands::~ResetCommands() = default;

ResultCodes ResetCommands::executeRemove(const data::Properties&, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    engine->Clear();
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
