/*
 * Creates, lists and removes the engine's amp racks. Each command runs under the shared lock and
 * clears the reply first, so a failure answers an empty reply. The engine comes from EngineFactory
 * on every call, and without one each command is InternalError.
 */
#include "commands/model/AmpRackCommands.h"

#include "api/data/Properties.h"
#include "engine/EngineFactory.h"
#include "hardware/model/AmpRack.h"

#include <mutex>

namespace velmora::commands::model {

AmpRackCommands::~AmpRackCommands() = default;

ResultCodes AmpRackCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("AmpRackUIDs", engine->GetAmpRackList());
    return ResultCodes::Ok;
}

ResultCodes AmpRackCommands::executeAdd(const data::Properties&, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // A UID of 0 is how the engine signals that no rack was made.
    const uint64_t uid = engine->CreateAmpRack();
    if (uid == 0)
        return ResultCodes::Failed;
    response.add("AmpRackUID", uid);
    return ResultCodes::Ok;
}

ResultCodes AmpRackCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    uint64_t uid = 0;
    if (!request.getValue("AmpRackUID", uid))
        return ResultCodes::InvalidArgument;
    // Only a rack the engine can find is handed to RemoveAmpRack, so an unknown UID is NotFound
    // rather than Failed.
    const std::shared_ptr<hardware::AmpRack> rack = engine->GetAmpRack(uid);
    if (!rack)
        return ResultCodes::NotFound;
    return engine->RemoveAmpRack(rack) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::model
