/*
 * Lists the splay-angle options of one catalogue model in each splay mode, optionally restricted
 * to one mode. The model is looked up as a hardware component first and then as a loudspeaker.
 * Each splay-angle map gives one row per option, labelled with the mode word at that map's index.
 */
#include "commands/factory/SplayCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"

#include <cctype>

namespace velmora::commands::factory {

namespace {

// By splay-angle map index.
const char* const modeWords[] = { "compression", "hardpin", "groundstack" };

// Sizes are compared first, so "HardPin" matches "hardpin" but "hardpins" does not.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

SplayCommands::~SplayCommands() = default;

ResultCodes SplayCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    // A missing Name is BadRequest, and a Name that does not read as text is InvalidArgument.
    if (!request.contains({ "Name" }))
        return ResultCodes::BadRequest;
    std::string name;
    if (!request.getValue("Name", name))
        return ResultCodes::InvalidArgument;
    auto& factory = hardware::HardwareComponentFactory::instance();
    // Unlike the other catalogue verbs, an unloaded database is an internal error here.
    if (!factory.isReady())
        return ResultCodes::InternalError;
    return failedOnError(response, [&] {
        std::shared_ptr<hardware::HardwareComponent> component = factory.getHardwareComponent(name, true);
        if (component == nullptr)
            component = factory.getLoudspeaker(name, true);
        if (component == nullptr)
            return ResultCodes::NotFound;
        std::string filter;
        // When SplayMode is absent, the filter stays empty and every mode is listed. A word
        // matching no mode answers Ok with an empty table.
        request.getValue("SplayMode", filter);
        const auto maps = component->getSplayAngleOptions();
        data::PropertyTable table;
        table.addHeader({ "SplayMode", "Splay" });
        // Only maps that have a mode word are read, so at most three modes appear even when the
        // component reports more maps.
        for (std::size_t mode = 0; mode < maps.size() && mode < std::size(modeWords); ++mode)
        {
            if (!filter.empty() && !equalIgnoringAsciiCase(filter, modeWords[mode]))
                continue;
            // Each option key becomes a row. The angle value is not reported.
            for (const auto& [option, angle] : maps[mode])
                table.addRow({ std::string(modeWords[mode]), option });
        }
        response.add("Splay", std::move(table));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
