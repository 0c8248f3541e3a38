#pragma once

#include "optimization/IKeel.h"

#include <vector>

namespace velmora::optimization {

// A free keel: the outline the array should take, filled point by point by its builder.
class Keel : public IKeel
{
public:
    struct KeelPoint
    {
        double x = 0.0;
        double z = 0.0;
        double runningLength = 0.0; // polyline length from the first point to this one
    };

    Keel() = default;

    // x and z of every point, in order.
    std::vector<PointXZ> getKeelXZ(bool transformed) const override;

    void setPoints(std::vector<KeelPoint> newPoints);
    std::vector<KeelPoint> getPoints() const;

private:
    std::vector<KeelPoint> points; // in order along the keel
};

} // namespace velmora::optimization
