#include "commands/cluster/ConfigurationLimitsCommands.h"

#include "cluster/mechanical/ClusterConfig.h"
#include "commands/cluster/ClusterLookup.h"
#include "hardware/model/mechanical/FlownInfo.h"
#include "hardware/model/mechanical/GroundstackInfo.h"

#include <mutex>
#include <string_view>

namespace velmora::commands::cluster {

namespace {

constexpr double radiansToDegrees = 57.29577951308232;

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
    std::shared_ptr<model::LoudspeakerCluster> found;
    if (const ResultCodes lookup = findCluster(request, found); lookup != ResultCodes::Ok)
        return lookup;
    const auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(found);
    if (!cluster)
        return ResultCodes::NotFound;

    const std::string_view name = cluster->getConfigurationName();
    if (name == "Flown")
    {
        mechanical::FlownInfo info;
        if (!cluster->getConfigFlownInfo(info))
            return ResultCodes::NotReady;
        response.add("MaxSpkrCount", maxSpeakerCount(*cluster));
        response.add("MinSystemPitch", info.minPitchLimit * radiansToDegrees);
        response.add("MaxSystemPitch", info.maxPitchLimit * radiansToDegrees);
        response.add("MaxUniqueCount", static_cast<uint64_t>(info.maxUnique));
        return ResultCodes::Ok;
    }
    if (name == "Ground")
    {
        mechanical::GroundstackInfo info;
        if (!cluster->getGroundStackInfo(info))
            return ResultCodes::NotReady;
        response.add("MaxSpkrCount", maxSpeakerCount(*cluster));
        response.add("MaxTipAngleForward", info.maxTipAngleForward * radiansToDegrees);
        response.add("MaxTipAngleBackward", info.maxTipAngleBackward * radiansToDegrees);
        response.add("MaxTipAngleLeft", info.maxTipAngleLeft * radiansToDegrees);
        response.add("MaxTipAngleRight", info.maxTipAngleRight * radiansToDegrees);
        return ResultCodes::Ok;
    }
    return ResultCodes::NotFound;
}

} // namespace velmora::commands::cluster
