/*
 * Answers Get with one double under "SpeedOfSound", read while the command's lock is held; the
 * request is not read, and the answer is always Ok.
 */
#include "commands/environment/SpeedOfSoundCommands.h"

#include "acoustics/Environment.h"
#include "api/data/Properties.h"

#include <mutex>

namespace velmora::commands::environment {

SpeedOfSoundCommands::~SpeedOfSoundCommands() = default;

ResultCodes SpeedOfSoundCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // The environment's getter takes its lock around the cached value.
    const double speed = acoustics::Environment::instance().getSpeedOfSound();
    response.clear();
    response.add("SpeedOfSound", speed);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::environment
