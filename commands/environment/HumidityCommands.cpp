/*
 * Routes every verb to the helpers in LimitedValue.h with the key "Humidity". Get and the two
 * limit getters reply with one double. Set hands over setHumidity and getHumidity, so a clamped
 * value comes back in the reply; for example, a Set of 120 applies 100 and answers Failed with
 * Humidity 100.
 */
#include "commands/environment/HumidityCommands.h"

#include "commands/environment/LimitedValue.h"

#include <mutex>

namespace velmora::commands::environment {

namespace {
constexpr const char* key = "Humidity";
}

HumidityCommands::~HumidityCommands() = default;

ResultCodes HumidityCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // Holding the command's lock keeps this read from interleaving with this command's Set.
    return replyValue(response, key, acoustics::Environment::instance().getHumidity());
}

ResultCodes HumidityCommands::executeGetMin(const data::Properties&, data::Properties& response) const
{
    return replyValue(response, key, acoustics::Environment::instance().getHumidityMin());
}

ResultCodes HumidityCommands::executeGetMax(const data::Properties&, data::Properties& response) const
{
    return replyValue(response, key, acoustics::Environment::instance().getHumidityMax());
}

ResultCodes HumidityCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    return setLimitedValue(request, response, key, &acoustics::Environment::setHumidity,
                           &acoustics::Environment::getHumidity);
}

} // namespace velmora::commands::environment
