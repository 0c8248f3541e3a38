/*
 * Answers "Width" by handing the shared physical-value helper a getter that reads the object's
 * width, with the command's lock held across the whole lookup and read.
 */
#include "commands/hardware/WidthCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

WidthCommands::~WidthCommands() = default;

ResultCodes WidthCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPhysicalValue(request, response, "Width",
                               [](const velmora::hardware::IPhysicalObject& object) { return object.getWidth(); });
}

} // namespace velmora::commands::hardware
