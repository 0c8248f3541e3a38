/*
 * Answers GetList with the connection options of one catalogue item, named either as an accessory
 * or as a loudspeaker. After checking the request and that the factory is ready, it loads the
 * component and builds ConnectionOptionTable inside failedOnError. An exception from the lookup or
 * from the table build therefore answers Failed with an empty reply. Each connection gives one
 * summary row, followed by one row per allowed option with the pick points it leaves open and its
 * default pick points, each joined by ",".
 */
#include "commands/factory/ConnectionInfoCommands.h"

#include "commands/factory/CatalogueReading.h"
#include "hardware/model/HardwareComponent.h"
#include "hardware/model/Loudspeaker.h"

#include <stdexcept>

namespace velmora::commands::factory {

namespace {

constexpr const char* accessoryKey = "AccessoryName";
constexpr const char* loudspeakerKey = "LoudspeakerName";

// Names with "," between them; whether one of them holds ",".
std::string joined(const std::vector<std::string>& names, bool& holdsComma)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        holdsComma = holdsComma || names[i].find(',') != std::string::npos;
        // For example, {"A","B","C"} gives "A,B,C"; a name holding "," could not be told apart
        // from two names, which the flag reports.
        text += (i == 0 ? "" : ",") + names[i];
    }
    return text;
}

std::string joined(const std::vector<std::string>& names)
{
    bool ignored = false;
    return joined(names, ignored);
}

// A default counts only when the name is present and non-empty; an empty name is treated like
// none.
bool namesDefault(const mechanical::Connection& connection)
{
    return connection.defaultOptionName.has_value() && !connection.defaultOptionName->empty();
}

// The table of the component's joints; warning set when a connection row lists a pick point whose
// name holds ",".
data::PropertyTable connectionTable(const hardware::HardwareComponent& component, bool& warning)
{
    data::PropertyTable table;
    table.addHeader({ "Connection", "Position", "ConnectionOption", "FriendlyName", "ConnectionOptionIsAllowed",
                      "ConnectionOptionIsDefault", "OpenPickPoints", "DefaultPickPoints" });
    for (const auto& connection : component.getConnections().connections)
    {
        std::vector<std::string> pickPoints;
        // The open pick points start as every pick point of the component, the same list for each
        // connection.
        for (const auto& [name, point] : component.getPickPoints(false))
            pickPoints.push_back(name);
        const auto defaults = component.getDefaultPickpoints(false);
        // Only the summary row's joins feed warning; the option rows call joined without the flag.
        const std::string openText = joined(pickPoints, warning);
        const std::string defaultText = joined(defaults, warning);

        const bool hasDefault = namesDefault(connection);
        // When the connection names no default, any option marked default in its own right throws,
        // and failedOnError turns that into Failed.
        if (!hasDefault)
            for (const auto& option : connection.allowedOptions)
                if (option.isMarkedDefault())
                    throw std::runtime_error("Found multiple connection options for connection in : "
                                             + component.getName() + " to :  " + connection.name);

        // The summary row has an empty option name, counts as allowed when no option is required,
        // and counts as default when no default option is named; the friendly name falls back to
        // the connection name.
        table.addRow({ connection.name, static_cast<std::uint64_t>(connection.position), std::string(),
                       connection.friendlyName.value_or(connection.name), !connection.optionRequired, !hasDefault,
                       openText, defaultText });
        const auto defaultOption = connection.getDefaultConnectionOption(nullptr);
        for (const auto& option : connection.allowedOptions)
        {
            const auto masked = option.getMaskedPickPoints();
            std::vector<std::string> open;
            for (const auto& name : pickPoints)
                if (std::find(masked.begin(), masked.end(), name) == masked.end())
                    open.push_back(name);
            const auto optionDefaults =
                option.hasDefaultPickPointOverrides() ? option.getDefaultPickPointOverrides() : defaults;
            table.addRow({ connection.name, static_cast<std::uint64_t>(option.getPosition()), option.getName(),
                           option.getFriendlyName(), true, hasDefault && defaultOption == option, joined(open),
                           joined(optionDefaults) });
        }
    }
    return table;
}

} // namespace

ConnectionInfoCommands::~ConnectionInfoCommands() = default;

ResultCodes ConnectionInfoCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::string accessoryName;
    std::string speakerName;
    const bool byAccessory = request.getValue(accessoryKey, accessoryName);
    const bool bySpeaker = request.getValue(loudspeakerKey, speakerName);
    // Exactly one name must be readable as text and nothing else may be sent; both, neither, or
    // one name plus another key answer InvalidArgument.
    if (byAccessory == bySpeaker || request.size() > 1)
        return ResultCodes::InvalidArgument;
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (!factory.isReady())
        return ResultCodes::NotReady;
    return failedOnError(response, [&] {
        const std::shared_ptr<hardware::HardwareComponent> component =
            bySpeaker ? std::shared_ptr<hardware::HardwareComponent>(factory.getLoudspeaker(speakerName, true))
                      : factory.getHardwareComponent(accessoryName, true);
        if (component == nullptr)
            return ResultCodes::NotFound;
        bool warning = false;
        auto table = connectionTable(*component, warning);
        response.add("ConnectionOptionTable", std::move(table));
        // OkWithWarning means a pick point name in some summary row holds ",".
        return warning ? ResultCodes::OkWithWarning : ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
