/*
 * Answers "Depth" for the physical object named by "UID". It holds the command lock around the
 * shared answerPhysicalValue frame, which does the lookup and gives the error codes.
 */
#include "commands/hardware/DepthCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

DepthCommands::~DepthCommands() = default;

ResultCodes DepthCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPhysicalValue(request, response, "Depth",
                               [](const velmora::hardware::IPhysicalObject& object) { return object.getDepth(); });
}

} // namespace velmora::commands::hardware
