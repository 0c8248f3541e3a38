/*
 * Answers "Transform" through the shared placement-matrix helper, passing false for its inverse
 * flag, while the command's lock is held.
 */
#include "commands/hardware/TransformCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

TransformCommands::~TransformCommands() = default;

ResultCodes TransformCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answerPlacementMatrix(request, response, "Transform", false);
}

} // namespace velmora::commands::hardware
