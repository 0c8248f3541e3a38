/*
 * Serves the amplifiers of an amp rack. GetList answers the rack's amp UIDs. Add builds an
 * amplifier from the catalogue factory by name and puts it into the rack. Remove takes a racked
 * amplifier out. Each request holds the command lock, clears the reply and needs the engine
 * (InternalError without it) before it reads any key.
 */
#include "commands/hardware/AmpRackAmpCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/Amplifier.h"

#include <mutex>
#include <string>

namespace velmora::commands::hardware {

AmpRackAmpCommands::~AmpRackAmpCommands() = default;

ResultCodes AmpRackAmpCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    uint64_t rackUid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "AmpRackUID", rackUid);
        read != ResultCodes::Ok)
        return read;
    const auto rack = engine->GetAmpRack(rackUid);
    if (!rack)
        return ResultCodes::NotFound;
    response.add("AmpUIDs", rack->getAmpIds());
    return ResultCodes::Ok;
}

ResultCodes AmpRackAmpCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    auto& factory = ::velmora::hardware::HardwareComponentFactory::instance();
    // NotReady is answered before any key is read, so even a malformed request to an unready
    // factory gets NotReady.
    if (!factory.isReady())
        return ResultCodes::NotReady;
    uint64_t rackUid = 0;
    std::string ampName;
    if (const ResultCodes read =
            CommandsUtils::getRequiredArguments(request, "AmpRackUID", rackUid, "AmpName", ampName);
        read != ResultCodes::Ok)
        return read;
    // The amplifier is made before either is tested; it is simply dropped when the rack is missing.
    const auto rack = engine->GetAmpRack(rackUid);
    const std::shared_ptr<::velmora::hardware::Amplifier> amp = factory.getAmp(ampName);
    if (!rack || !amp)
        return ResultCodes::NotFound;
    // A rack that refuses the amplifier answers Failed, with no "AmpUID" in the reply.
    if (!rack->addAmp(amp))
        return ResultCodes::Failed;
    // The UID is that of the newly made amplifier, read only after the rack has accepted it.
    response.add("AmpUID", amp->getUid());
    return ResultCodes::Ok;
}

ResultCodes AmpRackAmpCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    uint64_t rackUid = 0;
    uint64_t ampUid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "AmpRackUID", rackUid, "AmpUID", ampUid);
        read != ResultCodes::Ok)
        return read;
    const auto rack = engine->GetAmpRack(rackUid);
    // The amplifier is looked up across all racks, not in this rack alone. Whether it belongs to
    // this rack is left to removeAmp, and a false result from it becomes Failed.
    const auto amp = engine->GetAmpFromRacks(ampUid);
    if (!rack || !amp)
        return ResultCodes::NotFound;
    return rack->removeAmp(amp) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::hardware
