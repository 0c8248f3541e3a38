/*
 * Gathers the argument reading shared by the surface orientation and location commands.
 * readSurfaceUids serves Get and readSetArguments serves Set; both expand group UIDs into their
 * members. changeSurfaces then applies one change to each UID that names a surface. The checks run
 * in a fixed order, so each kind of bad input maps to its own result code.
 */
#include "commands/surface/SurfaceArguments.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "engine/Surface.h"

#include <variant>

namespace velmora::commands::surface {

namespace {

bool hasUidKey(const data::Properties& request)
{
    // Either key is enough to pass; which one is read is left to getUidsFromArguments.
    return request.contains({ "UID" }) || request.contains({ "UIDs" });
}

} // namespace

ResultCodes readSurfaceUids(const data::Properties& request, std::vector<uint64_t>& uids,
                            std::shared_ptr<ITAVO>& engine)
{
    // A request without either key is BadRequest, which is kept apart from InvalidArgument for a
    // key that is present but badly typed.
    if (!hasUidKey(request))
        return ResultCodes::BadRequest;
    if (const ResultCodes read = CommandsUtils::getUidsFromArguments(request, uids); read != ResultCodes::Ok)
        return read;
    engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // Group UIDs are expanded only after the engine is known to exist.
    uids = CommandsUtils::flattenGroupUids(std::move(uids));
    return ResultCodes::Ok;
}

ResultCodes readSetArguments(const data::Properties& request, const char* valueKey, SetArguments& out)
{
    if (!hasUidKey(request) || !request.contains({ valueKey }))
        return ResultCodes::BadRequest;
    if (const ResultCodes read = CommandsUtils::getUidsFromArguments(request, out.uids); read != ResultCodes::Ok)
        return read;
    data::Triplet value;
    // A value that is present but not a triplet is InvalidArgument.
    if (!request.getValue(valueKey, value))
        return ResultCodes::InvalidArgument;
    out.engine = EngineFactory::GetEngine();
    if (!out.engine)
        return ResultCodes::InternalError;
    if (!CommandsUtils::doublesOf(value))
        return ResultCodes::InternalError;
    // A surface placed at NaN or infinity would carry it into every hit test and cross segment.
    const std::optional<math::Vector3T<double>> vector = CommandsUtils::finiteDoublesOf(value);
    if (!vector)
        return ResultCodes::InvalidArgument;
    out.value = *vector;
    out.uids = CommandsUtils::flattenGroupUids(std::move(out.uids));
    // An expanded list with nothing left in it is NotFound before any surface is touched.
    if (out.uids.empty())
        return ResultCodes::NotFound;
    return ResultCodes::Ok;
}

ResultCodes changeSurfaces(const SetArguments& arguments,
                           const std::function<void(velmora::model::Surface&)>& change)
{
    bool found = false;
    for (const uint64_t uid : arguments.uids)
    {
        // Moving a surface tells its listeners, which cancels running calculations.
        if (const std::shared_ptr<velmora::model::Surface> surface = arguments.engine->GetSurface(uid))
        {
            change(*surface);
            found = true;
        }
    }
    // Changes already made stay; NotFound only says that no UID named a surface.
    return found ? ResultCodes::Ok : ResultCodes::NotFound;
}

} // namespace velmora::commands::surface
