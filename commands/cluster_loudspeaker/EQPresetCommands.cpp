/*
 * Serves the EQ preset verbs for a UID that names either a cluster or a loudspeaker found through
 * the clusters. Each verb takes the command's lock, reads UID and the engine, and tries the UID as
 * a cluster before falling back to the component lookup. GetList reads the factory catalogue for a
 * model name: the name of the cluster's first loudspeaker, or the component's own name. Get reads
 * the filters that are active on the Impl objects. Set and Remove walk the request's EQPresets
 * table through forEachRow and apply each row through applyToImpl.
 */
#include "commands/cluster_loudspeaker/EQPresetCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "commands/utils/CommandsUtils.h"
#include "core/EqualIgnoreCase.h"
#include "engine/EngineFactory.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/Loudspeaker.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/UniversalFilter.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velmora::commands::cluster_loudspeaker {

namespace {

using acoustics::FilterScope;
using acoustics::UniversalFilter;
using Filters = std::vector<std::shared_ptr<UniversalFilter>>;

// The answer GetList and Set give for a cluster without loudspeakers: none of the named codes.
constexpr auto noLoudspeaker = static_cast<ResultCodes>(0);

// A scope outside the four named ones gives an empty Scope cell.
std::string scopeText(FilterScope scope)
{
    switch (scope)
    {
    case FilterScope::System: return "System";
    case FilterScope::Cluster: return "Cluster";
    case FilterScope::Loudspeaker: return "Loudspeaker";
    case FilterScope::AmpChannel: return "AmpChannel";
    default: return {};
    }
}

// Turns a catalogue cluster-size limit into a signed cell; a value up to the int64 maximum, such
// as 12, keeps its number.
int64_t sizeCell(uint64_t size)
{
    // "No range" is all ones, which reads as -1.
    return static_cast<int64_t>(size);
}

// The five-column header shared by Get and by the component branch of GetList.
data::PropertyTable shortTable()
{
    data::PropertyTable table;
    table.addHeader({ "Scope", "Type", "Name", "IsCardioid", "CardioidToggleFilterName" });
    return table;
}

// Cells are added in the same column order as the header from shortTable.
void addShortRow(data::PropertyTable& table, const UniversalFilter& filter)
{
    table.addRow({ scopeText(filter.getScope()), filter.getType(), filter.getPreset(), filter.getIsCardioid(),
                   filter.getCardioidToggleFilterName() });
}

// The three cells that every Set or Remove row must carry; no other column of the request table is
// read.
struct Row
{
    std::string scope;
    std::string type;
    std::string name;
};

// Runs apply on target as an Impl and answers Ok; InternalError when the target is not one.
template <typename Impl, typename Target, typename Apply>
ResultCodes applyToImpl(const std::shared_ptr<Target>& target, Apply&& apply)
{
    const auto impl = std::dynamic_pointer_cast<Impl>(target);
    if (!impl)
        return ResultCodes::InternalError;
    apply(*impl);
    return ResultCodes::Ok;
}

// Runs apply on the rows in order while it answers Ok; an empty table answers InvalidArgument.
ResultCodes forEachRow(const data::PropertyTable& table, const std::function<ResultCodes(const Row&)>& apply)
{
    // Starting from InvalidArgument makes a table with zero rows fail without calling apply; after
    // the last row, the result is that row's Ok.
    ResultCodes result = ResultCodes::InvalidArgument;
    for (std::size_t index = 0; index < table.getRowCount(); ++index)
    {
        Row row;
        // A row missing any of the three cells stops the walk with InvalidArgument, and the rows
        // before it stay applied.
        if (!table.getCell(index, "Scope", row.scope) || !table.getCell(index, "Type", row.type)
            || !table.getCell(index, "Name", row.name))
            return ResultCodes::InvalidArgument;
        result = apply(row);
        if (result != ResultCodes::Ok)
            return result;
    }
    return result;
}

} // namespace

EQPresetCommands::~EQPresetCommands() = default;

