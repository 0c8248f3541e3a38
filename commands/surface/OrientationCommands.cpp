/*
 * Reads and sets the orientation of surfaces named by UID, with groups expanded by the shared
 * surface argument helpers. Angles are held in radians on the surface and converted to and from
 * degrees here. Set applies one orientation to every named surface through changeSurfaces.
 */
#include "commands/surface/OrientationCommands.h"

#include "api/data/Properties.h"
#include "commands/surface/SurfaceArguments.h"
#include "core/math/Units.h"
#include "engine/EngineFactory.h"
#include "engine/Surface.h"

#include <mutex>

namespace velmora::commands::surface {

OrientationCommands::~OrientationCommands() = default;

ResultCodes OrientationCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::vector<uint64_t> uids;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = readSurfaceUids(request, uids, engine); read != ResultCodes::Ok)
        return read;

    data::PropertyTable table;
    table.addHeader({ "UID", "Roll", "Pitch", "Yaw" });
    bool found = false;
    for (const uint64_t uid : uids)
    {
        const std::shared_ptr<velmora::model::Surface> surface = engine->GetSurface(uid);
        if (!surface)
            continue;
        const Orientation orientation = surface->getOrientation();
        // Stored radians become degrees: a roll of pi/2 is reported as 90.
        table.addRow({ uid, orientation.roll * math::degreesPerRadian, orientation.pitch * math::degreesPerRadian,
                       orientation.yaw * math::degreesPerRadian });
        found = true;
    }
    response.add("OrientationTable", std::move(table));
    // The table is added even when empty. NotFound comes only when none of the UIDs named a
    // surface.
    return found ? ResultCodes::Ok : ResultCodes::NotFound;
}

ResultCodes OrientationCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    SetArguments arguments;
    if (const ResultCodes read = readSetArguments(request, "Orientation", arguments); read != ResultCodes::Ok)
        return read;
    // The triplet's x, y and z are roll, pitch and yaw in degrees; 180 becomes pi radians.
    const Orientation orientation(arguments.value.x * math::radiansPerDegree, arguments.value.y * math::radiansPerDegree,
                                  arguments.value.z * math::radiansPerDegree);
    return changeSurfaces(arguments, [&orientation](velmora::model::Surface& surface) {
        surface.setOrientation(orientation);
    });
}

} // namespace velmora::commands::surface
