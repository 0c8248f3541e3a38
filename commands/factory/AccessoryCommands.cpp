/*
 * Lists catalogue component names, optionally from one family, inside withReadyCatalogue. It
 * therefore answers NotReady before the database is loaded and otherwise reads under the factory's
 * lock.
 */
#include "commands/factory/AccessoryCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"

#include <mutex>

namespace velmora::commands::factory {

AccessoryCommands::~AccessoryCommands() = default;

ResultCodes AccessoryCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        bool badFilter = false;
        const auto filter = optionalText(request, "FamilyFilter", badFilter);
        if (badFilter)
        {
            // Clients read the key also on a refused filter.
            response.add("HardwareComponentNames", std::vector<std::string>());
            return ResultCodes::InvalidArgument;
        }
        // A filter selects by family and no filter takes every name; either list is sorted before
        // the reply.
        auto names = filter ? factory.getHardwareComponentNamesByFamily(*filter) : factory.getHardwareComponentNames();
        response.add("HardwareComponentNames", sortedNames(std::move(names)));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
