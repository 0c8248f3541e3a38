/*
 * Answers "Height" by handing the shared physical-value helper a getter that reads the object's
 * height, with the command's lock held across the whole lookup and read.
 */
#include "commands/hardware/HeightCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

HeightCommands::~HeightCommands() = default;

ResultCodes HeightCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPhysicalValue(request, response, "Height",
                               [](const velmora::hardware::IPhysicalObject& object) { return object.getHeight(); });
}

} // namespace velmora::commands::hardware
