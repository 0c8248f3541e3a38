/*
 * Builds the loudspeaker type list through typeTable, inside withReadyCatalogue. It supplies three
 * lookups bound to the factory: names by family, all names, and one loudspeaker by name. typeTable
 * reads the request and fills the response using them.
 */
#include "commands/factory/LoudspeakerTypeCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::factory {

LoudspeakerTypeCommands::~LoudspeakerTypeCommands() = default;

ResultCodes LoudspeakerTypeCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        return typeTable(
            request, response, [&](const std::string& family) { return factory.getLoudspeakerNamesByFamily(family); },
            [&] { return factory.getLoudspeakerNames(); }, [&](const std::string& name) { return factory.getLoudspeaker(name, false); });
    });
}

} // namespace velmora::commands::factory
