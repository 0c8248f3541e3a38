#pragma once

#include "core/Lock.h"
#include "core/Orientation.h"
#include "engine/Surface.h"

#include <vector>

namespace velmora::model {

// A planar surface given by its corner points in its own coordinates. The hit test handles three
// or four corners; the corners are fixed at construction and accepted as given (the surface
// command validates them). Lock order: the vertex lock before the placement's lock.
class Polygon : public Surface
{
public:
    // Surface type 1.
    Polygon(const math::Vector3T<double>& location, const Orientation& orientation, double audienceHeight,
            std::vector<math::Vector3T<double>> vertices);
    ~Polygon() override;

    // A copy of the corners, in world coordinates when world is set.
    std::vector<math::Vector3T<double>> getVertices(bool world) const;

    // The extreme world corner in each plane: the corners are ordered by the quadrant of their
    // (s, t) projection, then by angle; the maximum is the corner just clockwise of the positive
    // t axis, the minimum the one just counter-clockwise of it. (0, 0, 0) without corners.
    math::Vector3T<double> getMaxPointOnXY() const override;
    math::Vector3T<double> getMinPointOnXY() const override;
    math::Vector3T<double> getMaxPointOnXZ() const override;
    math::Vector3T<double> getMinPointOnXZ() const override;
    math::Vector3T<double> getMaxPointOnYZ() const override;
    math::Vector3T<double> getMinPointOnYZ() const override;

    // Tests the triangle (c0, c1, c2) and, for four corners when it misses, (c2, c3, c0). Any
    // other corner count never hits.
    bool hitTest(const math::Ray& ray, double maxDistance, std::shared_ptr<math::Vector3T<double>> point) const override;

private:
    enum class ProjectionPlane { XY, XZ, YZ };
    math::Vector3T<double> extremePoint(ProjectionPlane plane, bool maximum) const;

    Lock vertexLock;
    const std::vector<math::Vector3T<double>> vertices;
};

} // namespace velmora::model
