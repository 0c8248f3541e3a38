/*
 * Adapts one loudspeaker cluster of the model to the ArrivalSource interface, forwarding identity,
 * mute state and arrival queries to the shared cluster it holds for its whole life. Geometry is
 * worked out here from the cluster's own data: the centre comes from its bounding box, and the
 * cabinet positions come from its unmuted loudspeakers' axial-ray origins, each taken into world
 * space. The batch arrival query pads or trims its result to exactly the number of points asked
 * for.
 */
#include "engine/ClusterArrivalSource.h"

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/Loudspeaker.h"

#include <utility>

namespace velmora::measurement {

// The cluster pointer is stored as given; every later call dereferences it without a null check.
ClusterArrivalSource::ClusterArrivalSource(std::shared_ptr<model::LoudspeakerClusterImpl> source)
    : cluster(std::move(source))
{
}

uint64_t ClusterArrivalSource::getUid() const
{
    // Names the Node base's getUid explicitly instead of leaving the lookup to the cluster class.
    return cluster->Node::getUid();
}

bool ClusterArrivalSource::getMute() const
{
    return cluster->getMute();
}

math::Vector3T<double> ClusterArrivalSource::getCentre() const
{
    // The box is in the cluster's own frame; its midpoint is taken per axis, so min (0, 0, 0) and
    // max (2, 4, 6) give (1, 2, 3), and only then is it placed by the cluster's transform.
    const math::BBoxT<double> bounds = cluster->getBounds();
    const math::Vector3T<double> middle((bounds.min.x + bounds.max.x) / 2.0, (bounds.min.y + bounds.max.y) / 2.0,
                                        (bounds.min.z + bounds.max.z) / 2.0);
    return cluster->getTransform().transformPoint(middle);
}

std::vector<math::Vector3T<double>> ClusterArrivalSource::getCabinetPositions() const
{
    std::vector<math::Vector3T<double>> positions;
    for (const auto& loudspeaker : cluster->getChildren<hardware::Loudspeaker>())
    {
        // Null and muted loudspeakers add no position, so the result can be shorter than the
        // cluster's list of children.
        if (!loudspeaker || loudspeaker->getMute())
            continue;
        // Each transform is copied under its own placement lock.
        const math::Mat4 world = cluster->getTransform() * loudspeaker->getTransform();
        // The axial ray's origin is carried through the cluster transform multiplied by the
        // loudspeaker's own transform, which takes it into world space.
        positions.push_back(world.transformPoint(loudspeaker->getAxialRay().origin));
    }
    return positions;
}

std::shared_ptr<ArrivalSource::ArrivalList> ClusterArrivalSource::getArrivals(const simulation::FieldPoint& point,
                                                                              CancelFlag cancel) const
{
    return cluster->getArrivals(point, std::move(cancel));
}

std::vector<std::shared_ptr<ArrivalSource::ArrivalList>>
ClusterArrivalSource::getArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                  std::size_t first, std::size_t count) const
{
    auto slots = cluster->getArrivals(points, std::move(cancel), first, count);
    // The pipeline indexes one entry per asked point, also where the cluster stopped short.
    slots.resize(count);
    return slots;
}

void ClusterArrivalSource::getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                          std::size_t first, std::size_t count, const std::vector<char>& visible,
                                          acoustics::ArrivalRows& rows) const
{
    cluster->getArrivalRows(points, std::move(cancel), first, count, visible, rows);
}

} // namespace velmora::measurement
