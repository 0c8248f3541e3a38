/*
 * Answers "TransformInv" through the same placement-matrix helper as "Transform", passing true to
 * ask for the inverse, under the command's lock.
 */
#include "commands/hardware/TransformInvCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

TransformInvCommands::~TransformInvCommands() = default;

ResultCodes TransformInvCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPlacementMatrix(request, response, "TransformInv", true);
}

} // namespace velmora::commands::hardware
