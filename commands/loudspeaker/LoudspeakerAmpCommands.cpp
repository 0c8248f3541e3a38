#include "commands/loudspeaker/LoudspeakerAmpCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "hardware/model/Amplifier.h"
#include "hardware/model/Loudspeaker.h"

namespace velmora::commands::loudspeaker {

namespace {

data::PropertyTable linkTable()
{
    data::PropertyTable table;
    table.addHeader({ "AmpUID", "LoudspeakerUID" });
    return table;
}

// Set and Remove: the engine (NotReady), both keys present (BadRequest), both uint64
// (InvalidArgument), the loudspeaker (NotFound).
ResultCodes readLink(const data::Properties& request, uint64_t& ampUid,
                     std::shared_ptr<velmora::hardware::Loudspeaker>& speaker)
{
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::NotReady;
    uint64_t speakerUid = 0;
    if (const ResultCodes read =
            CommandsUtils::getRequiredArguments(request, "LoudspeakerUID", speakerUid, "AmpUID", ampUid);
        read != ResultCodes::Ok)
        return read;
    speaker = engine->GetLoudspeakerFromClusters(speakerUid);
    return speaker ? ResultCodes::Ok : ResultCodes::NotFound;
}

ResultCodes getBySpeaker(const data::Properties& request, data::Properties& response)
{
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::NotReady;
    uint64_t speakerUid = 0;
    if (!request.getValue("LoudspeakerUID", speakerUid) || speakerUid == 0)
        return ResultCodes::InvalidArgument;
    const auto speaker = engine->GetLoudspeakerFromClusters(speakerUid);
    if (!speaker)
        return ResultCodes::NotFound;
    data::PropertyTable table = linkTable();
    if (const uint64_t linked = speaker->getConnectedAmpId(); linked != 0)
    {
        // The amplifier's rack may have been removed since the link was made.
        const auto amp = engine->GetAmpFromRacks(linked);
        if (!amp)
            return ResultCodes::NotFound;
        table.addRow({ amp->getUid(), speakerUid });
    }
    response.add("ConnectedLoudspeakersTable", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes getByAmp(const data::Properties& request, data::Properties& response)
{
    const auto engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::NotReady;
    uint64_t ampUid = 0;
    if (!request.getValue("AmpUID", ampUid))
        return ResultCodes::InvalidArgument;
    const auto amp = engine->GetAmpFromRacks(ampUid);
    if (!amp)
        return ResultCodes::NotFound;
    data::PropertyTable table = linkTable();
    for (const uint64_t speakerUid : amp->getConnectedLoudspeakers())
        table.addRow({ amp->getUid(), speakerUid });
    response.add("ConnectedLoudspeakersTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace

LoudspeakerAmpCommands::~LoudspeakerAmpCommands() = default;

ResultCodes LoudspeakerAmpCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    // Presence alone chooses the side; the value is read on the side chosen.
    const bool bySpeaker = request.contains({ "LoudspeakerUID" });
    const bool byAmp = request.contains({ "AmpUID" });
    if (bySpeaker == byAmp)
        return ResultCodes::BadRequest;
    return bySpeaker ? getBySpeaker(request, response) : getByAmp(request, response);
}

ResultCodes LoudspeakerAmpCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t ampUid = 0;
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes read = readLink(request, ampUid, speaker); read != ResultCodes::Ok)
        return read;
    // The loudspeaker finds the amplifier itself; one it does not find, support or fit is refused
    // with neither side changed. A relink takes the loudspeaker off its former amplifier.
    return speaker->setConnectedAmp(ampUid, true) ? ResultCodes::Ok : ResultCodes::InvalidArgument;
}

ResultCodes LoudspeakerAmpCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t ampUid = 0;
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes read = readLink(request, ampUid, speaker); read != ResultCodes::Ok)
        return read;
    // Any "AmpUID", 0 included, removes the loudspeaker's link on both sides: leaving the
    // loudspeaker listed on an amplifier it no longer drives would keep a half link behind.
    return speaker->removeConnectedAmp(true) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::loudspeaker
