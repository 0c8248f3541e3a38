/*
 * Stores, reads, lists and removes sets of field points in the engine. Get and GetList read the
 * point store of the engine's concrete TAVOImpl type. Add and Remove go through the ITAVO
 * interface. Add checks every triplet before it builds anything. The new set supplies its own UID,
 * which the engine then accepts or refuses.
 */
#include "commands/simulation/FieldpointsCommands.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "engine/FieldPoints.h"
#include "engine/TAVOImpl.h"

#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace velmora::commands::simulation {

namespace {

// Null both when there is no engine and when the engine is not a TAVOImpl; GetList answers
// InternalError for either case.
std::shared_ptr<TAVOImpl> engineImpl()
{
    return std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
}

bool allDoubles(const data::Triplet& t)
{
    return std::holds_alternative<double>(t.x) && std::holds_alternative<double>(t.y)
           && std::holds_alternative<double>(t.z);
}

} // namespace

FieldpointsCommands::~FieldpointsCommands() = default;

ResultCodes FieldpointsCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    std::shared_ptr<TAVOImpl> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine);
    if (read != ResultCodes::Ok)
        return read;
    // The store hands out immutable snapshots, so reading after its lock is released is safe.
    const velmora::simulation::EnginePoints::Snapshot set = engine->getEnginePoints().getPoints(uid);
    // An empty snapshot answers NotFound without writing "Vertices".
    if (set->empty())
        return ResultCodes::NotFound;
    std::vector<data::Triplet> vertices;
    vertices.reserve(set->size());
    for (const velmora::simulation::FieldPoint& point : *set)
        vertices.emplace_back(point.x, point.y, point.z);
    response.add("Vertices", std::move(vertices));
    return ResultCodes::Ok;
}

ResultCodes FieldpointsCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    const std::shared_ptr<TAVOImpl> engine = engineImpl();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("UIDs", engine->getEnginePoints().getIds());
    return ResultCodes::Ok;
}

ResultCodes FieldpointsCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<data::Triplet> vertices;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "Vertices", vertices, engine);
    if (read != ResultCodes::Ok)
        return read;
    // An empty list is refused with InternalError, not InvalidArgument.
    if (vertices.empty())
        return ResultCodes::InternalError;
    // Every triplet is checked before the set is built, so one bad vertex refuses the whole
    // request. For example, with three vertices whose second has a non-double z, nothing is
    // stored.
    for (const data::Triplet& vertex : vertices)
        if (!allDoubles(vertex))
            return ResultCodes::InternalError;

    auto set = std::make_shared<velmora::simulation::FieldPoints>();
    set->reserve(vertices.size());
    for (const data::Triplet& vertex : vertices)
        set->emplace_back(std::get<double>(vertex.x), std::get<double>(vertex.y), std::get<double>(vertex.z));
    // The UID is taken from the new set itself; if the engine refuses the set, no UID is answered.
    const uint64_t uid = set->getUid();
    if (!engine->AddFieldPoints(uid, set))
        return ResultCodes::InvalidArgument;
    response.add("UID", uid);
    return ResultCodes::Ok;
}

ResultCodes FieldpointsCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UIDs", uids, engine);
    if (read != ResultCodes::Ok)
        return read;
    // The engine's result for each UID is ignored, so the verb answers Ok even for unknown UIDs or
    // an empty list.
    for (const uint64_t uid : uids)
        engine->RemoveFieldPoints(uid);
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
