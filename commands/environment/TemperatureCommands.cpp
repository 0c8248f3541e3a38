/*
 * Mirrors the humidity commands with the key "Temperature": every verb ends in replyValue or
 * setLimitedValue. Set hands over setTemperature and getTemperature, so a Set of 75 leaves 60
 * applied and answers Failed with Temperature 60.
 */
#include "commands/environment/TemperatureCommands.h"

#include "commands/environment/LimitedValue.h"

#include <mutex>

namespace velmora::commands::environment {

namespace {
constexpr const char* key = "Temperature";
}

TemperatureCommands::~TemperatureCommands() = default;

ResultCodes TemperatureCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return replyValue(response, key, acoustics::Environment::instance().getTemperature());
}

ResultCodes TemperatureCommands::executeGetMin(const data::Properties&, data::Properties& response) const
{
    // The limit is answered under the same key "Temperature", so a client tells the values apart
    // only by the verb it sent.
    return replyValue(response, key, acoustics::Environment::instance().getTemperatureMin());
}

ResultCodes TemperatureCommands::executeGetMax(const data::Properties&, data::Properties& response) const
{
    return replyValue(response, key, acoustics::Environment::instance().getTemperatureMax());
}

ResultCodes TemperatureCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    return setLimitedValue(request, response, key, &acoustics::Environment::setTemperature,
                           &acoustics::Environment::getTemperature);
}

} // namespace velmora::commands::environment
