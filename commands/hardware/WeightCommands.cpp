/*
 * Answers "Weight" by handing the shared physical-value helper a getter that reads the object's
 * weight, with the command's lock held across the whole lookup and read.
 */
#include "commands/hardware/WeightCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

WeightCommands::~WeightCommands() = default;

ResultCodes WeightCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPhysicalValue(request, response, "Weight",
                               [](const velmora::hardware::IPhysicalObject& object) { return object.getWeight(); });
}

} // namespace velmora::commands::hardware