ResultCodes EQPresetCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine);
        read != ResultCodes::Ok)
        return read;
    // The table is created before any lookup, so Get on a valid UID answers an EQPresets table
    // even when nothing is active.
    data::PropertyTable table = shortTable();
    // Only when no cluster has this UID is it looked up as a loudspeaker within the clusters.
    if (const auto cluster = engine->GetCluster(uid))
    {
        const auto impl = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(cluster);
        if (!impl)
            return ResultCodes::InternalError;
        // The cluster branch lists only non-custom filters and skips null entries.
        for (const auto& filter : impl->getActiveEQs())
            if (filter && !filter->isCustom())
                addShortRow(table, *filter);
    }
    else
    {
        const auto speaker = engine->GetLoudspeakerFromClusters(uid);
        if (!speaker)
            return ResultCodes::NotFound;
        const auto impl = std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(speaker);
        if (!impl)
            return ResultCodes::InternalError;
        // Filters active on the loudspeaker itself are listed as they come, custom ones included,
        // and are not entered into the set below.
        for (const auto& filter : impl->getActiveEQs())
            if (filter)
                addShortRow(table, *filter);
        // A preset active on several channels is listed once.
        std::set<std::string> listed;
        for (const auto& channel : impl->getChildren<hardware::AmpChanImpl>())
            for (const auto& filter : channel->getActiveEQs())
            {
                if (!filter || filter->isCustom())
                    continue;
                // The key is type, "-", preset in lower case, so "HP"/"Flat" on one channel and
                // "hp"/"flat" on another give one row, the first one seen.
                if (listed.insert(std::lowerCaseAscii(filter->getType() + "-" + filter->getPreset())).second)
                    addShortRow(table, *filter);
            }
    }
    response.add("EQPresets", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes EQPresetCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine);
        read != ResultCodes::Ok)
        return read;
    auto& factory = hardware::HardwareComponentFactory::instance();
    if (const auto cluster = engine->GetCluster(uid))
    {
        // The catalogue comes from the model of the first loudspeaker only; a cluster without
        // loudspeakers answers noLoudspeaker.
        const auto speakers = cluster->getChildren<hardware::Loudspeaker>();
        if (speakers.empty())
            return noLoudspeaker;
        data::PropertyTable table;
        table.addHeader({ "Scope", "Type", "Name", "MinClusterSizeRecommendation", "MaxClusterSizeRecomendation",
                          "IsCardioid", "CardioidToggleFilterName" });
        for (const auto& filter : factory.getEQPresets(speakers.front()->getName(), FilterScope::Cluster, "", false))
            if (filter)
                table.addRow({ scopeText(filter->getScope()), filter->getType(), filter->getPreset(),
                               sizeCell(filter->getMinClusterSize()), sizeCell(filter->getMaxClusterSize()),
                               filter->getIsCardioid(), filter->getCardioidToggleFilterName() });
        response.add("EQPresets", std::move(table));
        return ResultCodes::Ok;
    }
    // A UID that is no cluster must name a hardware component within the clusters, otherwise
    // NotFound.
    const auto component = engine->GetHWComponentFromClusters(uid);
    if (!component)
        return ResultCodes::NotFound;
    data::PropertyTable table = shortTable();
    // Loudspeaker-scope presets are listed before AmpChannel-scope ones, each in the factory's
    // order.
    for (const auto scope : { FilterScope::Loudspeaker, FilterScope::AmpChannel })
        for (const auto& filter : factory.getEQPresets(component->getName(), scope, "", false))
            if (filter)
                addShortRow(table, *filter);
    response.add("EQPresets", std::move(table));
    return ResultCodes::Ok;
}

ResultCodes EQPresetCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    data::PropertyTable table;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentsAndEngine(request, "UID", uid, "EQPresets", table, engine);
        read != ResultCodes::Ok)
        return read;
    auto& factory = hardware::HardwareComponentFactory::instance();
    // The cluster or component lookup runs again for each row, inside the lambda.
    return forEachRow(table, [&](const Row& row) {
        const FilterScope scope = acoustics::filterScopeFromString(row.scope);
        if (const auto cluster = engine->GetCluster(uid))
        {
            const auto speakers = cluster->getChildren<hardware::Loudspeaker>();
            if (speakers.empty())
                return noLoudspeaker;
            // A cluster accepts only Cluster-scope rows; the component branch instead passes any
            // scope to the factory and lets an empty result refuse it.
            if (scope != FilterScope::Cluster)
                return ResultCodes::InvalidArgument;
            // The whole list found for the row's type and name is moved into setActiveEQs; an
            // empty list answers InvalidArgument.
            Filters presets = factory.getEQPreset(speakers.front()->getName(), scope, row.type, row.name);
            if (presets.empty())
                return ResultCodes::InvalidArgument;
            return applyToImpl<model::LoudspeakerClusterImpl>(
                cluster, [&](model::LoudspeakerClusterImpl& impl) { impl.setActiveEQs(std::move(presets), false); });
        }
        const auto component = engine->GetHWComponentFromClusters(uid);
        if (!component)
            return ResultCodes::NotFound;
        Filters presets = factory.getEQPreset(component->getName(), scope, row.type, row.name);
        if (presets.empty())
            return ResultCodes::InvalidArgument;
        // A component that is not a LoudspeakerImpl answers InternalError after the preset was
        // already found.
        return applyToImpl<hardware::LoudspeakerImpl>(
            component, [&](hardware::LoudspeakerImpl& impl) { impl.setActiveEQs(std::move(presets), false); });
    });
}

ResultCodes EQPresetCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    data::PropertyTable table;
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes read = CommandsUtils::getArgumentsAndEngine(request, "UID", uid, "EQPresets", table, engine);
        read != ResultCodes::Ok)
        return read;
    // Remove checks neither loudspeakers nor the catalogue; the row's type and name go straight to
    // the Impl.
    return forEachRow(table, [&](const Row& row) {
        const FilterScope scope = acoustics::filterScopeFromString(row.scope);
        if (const auto cluster = engine->GetCluster(uid))
        {
            if (scope != FilterScope::Cluster)
                return ResultCodes::InvalidArgument;
            return applyToImpl<model::LoudspeakerClusterImpl>(
                cluster, [&](model::LoudspeakerClusterImpl& impl) { impl.removeActiveEQ(row.type, row.name); });
        }
        const auto component = engine->GetHWComponentFromClusters(uid);
        if (!component)
            return ResultCodes::NotFound;
        // Component rows accept only Loudspeaker and AmpChannel; the scope is then passed on as
        // the row's text, not as the parsed value.
        if (scope != FilterScope::Loudspeaker && scope != FilterScope::AmpChannel)
            return ResultCodes::InvalidArgument;
        return applyToImpl<hardware::LoudspeakerImpl>(
            component, [&](hardware::LoudspeakerImpl& impl) { impl.removeActiveEQs(row.scope, row.type, row.name); });
    });
}

} // namespace velmora::commands::cluster_loudspeaker
