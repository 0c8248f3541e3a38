#pragma once

#include "core/ChangeAspect.h"
#include "core/Lock.h"

#include <unordered_map>

namespace velmora {

class IChangeListener;
struct ChangeMsg;

// A registry of listeners with the aspect each subscribed with. It does not own its listeners: a
// listener unsubscribes before it is destroyed. Delivery is synchronous, under this Lock.
class ChangeBroadcaster
{
public:
    ChangeBroadcaster() = default;
    // A copy starts without listeners; copy assignment is what takes over another's listeners.
    ChangeBroadcaster(const ChangeBroadcaster&) {}
    // Replaces this broadcaster's listeners by a copy of other's. Locks other's Lock, then this
    // one's; assigning to itself throws std::invalid_argument("ScopedLockPair cctor").
    ChangeBroadcaster& operator=(const ChangeBroadcaster& other);
    // As the copy assignment, but other is left without listeners.
    ChangeBroadcaster& operator=(ChangeBroadcaster&& other);
    // Forgets the listeners without telling them.
    virtual ~ChangeBroadcaster();

    // A listener already subscribed keeps its first aspect.
    void AddListener(IChangeListener* listener, const ChangeAspect& aspect);
    // Ignores a listener that is not subscribed.
    void RemoveListener(IChangeListener* listener);
    bool HasListener(IChangeListener* listener) const;

    // Calls every listener whose aspect matches the message's, in the map's order, on this thread;
    // a null message is ignored without locking.
    void NotifyListeners(ChangeMsg* msg);

private:
    std::unordered_map<IChangeListener*, const ChangeAspect> listeners;
    Lock lock;
};

} // namespace velmora
