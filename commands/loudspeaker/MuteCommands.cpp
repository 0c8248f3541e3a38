/*
 * Reads and sets a loudspeaker's mute flag. Get finds the loudspeaker through the shared lookup
 * after emptying the response. Set reads "UID", "Mute" and the engine in one step, then sets the
 * flag while the loudspeaker's cluster guard is held. Both verbs hold the command's lock
 * throughout.
 */
#include "commands/loudspeaker/MuteCommands.h"

#include "commands/hardware/ComponentAccess.h"
#include "commands/loudspeaker/LoudspeakerLookup.h"
#include "commands/utils/CommandsUtils.h"

namespace velmora::commands::loudspeaker {

MuteCommands::~MuteCommands() = default;

ResultCodes MuteCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes found = findLoudspeaker(request, speaker); found != ResultCodes::Ok)
        return found;
    response.add("Mute", speaker->getMute());
    return ResultCodes::Ok;
}

ResultCodes MuteCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    // The reply is left as it came.
    uint64_t uid = 0;
    bool mute = false;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentsAndEngine(request, "UID", uid, "Mute", mute, engine);
        read != ResultCodes::Ok)
        return read;
    const std::shared_ptr<velmora::hardware::Loudspeaker> speaker = engine->GetLoudspeakerFromClusters(uid);
    if (!speaker)
        return ResultCodes::NotFound;
    // The guard lives until the return, so setMute runs while it is held. An unknown UID answers
    // NotFound before any guard is taken.
    const commands::hardware::ClusterGuard cluster(*speaker);
    speaker->setMute(mute);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::loudspeaker
