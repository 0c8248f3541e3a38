/*
 * Implements the listener table and synchronous delivery. Each Subscription carries an active flag
 * and the threads currently inside its listener. call records the thread before the listener runs
 * and erases it afterwards. RemoveListener waits on callEnded until only its own thread remains.
 * Assignments and the destructor deactivate the old subscriptions, so deliveries that already
 * copied them skip them.
 */
#include "core/ChangeBroadcaster.h"

#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"
#include "core/ScopedLockPair.h"

#include <algorithm>
#include <mutex>

namespace velmora {

using Guard = std::lock_guard<const Lock>;

// Builds new Subscription objects, active and with no callers, instead of sharing the source's.
// Deactivating or waiting through one broadcaster then never touches the other's.
ChangeBroadcaster::Table ChangeBroadcaster::copyOf(const Table& table)
{
    Table copy;
    for (const auto& [listener, subscription] : table)
        copy.emplace(listener, std::make_shared<Subscription>(listener, subscription->aspect));
    return copy;
}

ChangeBroadcaster& ChangeBroadcaster::operator=(const ChangeBroadcaster& other)
{
    ScopedLockPair both(other.lock, lock);
    auto copy = copyOf(other.listeners);
    for (auto& [listener, subscription] : listeners)
        subscription->active = false;
    listeners.swap(copy);
    return *this;
}

ChangeBroadcaster& ChangeBroadcaster::operator=(ChangeBroadcaster&& other)
{
    ScopedLockPair both(other.lock, lock);
    // Fresh subscriptions: calls still running through other stay other's to wait for.
    auto taken = copyOf(other.listeners);
    // Other's subscriptions are deactivated as well, so a delivery already running through other
    // calls nobody.
    for (auto& [listener, subscription] : other.listeners)
        subscription->active = false;
    other.listeners.clear();
    for (auto& [listener, subscription] : listeners)
        subscription->active = false;
    listeners.swap(taken);
    return *this;
}

ChangeBroadcaster::~ChangeBroadcaster()
{
    Guard guard(lock);
    for (auto& [listener, subscription] : listeners)
        subscription->active = false;
    listeners.clear();
}

void ChangeBroadcaster::AddListener(IChangeListener* listener, const ChangeAspect& aspect)
{
    Guard guard(lock);
    // The check keeps the first aspect and avoids allocating a Subscription that would be
    // discarded.
    if (listeners.count(listener) == 0)
        listeners.emplace(listener, std::make_shared<Subscription>(listener, aspect));
}

void ChangeBroadcaster::RemoveListener(IChangeListener* listener)
{
    std::unique_lock<const Lock> guard(lock);
    const auto found = listeners.find(listener);
    if (found == listeners.end())
        return;
    // The shared_ptr keeps the subscription alive after the erase, so its callers can still be
    // waited on.
    const auto subscription = found->second;
    listeners.erase(found);
    // This is set under the same lock that call checks, so no new call of this listener can begin
    // after this point.
    subscription->active = false;
    // A call on this very thread is the caller's own (a listener unsubscribing while it is
    // called): waiting for it would never end.
    const auto self = std::this_thread::get_id();
    // The wait releases the lock while it blocks. For example, with callers [T1, T2] and removal
    // on T1, it waits until T2's call ends.
    callEnded.wait(guard, [&] {
        return std::all_of(subscription->callers.begin(), subscription->callers.end(),
                           [&](const std::thread::id& id) { return id == self; });
    });
}

bool ChangeBroadcaster::HasListener(IChangeListener* listener) const
{
    Guard guard(lock);
    return listeners.count(listener) != 0;
}

void ChangeBroadcaster::NotifyListeners(ChangeMsg* msg)
{
    if (!msg)
        return;
    // Holding shared_ptrs keeps each subscription alive through the delivery, even if the listener
    // is removed in the meantime.
    std::vector<std::shared_ptr<Subscription>> matching;
    {
        Guard guard(lock);
        matching.reserve(listeners.size());
        for (const auto& [listener, subscription] : listeners)
            if (listener && msg->aspect.Matches(subscription->aspect))
                matching.push_back(subscription);
    }
    for (const auto& subscription : matching)
        call(subscription, msg);
}

void ChangeBroadcaster::call(const std::shared_ptr<Subscription>& subscription, ChangeMsg* msg)
{
    const auto self = std::this_thread::get_id();
    {
        Guard guard(lock);
        // Unsubscribed since the table was copied: RemoveListener may have returned already.
        if (!subscription->active)
            return;
        // There is one entry per call, so nested calls on one thread push duplicates, and each end
        // of call erases one of them.
        subscription->callers.push_back(self);
    }
    // Its destructor also runs when OnChangeMsg throws, so the entry is always erased and the
    // waiters are woken.
    struct EndOfCall
    {
        ChangeBroadcaster& broadcaster;
        Subscription& subscription;
        std::thread::id self;
        ~EndOfCall()
        {
            {
                Guard guard(broadcaster.lock);
                auto& callers = subscription.callers;
                callers.erase(std::find(callers.begin(), callers.end(), self));
            }
            // notify_all is used because several RemoveListener calls may be waiting on this one
            // condition variable for different subscriptions.
            broadcaster.callEnded.notify_all();
        }
    } end{ *this, *subscription, self };
    subscription->listener->OnChangeMsg(msg);
}

} // namespace velmora
