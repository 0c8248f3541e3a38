#include "commands/loudspeaker/CoverageCommands.h"

#include "commands/loudspeaker/LoudspeakerLookup.h"

namespace velmora::commands::loudspeaker {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

} // namespace

CoverageCommands::~CoverageCommands() = default;

ResultCodes CoverageCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes found = findLoudspeaker(request, speaker); found != ResultCodes::Ok)
        return found;
    response.add("VerticalCoverageAngle", speaker->getVerticalCoverageAngle().getRadians() * degreesPerRadian);
    response.add("HorizontalCoverageAngle", speaker->getHorizontalCoverageAngle().getRadians() * degreesPerRadian);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::loudspeaker
