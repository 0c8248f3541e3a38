/*
 * Answers the limits of a cluster's configuration, chosen by its name. A "Flown" cluster gives the
 * speaker count, pitch range and unique count; a "Ground" one gives the speaker count and four tip
 * angles. Angles come from the info structures in radians and are answered in degrees. Any other
 * name, or a cluster not of the implementation class, answers NotFound.
 */
#include "commands/cluster/ConfigurationLimitsCommands.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "commands/cluster/ClusterLookup.h"
#include "core/math/Units.h"
#include "hardware/model/mechanical/FlownInfo.h"
#include "hardware/model/mechanical/GroundstackInfo.h"

#include <mutex>
#include <string_view>

namespace velmora::commands::cluster {

namespace {


// Gives 0 when the cluster has no configuration, so a count is answered even then.
uint64_t maxSpeakerCount(model::LoudspeakerCluster& cluster)
{
    const mechanical::ClusterConfig* config = cluster.getConfigPtr();
    return config ? static_cast<uint64_t>(config->getMaxSpeakerCount()) : 0;
}

} // namespace

ConfigurationLimitsCommands::~ConfigurationLimitsCommands() = default;

ResultCodes ConfigurationLimitsCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    uint64_t uid = 0;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    if (const ResultCodes found = findClusterImpl(request, cluster, uid, ResultCodes::NotFound); found != ResultCodes::Ok)
        return found;

    const std::string_view name = cluster->getConfigurationName();
    if (name == "Flown")
    {
        mechanical::FlownInfo info;
        // When the cluster cannot give its info, the answer is NotReady with nothing added.
        if (!cluster->getConfigFlownInfo(info))
            return ResultCodes::NotReady;
        response.add("MaxSpkrCount", maxSpeakerCount(*cluster));
        // Example: a limit of -0.5236 radians is answered as about -30 degrees.
        response.add("MinSystemPitch", info.minPitchLimit * math::degreesPerRadian);
        response.add("MaxSystemPitch", info.maxPitchLimit * math::degreesPerRadian);
        response.add("MaxUniqueCount", static_cast<uint64_t>(info.maxUnique));
        return ResultCodes::Ok;
    }
    if (name == "Ground")
    {
        mechanical::GroundstackInfo info;
        if (!cluster->getGroundStackInfo(info))
            return ResultCodes::NotReady;
        response.add("MaxSpkrCount", maxSpeakerCount(*cluster));
        response.add("MaxTipAngleForward", info.maxTipAngleForward * math::degreesPerRadian);
        response.add("MaxTipAngleBackward", info.maxTipAngleBackward * math::degreesPerRadian);
        response.add("MaxTipAngleLeft", info.maxTipAngleLeft * math::degreesPerRadian);
        response.add("MaxTipAngleRight", info.maxTipAngleRight * math::degreesPerRadian);
        return ResultCodes::Ok;
    }
    return ResultCodes::NotFound;
}

} // namespace velmora::commands::cluster
