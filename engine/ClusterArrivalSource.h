#pragma once

#include "engine/ArrivalSource.h"

#include <memory>

namespace velmora::model {
class LoudspeakerClusterImpl;
}

namespace velmora::measurement {

// A cluster of the model as an arrival source: every call goes through the cluster's own
// interface, under the cluster's locks.
class ClusterArrivalSource : public ArrivalSource
{
public:
    explicit ClusterArrivalSource(std::shared_ptr<model::LoudspeakerClusterImpl> cluster);

    uint64_t getUid() const override;
    bool getMute() const override;
    math::Vector3T<double> getCentre() const override;
    std::vector<math::Vector3T<double>> getCabinetPositions() const override;
    std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint& point, CancelFlag cancel) const override;
    std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>& points,
                                                          CancelFlag cancel, std::size_t first,
                                                          std::size_t count) const override;
    // Computed by the cluster directly, without arrival objects.
    void getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel, std::size_t first,
                        std::size_t count, const std::vector<char>& visible,
                        acoustics::ArrivalRows& rows) const override;

private:
    const std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
};

} // namespace velmora::measurement
