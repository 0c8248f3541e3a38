/*
 * Reports and sets the engine's hit-test mode by name. One helper maps between the engine's
 * HitTestMode values and fixed strings, so Get and GetList answer with the same spellings.
 */
#include "commands/model/HitTestCommands.h"

#include "api/data/Properties.h"
#include "core/EqualIgnoreCase.h"
#include "engine/EngineFactory.h"

#include <mutex>
#include <string>
#include <vector>

namespace velmora::commands::model {

namespace {

using Mode = ITAVO::HitTestMode;

// Any value other than the two testing modes, None included, is named "None".
std::string modeName(Mode mode)
{
    switch (mode)
    {
        case Mode::PerCabinet: return "PerCabinet";
        case Mode::ClusterMid: return "ClusterMid";
        default: return "None";
    }
}

} // namespace

HitTestCommands::~HitTestCommands() = default;

ResultCodes HitTestCommands::executeGet(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("Name", modeName(engine->getHitTestMode()));
    return ResultCodes::Ok;
}

ResultCodes HitTestCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    response.clear();
    // Listed in a fixed order, None first, whatever the engine's current mode is.
    response.add("Names", std::vector<std::string>{ modeName(Mode::None), modeName(Mode::ClusterMid),
                                                    modeName(Mode::PerCabinet) });
    return ResultCodes::Ok;
}

ResultCodes HitTestCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::string name;
    // A missing or non-text Name is BadRequest and is decided before the engine is looked for. An
    // unknown name, "None" included, is InvalidArgument and leaves the mode unchanged.
    if (!request.getValue("Name", name))
        return ResultCodes::BadRequest;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // "None" is reported but never taken: once a client has chosen a testing mode, one of the two
    // stays in effect.
    if (std::equalIgnoreCase(name, "clustermid"))
        engine->setHitTestMode(Mode::ClusterMid);
    else if (std::equalIgnoreCase(name, "percabinet"))
        engine->setHitTestMode(Mode::PerCabinet);
    else
        return ResultCodes::InvalidArgument;
    return ResultCodes::Ok;
}

} // namespace velmora::commands::model
