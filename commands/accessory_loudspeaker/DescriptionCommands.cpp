/*
 * Answers a model component's description text under "Description" after clearing the response,
 * all under the command's lock.
 */
#include "commands/accessory_loudspeaker/DescriptionCommands.h"

#include "commands/accessory_loudspeaker/ComponentLookup.h"

#include <mutex>

namespace velmora::commands::accessory_loudspeaker {

DescriptionCommands::~DescriptionCommands() = default;

ResultCodes DescriptionCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<hardware::HardwareComponent> component;
    // A UID that is not a uint64 answers InvalidArgument here, where the view commands answer
    // BadRequest; other failures come back from findComponent unchanged.
    if (const ResultCodes found = findComponent(request, ResultCodes::InvalidArgument, component);
        found != ResultCodes::Ok)
        return found;
    response.add("Description", std::string(component->getDescription()));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::accessory_loudspeaker
