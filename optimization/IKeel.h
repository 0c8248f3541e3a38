#pragma once

#include "core/Lock.h"
#include "core/Orientation.h"
#include "core/Placement.h"
#include "core/math/Angle.h"
#include "optimization/PointXZ.h"

#include <vector>

namespace velmora::optimization {

// The outline of a line array, or of one cabinet, in the cluster's vertical plane. A keel is a
// placement that never leaves that plane: its location and pivot keep y = 0 and it turns by pitch
// only. Lock order: keelLock, then the placement's lock.
class IKeel : public Placement
{
public:
    IKeel();
    IKeel(const IKeel&) = delete;
    IKeel& operator=(const IKeel&) = delete;
    ~IKeel() override = default;

    // A location or pivot is accepted only with y nearly zero.
    bool validate(math::Vector3T<double>& value) override;
    // An orientation is accepted only with roll and yaw nearly zero in degrees.
    bool validate(Orientation& value) override;
    using Placement::validate;

    // The keel's samples, in its own frame or (transformed) through its transform.
    virtual std::vector<PointXZ> getKeelXZ(bool transformed) const = 0;

    void setLocationXZ(PointXZ point);
    // Roll and yaw 0, the pivot kept.
    void setPitch(math::Angle pitch);
    math::Angle getPitch() const;

    // Each point through the current transform; a point whose homogeneous weight is exactly 0
    // becomes (0, 0).
    std::vector<PointXZ> applyTransform(const std::vector<PointXZ>& points) const;
    std::vector<PointXZ> returnKeel(std::vector<PointXZ> points, bool transformed) const;

protected:
    mutable Lock keelLock;
};

} // namespace velmora::optimization
