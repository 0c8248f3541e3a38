#pragma once

#include "core/ChangeAspect.h"
#include "core/ChangeBroadcaster.h"
#include "core/IChangeSubject.h"
#include "core/Node.h"
#include "core/Placement.h"
#include "core/math/Ray.h"
#include "core/math/Vector3T.h"
#include "engine/ISurfacePlane.h"

#include <cstdint>
#include <memory>

namespace velmora::model {

// Change tags of the surfaces.
constexpr uint64_t ASPECT_SURFACE_ADDED = changeTag("surf");   // the container, when a surface joins
constexpr uint64_t ASPECT_SURFACE_REMOVED = changeTag("surg"); // the container, when one leaves
constexpr uint64_t ASPECT_SURFACE_MOVED = changeTag("surh");   // the surface, on every placement change

// A flat area of the venue, mostly an audience area, placed in space. Every change of its
// placement is announced to its listeners (ASPECT_SURFACE_MOVED, the surface as source), on the
// thread that moved it and under its placement lock.
class Surface : public Placement, public Node, public math::ISurfacePlane, public IChangeSubject, public ChangeBroadcaster
{
public:
    // type is 1 for every surface the system creates; audienceHeight is in the coordinates' unit.
    Surface(int32_t type, double audienceHeight);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface() override;

    void onPlacementChange() override;

    // Defaults: the surface's location.
    math::Vector3T<double> getMaxPointOnXY() const override;
    math::Vector3T<double> getMinPointOnXY() const override;
    math::Vector3T<double> getMaxPointOnXZ() const override;
    math::Vector3T<double> getMinPointOnXZ() const override;
    math::Vector3T<double> getMaxPointOnYZ() const override;
    math::Vector3T<double> getMinPointOnYZ() const override;

    // Whether the ray, in the surface's own coordinates, meets the surface at a distance of at
    // least 1e-6 and at most maxDistance (within the tolerance). point, when given, receives the
    // intersection in the surface's own coordinates.
    virtual bool hitTest(const math::Ray& ray, double maxDistance, std::shared_ptr<math::Vector3T<double>> point) const = 0;

    int32_t getSurfaceType() const { return surfaceType; }
    double getAudienceHeight() const { return audienceHeight; }

private:
    const int32_t surfaceType;
    const double audienceHeight;
};

} // namespace velmora::model
