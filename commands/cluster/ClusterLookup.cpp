#include "commands/cluster/ClusterLookup.h"

#include "commands/utils/CommandsUtils.h"

#include <variant>

namespace velmora::commands::cluster {

ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster,
                        uint64_t& uid)
{
    std::shared_ptr<ITAVO> engine;
    if (const ResultCodes opened = CommandsUtils::getArgumentAndEngine(request, "UID", uid, engine);
        opened != ResultCodes::Ok)
        return opened;
    cluster = engine->GetCluster(uid);
    return cluster ? ResultCodes::Ok : ResultCodes::NotFound;
}

ResultCodes findCluster(const data::Properties& request, std::shared_ptr<model::LoudspeakerCluster>& cluster)
{
    uint64_t uid = 0;
    return findCluster(request, cluster, uid);
}

bool holdsDoubles(const data::Triplet& triplet)
{
    return std::holds_alternative<double>(triplet.x) && std::holds_alternative<double>(triplet.y) &&
           std::holds_alternative<double>(triplet.z);
}

std::optional<math::Vector3T<double>> finiteDoubles(const data::Triplet& triplet)
{
    if (!holdsDoubles(triplet))
        return std::nullopt;
    const math::Vector3T<double> v(std::get<double>(triplet.x), std::get<double>(triplet.y),
                                   std::get<double>(triplet.z));
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        return std::nullopt;
    return v;
}

} // namespace velmora::commands::cluster
