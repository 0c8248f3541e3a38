#pragma once

#include "core/ChangeAspect.h"
#include "core/Lock.h"

#include <condition_variable>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmora {

class IChangeListener;
struct ChangeMsg;

// A registry of listeners with the aspect each subscribed with. It does not own its listeners: a
// listener unsubscribes before it is destroyed.
//
// Delivery is synchronous, on the thread that made the change, but holds no lock of the
// broadcaster: the matching listeners are copied under the table's leaf lock, which is then
// released, and called one by one. The sender has released its own lock first, so a listener may
// take its own lock as the hierarchy of core/Lock.h orders them (command, engine registry, model
// root, cluster, component, component part, calculation state, leaf locks), and may subscribe or
// unsubscribe while it is called. A listener whose
// RemoveListener has returned is not called any more: RemoveListener waits for calls of that
// listener still running on other threads (never for one on its own thread).
class ChangeBroadcaster
{
public:
    ChangeBroadcaster() = default;
    // A copy starts without listeners; copy assignment is what takes over another's listeners.
    ChangeBroadcaster(const ChangeBroadcaster&) {}
    // Replaces this broadcaster's listeners by a copy of other's. Locks other's table, then this
    // one's; assigning to itself throws std::invalid_argument("ScopedLockPair cctor").
    ChangeBroadcaster& operator=(const ChangeBroadcaster& other);
    // As the copy assignment, but other is left without listeners.
    ChangeBroadcaster& operator=(ChangeBroadcaster&& other);
    // Forgets the listeners without telling them.
    virtual ~ChangeBroadcaster();

    // A listener already subscribed keeps its first aspect.
    void AddListener(IChangeListener* listener, const ChangeAspect& aspect);
    // Ignores a listener that is not subscribed. Returns once no call of listener is running on
    // another thread, so the caller must not hold a lock that the listener waits for (a cluster
    // that withdraws under its own lock drops, rather than waits on, a message meanwhile).
    void RemoveListener(IChangeListener* listener);
    bool HasListener(IChangeListener* listener) const;

    // Calls every listener whose aspect matches the message's, in the table's order, on this
    // thread and with no broadcaster lock held; a null message is ignored without locking.
    void NotifyListeners(ChangeMsg* msg);

private:
    // One subscription. active and callers are guarded by the table lock.
    struct Subscription
    {
        Subscription(IChangeListener* l, const ChangeAspect& a) : listener(l), aspect(a) {}
        IChangeListener* const listener;
        const ChangeAspect aspect;
        bool active = true;
        // The threads inside this listener's OnChangeMsg through this broadcaster (a thread once
        // per nested call).
        std::vector<std::thread::id> callers;
    };
    using Table = std::unordered_map<IChangeListener*, std::shared_ptr<Subscription>>;

    static Table copyOf(const Table& table);
    void call(const std::shared_ptr<Subscription>& subscription, ChangeMsg* msg);

    Table listeners;
    // The table's leaf lock: held only to read or change the table and the subscriptions' state,
    // never while a listener runs or another lock is taken.
    Lock lock;
    // Signalled whenever a call of a listener ends.
    std::condition_variable_any callEnded;
};

} // namespace velmora
