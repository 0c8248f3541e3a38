/*
 * Answers the catalogue details of one hardware component found by "UID". Its type number is
 * turned into a name through a fixed table, and its family, name, description and aliases are read
 * from the component itself.
 */
#include "commands/hardware/DetailsCommands.h"

#include "commands/hardware/ComponentAccess.h"

#include <iterator>

namespace velmora::commands::hardware {

namespace {

// By component type number; "Unknown" for 0 and any number outside the table.
constexpr const char* typeNames[] = { "Unknown",          "LineArray", "Sub",    "PointSource",
                                      "TopGrid",          "Pullback",  "CompressionStrap",
                                      "Slider",           "GroundStackWedge",    "Amp",
                                      "AmpRack",          "Quillbox" };

std::string typeName(velmora::hardware::ComponentType type)
{
    const auto number = static_cast<int32_t>(type);
    // The table has 12 entries, so 3 gives "PointSource", while 12 or any negative number gives
    // "Unknown".
    return number > 0 && number < static_cast<int32_t>(std::size(typeNames)) ? typeNames[number] : typeNames[0];
}

} // namespace

DetailsCommands::~DetailsCommands() = default;

ResultCodes DetailsCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<velmora::hardware::HardwareComponent> component;
    // Failure codes from findComponent are passed on with an empty reply, since the reply was
    // cleared first.
    if (const ResultCodes found = findComponent(request, component); found != ResultCodes::Ok)
        return found;
    response.add("Type", typeName(component->getComponentType()));
    response.add("Family", component->getFamily());
    response.add("Name", component->getName());
    response.add("Description", component->getDescription());
    response.add("Aliases", component->getAliases());
    return ResultCodes::Ok;
}

} // namespace velmora::commands::hardware
