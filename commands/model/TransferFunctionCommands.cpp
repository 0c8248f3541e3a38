/*
 * Routes filter requests to the owner of one level of the signal chain and converts filters to and
 * from the "UniversalFilterTable". Each verb takes the command lock, clears the response, reads
 * its arguments and then fetches the engine. It builds a FilterOwner with the engine set and the
 * object null, which is the order findOwner relies on. findOwner then fills in the object for any
 * scope except System. FilterOwner forwards add, list and remove either to that object's filter
 * interface or, when the object stays null, to the engine's system filter calls.
 */
#include "commands/model/TransferFunctionCommands.h"

#include "api/data/Properties.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "commands/utils/CommandsUtils.h"
#include "core/EqualIgnoreCase.h"
#include "engine/EngineFactory.h"
#include "hardware/model/AmpChannel.h"
#include "hardware/model/Loudspeaker.h"

#include <mutex>
#include <utility>

namespace velmora::commands::model {

namespace {

using acoustics::FilterDataCore;
using acoustics::FilterDataSet;
using acoustics::FilterScope;

// The name under which the table travels in both directions: it is read from Add requests and
// written into GetList replies.
constexpr const char* tableKey = "UniversalFilterTable";
// The order here is the header order encodeFilters writes and the row order it fills;
// decodeFilterRow looks each name up and refuses the row if any is missing.
constexpr const char* columns[] = { "Scope", "Type", "Preset", "Gain", "Delay", "Polarity" };

// The filters of one level: the engine's system filters, or one model object's.
struct FilterOwner
{
    // Used both to look up clusters and loudspeakers in findOwner and to reach the system filters
    // when no object was found.
    std::shared_ptr<ITAVO> engine;
    std::shared_ptr<acoustics::FilterInterface> object; // null: the system

    // The set is moved on, so the caller's copy is left empty after the call whichever branch
    // runs.
    bool add(FilterDataSet set) const
    {
        return object ? object->addFilter(std::move(set)) : engine->AddSystemFilter(std::move(set));
    }
    std::vector<FilterDataCore> list() const { return object ? object->listFilters() : engine->ListSystemFilters(); }
    bool remove(const std::string& name) const { return object ? object->removeFilter(name) : engine->RemoveSystemFilter(name); }
};

// Decides how a loudspeaker answers a scope other than Loudspeaker: List refuses it with NotFound,
// while Change hands the loudspeaker the request so that it can refuse it itself.
enum class Purpose
{
    List,
    Change,
};

// The owner of the filters of scope in the request; out.engine must be set.
ResultCodes findOwner(const data::Properties& request, FilterScope scope, Purpose purpose, FilterOwner& out)
{
    // System needs no "UID"; returning with out.object still null makes every FilterOwner call go
    // to the engine.
    if (scope == FilterScope::System)
        return ResultCodes::Ok;
    uint64_t uid = 0;
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "UID", uid); read != ResultCodes::Ok)
        return read;
    // A cluster is tried before anything else and wins for every scope. For example, scope
    // AmpChannel with a cluster's UID returns the cluster and never reads "Connection".
    if (auto cluster = out.engine->GetCluster(uid))
    {
        out.object = std::move(cluster);
        return ResultCodes::Ok;
    }
    const std::shared_ptr<::velmora::hardware::Loudspeaker> speaker = out.engine->GetLoudspeakerFromClusters(uid);
    if (!speaker)
        return ResultCodes::NotFound;
    // "Connection" is read only here, so it is required only when the scope is AmpChannel and the
    // UID names a loudspeaker rather than a cluster.
    if (scope == FilterScope::AmpChannel)
    {
        std::string connection;
        if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "Connection", connection);
            read != ResultCodes::Ok)
            return read;
        // The channel found becomes the filter owner; null, when no connection name matches, turns
        // into NotFound.
        out.object = TransferFunctionCommands::findMatchingChannel(speaker, connection);
        return out.object ? ResultCodes::Ok : ResultCodes::NotFound;
    }
    // A loudspeaker lists only its own level; it still takes (and refuses) adds of other scopes.
    if (purpose == Purpose::List && scope != FilterScope::Loudspeaker)
        return ResultCodes::NotFound;
    out.object = speaker;
    return ResultCodes::Ok;
}

// The cell's value when it holds T; otherwise the field keeps its default.
template <typename T>
void readCell(const data::PropertyTable& table, const char* column, T& field)
{
    table.getCell(0, column, field);
}

} // namespace

TransferFunctionCommands::~TransferFunctionCommands() = default;

