/*
 * Reads and writes a cluster's roll, pitch and yaw, which the model keeps in radians and the
 * request and response carry in degrees as a triplet of roll, pitch and yaw in that order. Set
 * checks the arguments, finds the cluster, then checks that the triplet holds finite doubles
 * before converting and storing. The model may refuse a rotation, which answers Failed.
 */
#include "commands/cluster/OrientationCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "commands/utils/CommandsUtils.h"
#include "core/Orientation.h"
#include "core/math/Units.h"

#include <mutex>

namespace velmora::commands::cluster {

OrientationCommands::~OrientationCommands() = default;

ResultCodes OrientationCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    const Orientation rotation = cluster->getOrientation();
    // Each angle is turned to degrees on the way out, for example a pitch of pi/2 radians is
    // reported as 90.
    response.add("Orientation", data::Triplet(rotation.roll * math::degreesPerRadian, rotation.pitch * math::degreesPerRadian,
                                              rotation.yaw * math::degreesPerRadian));
    return ResultCodes::Ok;
}

ResultCodes OrientationCommands::executeSet(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    uint64_t uid = 0;
    data::Triplet degrees;
    if (const ResultCodes read = CommandsUtils::getRequiredArguments(request, "UID", uid, "Orientation", degrees);
        read != ResultCodes::Ok)
        return read;
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // Components of another type are answered NotFound here, after the lookup.
    if (!holdsDoubles(degrees))
        return ResultCodes::NotFound;
    // An empty result means at least one of the three values is not finite, such as NaN or
    // infinity.
    const auto angles = CommandsUtils::finiteDoublesOf(degrees);
    if (!angles)
        return ResultCodes::InvalidArgument;
    // Degrees back to radians, so a requested yaw of 180 becomes pi.
    const Orientation rotation(angles->x * math::radiansPerDegree, angles->y * math::radiansPerDegree,
                               angles->z * math::radiansPerDegree);
    return cluster->setOrientation(rotation) ? ResultCodes::Ok : ResultCodes::Failed;
}

} // namespace velmora::commands::cluster
