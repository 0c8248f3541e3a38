/*
 * Answers Get with one safety evaluation of one cluster. Under the command's lock it finds the
 * cluster from the request and requires it to be a LoudspeakerClusterImpl. It then evaluates once
 * and replies with a one-row SafetyTable of UID and level. A SafetyWarningsTable, with one row per
 * warning code, is added only when the evaluation gave warnings.
 */
#include "commands/cluster/SafetyCommands.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/ClusterLookup.h"

#include <mutex>

namespace velmora::commands::cluster {

SafetyCommands::~SafetyCommands() = default;

ResultCodes SafetyCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<model::LoudspeakerCluster> found;
    if (const ResultCodes lookup = findCluster(request, found, uid); lookup != ResultCodes::Ok)
        return lookup;
    // Only the Impl offers evaluateSafety, so a cluster of any other type answers InternalError.
    const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(found);
    if (!cluster)
        return ResultCodes::InternalError;

    // Level and warnings of the same evaluation, even while another connection evaluates too.
    const model::LoudspeakerClusterImpl::SafetyResult safety = cluster->evaluateSafety();
    data::PropertyTable level;
    level.addHeader({ "UID", "Safety" });
    level.addRow({ uid, static_cast<int64_t>(safety.level) });
    response.add("SafetyTable", std::move(level));
    // A reply without warnings has no SafetyWarningsTable key at all, rather than an empty table.
    if (!safety.warnings.empty())
    {
        data::PropertyTable warnings;
        warnings.addHeader({ "UID", "Warning" });
        for (const uint64_t code : safety.warnings)
            warnings.addRow({ uid, static_cast<int64_t>(code) });
        response.add("SafetyWarningsTable", std::move(warnings));
    }
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
