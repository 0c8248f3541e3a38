/*
 * Answers amplifier queries against the hardware catalogue: a list of distinct amplifier names,
 * and a table of amplifier and loudspeaker configurations for one amplifier or for one
 * loudspeaker. Both routes of executeGet fill the same seven-column table from
 * supportedLoudspeakerTable, so their rows have the same layout. Each command body runs inside
 * withReadyCatalogue, which is given the command's lock and the response and passes the hardware
 * factory to the lambda.
 */
#include "commands/factory/FactoryAmpCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "commands/factory/CatalogueReading.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/AmpImpl.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>

namespace velmora::commands::factory {

namespace {

// Joins channel numbers with commas and no spaces: {1, 2, 4} gives "1,2,4", and an empty list
// gives an empty string.
std::string joinedChannels(const std::vector<uint64_t>& channels)
{
    std::string text;
    for (std::size_t i = 0; i < channels.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(channels[i]);
    return text;
}

// The column order here must match the order of the values in every addRow call below.
data::PropertyTable supportedLoudspeakerTable()
{
    data::PropertyTable table;
    table.addHeader({ "AmpName", "LoudspeakerName", "AmpChannelCount", "InputGain", "ConfigurationName",
                      "LoudspeakersPerAmp", "LoudspeakerChannelsPerAmpChannel" });
    return table;
}

// The amplifiers that drive the loudspeaker, each with its configuration for that model. A
// loudspeaker named by an alias is found under its registered name in the amplifiers' tables (they
// are keyed by model names); the row keeps the text sent.
ResultCodes tableOfLoudspeaker(hardware::HardwareComponentFactory& factory, const std::string& speakerName,
                               data::Properties& response)
{
    const auto speaker = factory.getLoudspeaker(speakerName, true);
    if (speaker == nullptr)
        return ResultCodes::NotFound;
    auto table = supportedLoudspeakerTable();
    for (const auto& ampName : speaker->getSupportedAmps())
    {
        // A name listed by the loudspeaker but missing from the catalogue is skipped rather than
        // failing the whole request.
        const auto amp = factory.getAmp(ampName, false);
        if (amp == nullptr)
            continue;
        const auto config = amp->getSupportedLoudspeakerConfig(speaker->getName());
        // An amplifier that names the model but has no configuration for it adds no row. The
        // result is still Ok when no rows are added, and the response then holds a table with only
        // its header.
        if (config == nullptr)
            continue;
        table.addRow({ ampName, speakerName, amp->getChannelCount(), config->inputGain, config->configurationName,
                       config->loudspeakersPerAmp, joinedChannels(config->loudspeakerChannelsPerAmpChannel) });
    }
    response.add("SupportedLoudspeakerTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace

FactoryAmpCommands::~FactoryAmpCommands() = default;

ResultCodes FactoryAmpCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    // The same name can come from more than one amplifier entry, so duplicates are dropped with a
    // linear search before sorting.
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        std::vector<std::string> names;
        for (const auto& amp : factory.getAmpList())
            if (std::find(names.begin(), names.end(), amp->getName()) == names.end())
                names.push_back(amp->getName());
        // An empty catalogue answers NotFound instead of an empty list.
        if (names.empty())
            return ResultCodes::NotFound;
        response.add("AmpNames", sortedNames(std::move(names)));
        return ResultCodes::Ok;
    });
}

ResultCodes FactoryAmpCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    return withReadyCatalogue(lock, response, [&](hardware::HardwareComponentFactory& factory) {
        // AmpName takes precedence. LoudspeakerName is used only when AmpName is absent, and a
        // request with neither is InvalidArgument.
        if (!request.contains({ "AmpName" }))
        {
            if (!request.contains({ "LoudspeakerName" }))
                return ResultCodes::InvalidArgument;
            std::string speakerName;
            // A key that is present but does not read as text answers NotReady.
            if (!request.getValue("LoudspeakerName", speakerName))
                return ResultCodes::NotReady;
            // Only the loudspeaker route is wrapped in failedOnError.
            return failedOnError(response, [&] { return tableOfLoudspeaker(factory, speakerName, response); });
        }
        std::string ampName;
        if (!request.getValue("AmpName", ampName))
            return ResultCodes::NotReady;
        const auto amp = factory.getAmp(ampName, false);
        if (amp == nullptr)
            return ResultCodes::NotFound;
        auto table = supportedLoudspeakerTable();
        // Read once, since every row of this amplifier carries the same channel count.
        const auto channels = amp->getChannelCount();
        for (const auto& [speaker, config] : amp->getSupportedLoudspeakerConfigs())
            table.addRow({ ampName, speaker, channels, config->inputGain, config->configurationName,
                           config->loudspeakersPerAmp, joinedChannels(config->loudspeakerChannelsPerAmpChannel) });
        response.add("SupportedLoudspeakerTable", std::move(table));
        return ResultCodes::Ok;
    });
}

} // namespace velmora::commands::factory
