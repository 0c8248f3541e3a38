/*
 * Reports the version of each catalogue loudspeaker and each hardware component as two name and
 * version tables, built inside withReadyCatalogue using the command's lock.
 */
#include "commands/factory/VersionCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::factory {

namespace {

template <typename Lookup>
data::PropertyTable versionTable(const std::vector<std::string>& names, Lookup lookup)
{
    data::PropertyTable table;
    table.addHeader({ "Name", "Version" });
    for (const auto& name : sortedNames(names))
        if (const auto component = lookup(name))
            table.addRow({ name, component->getVersion() });
    return table;
}

} // namespace

VersionCommands::~VersionCommands() = default;

ResultCodes VersionCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        // Loudspeakers and other hardware components are listed in separate tables, each with its
        // own lookup.
        response.add("LoudspeakerVersions", versionTable(factory.getLoudspeakerNames(), [&](const std::string& name) {
                         return factory.getLoudspeaker(name, false);
                     }));
        response.add("HardwareComponentVersions",
                     versionTable(factory.getHardwareComponentNames(),
                                  [&](const std::string& name) { return factory.getHardwareComponent(name, false); }));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
