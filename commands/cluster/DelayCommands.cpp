#include "commands/cluster/DelayCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"

#include <cmath>
#include <mutex>

namespace velmora::commands::cluster {

namespace {

constexpr double minDelayMs = 0.0;
constexpr double maxDelayMs = 10000.0;

// The delay of the request's cluster, or a constant for any existing cluster.
ResultCodes answer(const data::Properties& request, data::Properties& response, const double* constant)
{
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    response.add("Delay", constant ? *constant : cluster->getDelay());
    return ResultCodes::Ok;
}

} // namespace

DelayCommands::~DelayCommands() = default;

ResultCodes DelayCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answer(request, response, nullptr);
}

ResultCodes DelayCommands::executeGetMin(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answer(request, response, &minDelayMs);
}

ResultCodes DelayCommands::executeGetMax(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    return answer(request, response, &maxDelayMs);
}

ResultCodes DelayCommands::executeSet(const data::Properties& request, data::Properties& response)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    double delay = 0.0;
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "Delay", delay);
        read != ResultCodes::Ok)
        return read;
    // NaN would pass both range tests below, and the cluster keeps its delay for any value that
    // is not finite, so an infinity cannot be answered as clamped to a bound.
    if (!std::isfinite(delay))
        return ResultCodes::InvalidArgument;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    cluster->setDelay(delay);
    if (delay < minDelayMs || delay > maxDelayMs)
    {
        response.add("Delay", cluster->getDelay());
        return ResultCodes::Failed;
    }
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
