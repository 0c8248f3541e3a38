/*
 * Reports which controls a loudspeaker allows as one bit mask under "ControlsMask", after finding
 * it by "UID". For example, gain and polarity allowed give 1 | 4 = 5.
 */
#include "commands/loudspeaker/ControlsCommands.h"

#include "commands/loudspeaker/LoudspeakerLookup.h"

namespace velmora::commands::loudspeaker {

ControlsCommands::~ControlsCommands() = default;

ResultCodes ControlsCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::Loudspeaker> speaker;
    if (const ResultCodes found = findLoudspeaker(request, speaker); found != ResultCodes::Ok)
        return found;
    // The bits are set independently, so a loudspeaker that allows no control answers 0.
    uint64_t mask = 0;
    if (speaker->getAllowControlOfGain())
        mask |= 1;
    if (speaker->getAllowControlOfDelay())
        mask |= 2;
    if (speaker->getAllowControlOfPolarity())
        mask |= 4;
    response.add("ControlsMask", mask);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::loudspeaker
