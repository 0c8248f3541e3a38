/*
 * Answers the fixed list of bandwidth names that results accept. It reads nothing from the request
 * and always succeeds.
 */
#include "commands/simulation/BandwidthCommands.h"

#include "acoustics/Bandwidth.h"
#include "api/data/Properties.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::commands::simulation {

BandwidthCommands::~BandwidthCommands() = default;

ResultCodes BandwidthCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // The two bandwidths the frequency command and the data queries accept.
    std::vector<std::string> names{ acoustics::bandwidthToString(acoustics::Bandwidth::Octave),
                                    acoustics::bandwidthToString(acoustics::Bandwidth::ThirdOctave) };
    // Sorting makes the reply order depend on the name texts only, not on the order they are
    // listed in above.
    std::sort(names.begin(), names.end());
    response.add("BandwidthStrings", std::move(names));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
