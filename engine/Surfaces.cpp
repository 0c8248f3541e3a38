/*
 * Holds surfaces as node children and relays their messages to its own listeners. It answers
 * occlusion queries by testing the segment against each surface in that surface's local frame.
 * Adding subscribes before announcing, and removal unsubscribes before announcing.
 */
#include "engine/Surfaces.h"

#include "core/ChangeMsg.h"
#include "core/math/Tolerance.h"

#include <cmath>

namespace velmora::model {

Surfaces::Surfaces() = default;

Surfaces::~Surfaces()
{
    // Unsubscribes from every surface still held, so no surface keeps this container among its
    // listeners after it is gone.
    clearAll();
}

bool Surfaces::addSurface(const std::shared_ptr<Surface>& surface)
{
    if (!surface || !addChild(surface))
        return false;
    surface->AddListener(this, ChangeAspect::DefaultChangeAspect());
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SURFACE_ADDED) };
    NotifyListeners(&msg);
    return true;
}

void Surfaces::removeSurface(const std::shared_ptr<Surface>& surface)
{
    // The cast to Node selects the removeChild overload that takes a node.
    if (!surface || !removeChild(std::static_pointer_cast<Node>(surface)))
        return;
    surface->RemoveListener(this);
    ChangeMsg msg{ this, ChangeAspect(ASPECT_SURFACE_REMOVED) };
    NotifyListeners(&msg);
}

void Surfaces::clearAll()
{
    for (const auto& surface : getChildren<Surface>())
        removeSurface(surface);
}

void Surfaces::OnChangeMsg(ChangeMsg* msg)
{
    NotifyListeners(msg);
}

bool Surfaces::isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const
{
    const math::Vector3T<double> d = to - from;
    const double lengthSquared = d.dot(d);
    // Both the exact check and the tolerance check return early, so a zero-length segment, which
    // has no direction, is never tested.
    if (lengthSquared == 0.0 || math::almostZero(lengthSquared))
        return false;
    const double length = std::sqrt(lengthSquared);
    if (length == 0.0 || math::almostZero(length))
        return false;

    // A point one unit along the segment is mapped, not the direction itself, so the inverse
    // transform's translation cancels in the difference. Example: from (0, 0, 0) to (0, 0, 3)
    // gives length 3 and second (0, 0, 1), and any hit within 3 blocks the segment.
    const math::Vector3T<double> second = from + d / length;
    for (const auto& surface : getChildren<Surface>())
    {
        if (!surface)
            continue;
        const math::Matrix4x4T<double> toLocal = surface->getInverseTransform();
        const math::Vector3T<double> origin = toLocal.transformPoint(from);
        const math::Vector3T<double> direction = (toLocal.transformPoint(second) - origin).normalized();
        if (surface->hitTest(math::Ray(origin, direction), length, nullptr))
            return true;
    }
    return false;
}

} // namespace velmora::model
