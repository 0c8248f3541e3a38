/*
 * Finds a loudspeaker by "UID" among the engine's clusters. The argument and the engine are read
 * first, so their failure code returns before any lookup and leaves out as it was.
 */
#include "commands/loudspeaker/LoudspeakerLookup.h"

#include "commands/utils/CommandsUtils.h"

namespace velmora::commands::loudspeaker {

ResultCodes findLoudspeaker(const data::Properties& request, std::shared_ptr<velmora::hardware::Loudspeaker>& out)
{
    uint64_t uid = 0;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine); read != ResultCodes::Ok)
        return read;
    out = engine->GetLoudspeakerFromClusters(uid);
    return out ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace velmora::commands::loudspeaker
