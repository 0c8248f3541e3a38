/*
 * Reports and changes the engine's active stimulus and lists the names the stimulus factory knows.
 * Each method holds the command's lock. Get and Set need the engine, while the list comes from the
 * factory alone.
 */
#include "commands/simulation/StimulusCommands.h"

#include "acoustics/StimulusFactory.h"
#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::commands::simulation {

StimulusCommands::~StimulusCommands() = default;

ResultCodes StimulusCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("ActiveStimulus", engine->GetStimulus());
    return ResultCodes::Ok;
}

ResultCodes StimulusCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<std::string> names = measurement::StimulusFactory::getNames();
    // Sorted so the list order does not depend on the factory.
    std::sort(names.begin(), names.end());
    response.add("Stimuli", std::move(names));
    return ResultCodes::Ok;
}

ResultCodes StimulusCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::string name;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "ActiveStimulus", name, engine);
    if (read != ResultCodes::Ok)
        return read;
    const std::vector<std::string> names = measurement::StimulusFactory::getNames();
    // The match is an exact string compare against the factory's names. An unknown name gives
    // InvalidArgument and leaves the engine's stimulus as it was.
    if (std::find(names.begin(), names.end(), name) == names.end())
        return ResultCodes::InvalidArgument;
    // The engine takes the name as given, so only a listed name ever reaches it.
    engine->SetStimulus(name);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
