/*
 * GetList pairs each catalogue name with its component type through typeTable, inside
 * withReadyCatalogue. The lookup calls getHardwareComponent with false. A name whose lookup gives
 * nothing is left out of the table, so the table can hold fewer rows than there are names.
 */
#include "commands/factory/AccessoryTypeCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::factory {

AccessoryTypeCommands::~AccessoryTypeCommands() = default;

ResultCodes AccessoryTypeCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        return typeTable(
            request, response, [&](const std::string& family) { return factory.getHardwareComponentNamesByFamily(family); },
            [&] { return factory.getHardwareComponentNames(); }, [&](const std::string& name) { return factory.getHardwareComponent(name, false); });
    });
}

} // namespace velmora::commands::factory
