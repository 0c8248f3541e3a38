#pragma once

#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "core/Node.h"
#include "core/math/Vector3T.h"
#include "engine/Surface.h"

#include <memory>

namespace velmora::model {

// The engine's surfaces, its children in insertion order. It listens to every surface it holds and
// forwards each of their messages unchanged to its own listeners, and announces additions
// (ASPECT_SURFACE_ADDED) and removals (ASPECT_SURFACE_REMOVED) itself. Lock order for a move:
// the surface's placement lock, its broadcaster lock, then this container's broadcaster lock.
class Surfaces : public Node, public IChangeListener, public ChangeSelfBroadcaster
{
public:
    Surfaces();
    Surfaces(const Surfaces&) = delete;
    Surfaces& operator=(const Surfaces&) = delete;
    ~Surfaces() override;

    // Appends the surface; when accepted, subscribes to it and sends ASPECT_SURFACE_ADDED.
    // A null surface, or one already held, changes nothing and sends nothing.
    bool addSurface(const std::shared_ptr<Surface>& surface);
    // When the surface was a child: unsubscribes from it and sends ASPECT_SURFACE_REMOVED.
    void removeSurface(const std::shared_ptr<Surface>& surface);
    // removeSurface for every surface, one message each.
    void clearAll();

    void OnChangeMsg(ChangeMsg* msg) override;

    // Whether any surface blocks the straight segment from `from` to `to` (world coordinates):
    // meets it at least 1e-6 from `from` and no further than `to`. A segment shorter than about
    // 7.45e-8 is blocked by nothing. Safe to call from any thread while surfaces change.
    bool isOccluded(const math::Vector3T<double>& from, const math::Vector3T<double>& to) const;
};

} // namespace velmora::model
