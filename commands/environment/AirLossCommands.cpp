/*
 * Reads and sets the environment's air-loss flag under the command's lock. Get replies with the
 * one bool under "AirLoss". Set needs that key, answering BadRequest when it is absent, and a bool
 * value, answering InvalidArgument otherwise.
 */
#include "commands/environment/AirLossCommands.h"

#include "acoustics/Environment.h"
#include "api/data/Properties.h"

#include <mutex>

namespace velmora::commands::environment {

namespace {
constexpr const char* key = "AirLoss";
}

AirLossCommands::~AirLossCommands() = default;

ResultCodes AirLossCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const bool useAirLoss = acoustics::Environment::instance().getUseAirLoss();
    response.clear();
    response.add(key, useAirLoss);
    return ResultCodes::Ok;
}

// Set writes nothing into the response, whatever the outcome.
ResultCodes AirLossCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    if (!request.contains({ key }))
        return ResultCodes::BadRequest;
    bool useAirLoss = false;
    if (!request.getValue(key, useAirLoss))
        return ResultCodes::InvalidArgument;
    // The environment's answer says whether a clamp was needed, which a flag never needs.
    acoustics::Environment::instance().setUseAirLoss(useAirLoss);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::environment
