/*
 * Lists a loudspeaker's amplifier-resolution values under "AmpResolution". The loudspeaker is
 * found by "UID" among the clusters, and any lookup failure code is returned unchanged with the
 * response emptied.
 */
#include "commands/loudspeaker/AmpResolutionCommands.h"

#include "commands/loudspeaker/LoudspeakerLookup.h"

namespace velmora::commands::loudspeaker {

AmpResolutionCommands::~AmpResolutionCommands() = default;

ResultCodes AmpResolutionCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes found = findLoudspeaker(request, speaker); found != ResultCodes::Ok)
        return found;
    response.add("AmpResolution", speaker->getSpeakerAmpResolution());
    return ResultCodes::Ok;
}

} // namespace velmora::commands::loudspeaker
