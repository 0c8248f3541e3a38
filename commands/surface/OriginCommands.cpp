/*
 * Reads and sets the location of surfaces named by UID, with groups expanded by the shared surface
 * argument helpers. Locations pass through unchanged, with no unit conversion. Set moves every
 * named surface to the same point through changeSurfaces.
 */
#include "commands/surface/OriginCommands.h"

#include "api/data/Properties.h"
#include "commands/surface/SurfaceArguments.h"
#include "engine/EngineFactory.h"
#include "engine/Surface.h"

#include <mutex>

namespace velmora::commands::surface {

OriginCommands::~OriginCommands() = default;

ResultCodes OriginCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = readSurfaceUids(request, uids, engine); read != ResultCodes::Ok)
        return read;

    data::PropertyTable table;
    table.addHeader({ "UID", "LocX", "LocY", "LocZ" });
    // Unlike the orientation, the answer follows the last UID only.
    bool lastFound = false;
    for (const uint64_t uid : uids)
    {
        const std::shared_ptr<velmora::model::Surface> surface = engine->GetSurface(uid);
        // Overwritten on each UID. For the UIDs [surface, unknown] the table has one row but the
        // result is NotFound, while [unknown, surface] gives Ok.
        lastFound = surface != nullptr;
        if (!surface)
            continue;
        const math::Vector3T<double> location = surface->getLocation();
        table.addRow({ uid, location.x, location.y, location.z });
    }
    response.add("LocationTable", std::move(table));
    return lastFound ? ResultCodes::Ok : ResultCodes::NotFound;
}

ResultCodes OriginCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    SetArguments arguments;
    if (const ResultCodes read = readSetArguments(request, "Vertex", arguments); read != ResultCodes::Ok)
        return read;
    return changeSurfaces(arguments, [&arguments](velmora::model::Surface& surface) {
        // The value was already checked to be finite by readSetArguments.
        surface.setLocation(arguments.value);
    });
}

} // namespace velmora::commands::surface
