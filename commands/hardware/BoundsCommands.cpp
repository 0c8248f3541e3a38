/*
 * Answers "BoundingBox" for the physical object named by "UID". It holds the command lock around
 * the shared answerPhysicalValue frame, which does the lookup and gives the error codes.
 */
#include "commands/hardware/BoundsCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

BoundsCommands::~BoundsCommands() = default;

ResultCodes BoundsCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPhysicalValue(request, response, "BoundingBox",
                               [](const velmora::hardware::IPhysicalObject& object) { return object.getBounds(); });
}

} // namespace velmora::commands::hardware
