#include "commands/cluster/COGCommands.h"

#include "commands/cluster/ClusterLookup.h"
#include "core/math/Matrix4x4T.h"

#include <mutex>

namespace velmora::commands::cluster {

COGCommands::~COGCommands() = default;

ResultCodes COGCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    std::shared_ptr<model::LoudspeakerCluster> cluster;
    if (const ResultCodes found = findCluster(request, cluster); found != ResultCodes::Ok)
        return found;
    // The rigging works in the cluster's frame turned by its roll and pitch: undo that turn, then
    // carry the point into the model. A singular turn inverts to the zero matrix, and a point
    // whose homogeneous w is 0 maps to the origin.
    const math::Mat4 transform = cluster->getTransform();
    const math::Mat4 unturn = cluster->getRollPitch().inverse();
    const math::Vector3T<double> centre = cluster->getClusterCenterOfGravity();
    response.add("COG", data::Properties::Vector3TToTriplet<double>((transform * unturn).transformPoint(centre)));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::cluster
