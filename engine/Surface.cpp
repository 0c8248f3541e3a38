/*
 * Base for placed surfaces. It stores the type and audience height, and turns each placement
 * change into an ASPECT_SURFACE_MOVED message sent by itself. It answers every extreme-point query
 * with its location until a subclass overrides it.
 */
#include "engine/Surface.h"

#include "core/ChangeMsg.h"

namespace velmora::model {

Surface::Surface(int32_t type, double height) : surfaceType(type), audienceHeight(height)
{
}

Surface::~Surface() = default;

void Surface::onPlacementChange()
{
    // The cast picks the IChangeSubject base among the several bases as the message's source.
    ChangeMsg msg{ static_cast<IChangeSubject*>(this), ChangeAspect(ASPECT_SURFACE_MOVED) };
    NotifyListeners(&msg);
}

math::Vector3T<double> Surface::getMaxPointOnXY() const { return getLocation(); }
math::Vector3T<double> Surface::getMinPointOnXY() const { return getLocation(); }
math::Vector3T<double> Surface::getMaxPointOnXZ() const { return getLocation(); }
math::Vector3T<double> Surface::getMinPointOnXZ() const { return getLocation(); }
math::Vector3T<double> Surface::getMaxPointOnYZ() const { return getLocation(); }
math::Vector3T<double> Surface::getMinPointOnYZ() const { return getLocation(); }

} // namespace velmora::model
