/*
 * Answers the engine library's version text under "Version" while holding the command's lock, and
 * answers InternalError when no engine exists.
 */
#include "commands/VersionCommand.h"

#include "api/data/Properties.h"
#include "engine/EngineFactory.h"

#include <mutex>

namespace velmora::commands {

VersionCommand::~VersionCommand() = default;

ResultCodes VersionCommand::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    // Checked before the version is read, so nothing is added to the response when there is no
    // engine.
    if (!engine)
        return ResultCodes::InternalError;
    response.add("Version", engine->GetLibVersion());
    return ResultCodes::Ok;
}

} // namespace velmora::commands
