#pragma once

#include "acoustics/ArrivalRows.h"
#include "acoustics/PointArrivals.h"
#include "core/math/Vector3T.h"
#include "engine/FieldPoint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::measurement {

// A cluster as the calculation pipeline sees it: what decides whether it takes part, where its
// sound starts from for the occlusion tests, and its arrivals at field points. Implementations
// are read from calculation threads at any time and take their own locks.
class ArrivalSource
{
public:
    using ArrivalList = acoustics::ArrivalList;
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    virtual ~ArrivalSource() = default;

    virtual uint64_t getUid() const = 0;
    virtual bool getMute() const = 0;
    // The midpoint of the cluster's bounding box in world coordinates.
    virtual math::Vector3T<double> getCentre() const = 0;
    // The origins of the acoustic axes of the unmuted loudspeakers, in world coordinates and
    // child order.
    virtual std::vector<math::Vector3T<double>> getCabinetPositions() const = 0;
    // The arrivals at one point; may be null or empty when none reaches it.
    virtual std::shared_ptr<ArrivalList> getArrivals(const simulation::FieldPoint& point, CancelFlag cancel) const = 0;
    // One list per point first .. first + count - 1 (null or empty for a point that gets none).
    virtual std::vector<std::shared_ptr<ArrivalList>> getArrivals(const std::vector<simulation::FieldPoint>& points,
                                                                  CancelFlag cancel, std::size_t first,
                                                                  std::size_t count) const = 0;
    // The arrivals at points first .. first + count - 1 as rows of `rows` for a level sum, row
    // point i standing for point first + i; a point whose entry of `visible` (one per point, or
    // empty for all) is 0 gets none. This default converts what getArrivals gives (the chunk form
    // for all points, the one-point form per visible point); a source that can compute the rows
    // directly does so without making arrival objects.
    virtual void getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                std::size_t first, std::size_t count, const std::vector<char>& visible,
                                acoustics::ArrivalRows& rows) const;
};

} // namespace velmora::measurement
