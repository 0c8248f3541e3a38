/*
 * Implements a surface whose corners are fixed at construction, in its own coordinates. The
 * extreme-point queries copy the corners into world space through the placement transform, project
 * each onto a coordinate plane and keep the first or last corner under a fixed order. The hit test
 * works on the local corners instead, splitting four corners into two triangles. vertexLock guards
 * reads of the corners, and the placement lock guards location and orientation.
 */
#include "engine/Polygon.h"

#include "core/math/Tolerance.h"
#include "engine/RayIntersectsTriangle.h"

#include <mutex>
#include <utility>

namespace velmora::model {

namespace {

using Vec = math::Vector3T<double>;

// A corner projected onto a plane as (s, t), with the class that orders it first.
struct Projected
{
    double s;
    double t;
    int quadrantClass;
};

// Numbers the sign region of (s, t): 1 for s < 0 and t >= 0, 2 for both negative, 3 for s >= 0 and
// t < 0, 4 for both non-negative. A zero coordinate counts as non-negative, so (0, 0) is class 4
// and (0, -2) is class 3.
int quadrantClass(double s, double t)
{
    if (s >= 0.0)
        return t >= 0.0 ? 4 : 3;
    return t >= 0.0 ? 1 : 2;
}

// Whether a comes strictly before b in the extreme-point order.
bool comesBefore(const Projected& a, const Projected& b)
{
    // A lower class comes first. Within a class, a nearly equal t is settled by smaller s first.
    // Otherwise classes 3 and 4 (s >= 0) go by increasing t, and classes 1 and 2 (s < 0) by
    // decreasing t. Both corners share a class here, so the sign of a.s stands for b's too.
    if (a.quadrantClass != b.quadrantClass)
        return a.quadrantClass < b.quadrantClass;
    if (math::almostEqual(a.t, b.t))
        return a.s < b.s;
    return a.s >= 0.0 ? a.t < b.t : a.t > b.t;
}

} // namespace

Polygon::Polygon(const Vec& newLocation, const Orientation& newOrientation, double height, std::vector<Vec> corners)
    : Surface(1, height), vertices(std::move(corners))
{
    std::lock_guard<const Lock> guard(Placement::lock);
    location = newLocation;
    orientation = newOrientation;
    syncMatrix();
}

Polygon::~Polygon() = default;

std::vector<Vec> Polygon::getVertices(bool world) const
{
    std::lock_guard<const Lock> guard(vertexLock);
    std::vector<Vec> result = vertices;
    if (world && !result.empty())
    {
        const math::Matrix4x4T<double> m = getTransform();
        for (Vec& v : result)
            v = m.transformPoint(v);
    }
    return result;
}

Vec Polygon::extremePoint(ProjectionPlane plane, bool maximum) const
{
    std::lock_guard<const Lock> guard(vertexLock);
    const std::vector<Vec> world = getVertices(true);
    if (world.empty())
        return {};
    // XY projects to (x, y), XZ to (x, z), YZ to (y, z).
    const auto project = [plane](const Vec& v) {
        const double s = plane == ProjectionPlane::YZ ? v.y : v.x;
        const double t = plane == ProjectionPlane::XY ? v.y : v.z;
        return Projected{ s, t, quadrantClass(s, t) };
    };
    // A linear scan that replaces only on a strict order keeps the earliest of tied corners.
    std::size_t best = 0;
    Projected bestProjected = project(world[0]);
    for (std::size_t i = 1; i < world.size(); ++i)
    {
        const Projected candidate = project(world[i]);
        // The maximum ends as the last corner in the order and the minimum as the first. For
        // projections (1, 1), (-1, 1) and (1, -1), in classes 4, 1 and 3, the maximum is (1, 1)
        // and the minimum is (-1, 1).
        if (maximum ? comesBefore(bestProjected, candidate) : comesBefore(candidate, bestProjected))
        {
            best = i;
            bestProjected = candidate;
        }
    }
    return world[best];
}

Vec Polygon::getMaxPointOnXY() const { return extremePoint(ProjectionPlane::XY, true); }
Vec Polygon::getMinPointOnXY() const { return extremePoint(ProjectionPlane::XY, false); }
Vec Polygon::getMaxPointOnXZ() const { return extremePoint(ProjectionPlane::XZ, true); }
Vec Polygon::getMinPointOnXZ() const { return extremePoint(ProjectionPlane::XZ, false); }
Vec Polygon::getMaxPointOnYZ() const { return extremePoint(ProjectionPlane::YZ, true); }
Vec Polygon::getMinPointOnYZ() const { return extremePoint(ProjectionPlane::YZ, false); }

bool Polygon::hitTest(const math::Ray& ray, double maxDistance, std::shared_ptr<Vec> point) const
{
    std::lock_guard<const Lock> guard(vertexLock);
    // The corners are used in the surface's own coordinates, the same frame as the ray the caller
    // passes.
    if (vertices.size() != 3 && vertices.size() != 4)
        return false;
    const Vec& c0 = vertices[0];
    const Vec& c1 = vertices[1];
    const Vec& c2 = vertices[2];
    double distance = 0.0;
    bool hit = math::RayIntersectsTriangle(ray.origin, ray.direction, c0, c1, c2, point.get(), &distance);
    // The second triangle shares the edge c2–c0 with the first, so the two together span the
    // corners c0 to c3 taken in order. A first test that wrote 0 for a too-near hit is overwritten
    // here.
    if (!hit && vertices.size() == 4)
        hit = math::RayIntersectsTriangle(ray.origin, ray.direction, c2, vertices[3], c0, point.get(), &distance);
    // A hit exactly at maxDistance, or beyond it by no more than the tolerance, still counts.
    return hit && (distance <= maxDistance || math::almostEqual(distance, maxDistance));
}

} // namespace velmora::model
