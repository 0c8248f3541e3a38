#include "commands/hardware/PointCommands.h"

#include "commands/hardware/ComponentAccess.h"

namespace velmora::commands::hardware {

namespace {

void addRows(data::PropertyTable& table, const std::string& kind, const velmora::hardware::ForcePointMap& points)
{
    for (const auto& [name, point] : points)
        table.addRow({ kind, point.category, name, point.location.x, point.location.y, point.location.z });
}

// Every connection point the component's file gives, of all sides, without the overrides of
// active connection options (the component's getConnectionPoints(false) also merges the active
// points of the joints in use). A name on two sides is listed once, from the lower side value.
velmora::hardware::ForcePointMap storedConnectionPoints(const velmora::hardware::HardwareComponent& component)
{
    velmora::hardware::ForcePointMap points;
    for (const auto& [side, sidePoints] : component.getConnectionPointMap(false))
        points.insert(sidePoints.begin(), sidePoints.end());
    return points;
}

} // namespace

PointCommands::~PointCommands() = default;

ResultCodes PointCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::HardwareComponent> component;
    if (const ResultCodes found = findComponent(request, component); found != ResultCodes::Ok)
        return found;
    data::PropertyTable table;
    table.addHeader({ "Type", "Category", "Name", "LocX", "LocY", "LocZ" });
    addRows(table, "Corner", component->getCornerPoints());
    addRows(table, "Connection", storedConnectionPoints(*component));
    // Without the pick points that an active connection option masks.
    addRows(table, "PickPoint", component->getPickPoints(false));
    if (table.getRowCount() == 0)
        return ResultCodes::InternalError;
    response.add("PointsTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::hardware
