#pragma once

#include "api/ResultCodes.h"
#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "core/Lock.h"
#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::commands::factory {

// Names in ascending order of their bytes as unsigned values (std::string compares that way).
inline std::vector<std::string> sortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The frame of every catalogue verb: the command's lock, the reply cleared, NotReady until the
// database is loaded, then work(factory) under the factory's lock, so the base-info objects it
// reads stay as they are for the whole call.
template <typename Work>
ResultCodes withReadyCatalogue(const Lock& commandLock, data::Properties& response, Work work)
{
    std::lock_guard<const Lock> guard(commandLock);
    response.clear();
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (!factory.isReady())
        return ResultCodes::NotReady;
    std::lock_guard<std::recursive_mutex> factoryGuard(factory.getMutex());
    return work(factory);
}

// Runs work(); an error raised by it (a reader refusing a file during a full load, a catalogue
// contradiction) answers Failed with an empty reply, its text one line on standard error, and the
// connection serves on.
template <typename Work>
ResultCodes failedOnError(data::Properties& response, Work work)
{
    try
    {
        return work();
    }
    catch (const std::exception& error)
    {
        StandardErrorWriter::writeLine(error.what());
        response.clear();
        return ResultCodes::Failed;
    }
}

// An optional text argument: absent gives no value; present with another type sets wrongType.
inline std::optional<std::string> optionalText(const data::Properties& request, const char* key, bool& wrongType)
{
    wrongType = false;
    if (!request.contains({ key }))
        return std::nullopt;
    std::string value;
    if (!request.getValue(key, value))
    {
        wrongType = true;
        return std::nullopt;
    }
    return value;
}

} // namespace velmora::commands::factory

namespace velmora::commands::factory {

// The GetList of the two type commands: names of the family given by "FamilyFilter" (any text,
// exact) or all names, sorted, each with the type of the object the lookup finds.
template <typename NamesByFamily, typename AllNames, typename Lookup>
ResultCodes typeTable(const data::Properties& request, data::Properties& response, NamesByFamily byFamily,
                      AllNames all, Lookup lookup)
{
    bool badFilter = false;
    const auto filter = optionalText(request, "FamilyFilter", badFilter);
    if (badFilter)
        return ResultCodes::InvalidArgument;
    data::PropertyTable table;
    table.addHeader({ "Name", "Type" });
    for (const auto& name : sortedNames(filter ? byFamily(*filter) : all()))
        if (const auto component = lookup(name))
            table.addRow({ name, static_cast<std::uint32_t>(component->getComponentType()) });
    response.add("ComponentTypes", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::factory
