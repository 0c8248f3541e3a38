/*
 * Lists which of the fixed letters A, C and Z the weighting factory can build a weighting for,
 * sorted, under the command's lock.
 */
#include "commands/simulation/WeightingCommands.h"

#include "acoustics/WeightingFactory.h"
#include "api/data/Properties.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::commands::simulation {

WeightingCommands::~WeightingCommands() = default;

ResultCodes WeightingCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    // The letters the weighting factory makes weightings of.
    std::vector<std::string> names;
    for (const char* letter : { "A", "C", "Z" })
        if (measurement::WeightingFactory::getWeighting(letter))
            names.emplace_back(letter);
    std::sort(names.begin(), names.end());
    response.add("WeightingFunctions", std::move(names));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