std::shared_ptr<::velmora::hardware::AmpChannel> TransferFunctionCommands::findMatchingChannel(
    const std::shared_ptr<::velmora::hardware::Loudspeaker>& speaker, const std::string& connection)
{
    if (!speaker)
        return nullptr;
    // getChildren copies the channels under the node's lock and returns with it released.
    for (const auto& channel : speaker->getChildren<::velmora::hardware::AmpChannel>())
        if (channel && std::equalIgnoreCase(channel->getConnectionName(), connection))
            return channel;
    return nullptr;
}

data::PropertyTable TransferFunctionCommands::encodeFilters(const std::vector<FilterDataCore>& filters)
{
    data::PropertyTable table;
    table.addHeader({ columns[0], columns[1], columns[2], columns[3], columns[4], columns[5] });
    for (const FilterDataCore& f : filters)
        table.addRow({ acoustics::filterScopeToString(f.scope), f.type, f.preset, f.gain, f.delay, f.polarity });
    return table;
}

bool TransferFunctionCommands::decodeFilterRow(const data::PropertyTable& table, FilterDataSet& out)
{
    // Resetting first means a false return or a cell of the wrong type leaves defaults, never
    // values from an earlier decode.
    out = FilterDataSet{};
    // Reading as PrimitiveVariant accepts a cell of any type, so this loop only proves that each
    // column exists in row 0; types are judged by the reads below.
    for (const char* column : columns)
    {
        PrimitiveVariant cell;
        if (!table.getCell(0, column, cell))
            return false;
    }
    std::string scope;
    // A non-text "Scope" cell leaves the text empty before it is converted.
    readCell(table, "Scope", scope);
    out.scope = acoustics::filterScopeFromString(scope);
    readCell(table, "Type", out.type);
    readCell(table, "Preset", out.preset);
    readCell(table, "Gain", out.gain);
    readCell(table, "Delay", out.delay);
    readCell(table, "Polarity", out.polarity);
    return true;
}

ResultCodes TransferFunctionCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    // The lock is held for the whole lookup and list, and is released only after the reply is
    // written.
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::string scopeText;
    // When "Scope" is missing or not text, the call returns before the table is added, so the
    // reply carries no table at all.
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, "Scope", scopeText); read != ResultCodes::Ok)
        return read;
    const FilterScope scope = acoustics::filterScopeFromString(scopeText);

    std::vector<FilterDataCore> filters;
    FilterOwner owner{ EngineFactory::GetEngine(), nullptr };
    // Without an engine no lookup is tried; filters stays empty, so the reply is the bare header
    // with InternalError.
    ResultCodes result = owner.engine ? findOwner(request, scope, Purpose::List, owner) : ResultCodes::InternalError;
    if (result == ResultCodes::Ok)
        filters = owner.list();
    // The client reads the columns even from a failed list.
    response.add(tableKey, encodeFilters(filters));
    return result;
}

ResultCodes TransferFunctionCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    data::PropertyTable table;
    // The table is read before the engine is fetched, so a request without it fails with the read
    // code even when there is no engine.
    if (const ResultCodes read = CommandsUtils::getRequiredArgument(request, tableKey, table); read != ResultCodes::Ok)
        return read;
    FilterOwner owner{ EngineFactory::GetEngine(), nullptr };
    if (!owner.engine)
        return ResultCodes::InternalError;
    // Exactly one row is accepted; an empty table or one of two or more rows is InvalidArgument
    // before any cell is read.
    if (table.getRowCount() != 1)
        return ResultCodes::InvalidArgument;
    FilterDataSet set;
    if (!decodeFilterRow(table, set))
        return ResultCodes::InvalidArgument;
    // Absent or of another type, the transfer function stays empty: the filter has no response.
    request.getValue("TransferFunctionReals", set.reals);
    request.getValue("TransferFunctionImags", set.imags);

    // The scope comes from the row's "Scope" cell, not from a request key, while "UID" and
    // "Connection" still come from the request.
    if (const ResultCodes found = findOwner(request, set.scope, Purpose::Change, owner); found != ResultCodes::Ok)
        return found;
    return owner.add(std::move(set)) ? ResultCodes::Ok : ResultCodes::Failed;
}

ResultCodes TransferFunctionCommands::executeRemove(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::string scopeText;
    std::string name;
    // Both keys must be present as text before the engine is fetched; the first one missing
    // decides the returned code.
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "Scope", scopeText, "Type", name);
        read != ResultCodes::Ok)
        return read;
    FilterOwner owner{ EngineFactory::GetEngine(), nullptr };
    if (!owner.engine)
        return ResultCodes::InternalError;
    if (const ResultCodes found = findOwner(request, acoustics::filterScopeFromString(scopeText), Purpose::Change, owner);
        found != ResultCodes::Ok)
        return found;
    // Failed when the owner reports that it removed nothing.
    return owner.remove(name) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::model
