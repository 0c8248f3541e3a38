/*
 * Answers a loudspeaker's vertical and horizontal coverage angles in degrees, converting each
 * stored angle from radians with the units factor; for example, π/2 radians answers 90. The
 * loudspeaker is found by "UID", and any lookup failure returns with the response emptied.
 */
#include "commands/loudspeaker/CoverageCommands.h"

#include "commands/loudspeaker/LoudspeakerLookup.h"
#include "core/math/Units.h"

namespace velmora::commands::loudspeaker {

CoverageCommands::~CoverageCommands() = default;

ResultCodes CoverageCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes found = findLoudspeaker(request, speaker); found != ResultCodes::Ok)
        return found;
    response.add("VerticalCoverageAngle", speaker->getVerticalCoverageAngle().getRadians() * math::degreesPerRadian);
    response.add("HorizontalCoverageAngle", speaker->getHorizontalCoverageAngle().getRadians() * math::degreesPerRadian);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::loudspeaker
