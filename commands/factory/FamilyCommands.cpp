/*
 * Lists the distinct family names found among the catalogue's loudspeakers, sorted, inside
 * withReadyCatalogue using the command's lock.
 */
#include "commands/factory/FamilyCommands.h"

#include "api/data/Properties.h"
#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <mutex>

namespace velmora::commands::factory {

FamilyCommands::~FamilyCommands() = default;

ResultCodes FamilyCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        std::vector<std::string> families;
        // Several models share a family, so each name is added only once. An empty catalogue still
        // answers Ok.
        for (const auto& speaker : factory.getLoudspeakerList())
            if (std::find(families.begin(), families.end(), speaker->getFamily()) == families.end())
                families.push_back(speaker->getFamily());
        response.add("FamilyNames", sortedNames(std::move(families)));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
