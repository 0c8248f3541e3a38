#include "core/ChangeBroadcaster.h"

#include "core/ChangeMsg.h"
#include "core/IChangeListener.h"
#include "core/ScopedLockPair.h"

#include <mutex>

namespace velmora {

ChangeBroadcaster& ChangeBroadcaster::operator=(const ChangeBroadcaster& other)
{
    ScopedLockPair both(other.lock, lock);
    auto copy = other.listeners;
    listeners.swap(copy);
    return *this;
}

ChangeBroadcaster& ChangeBroadcaster::operator=(ChangeBroadcaster&& other)
{
    ScopedLockPair both(other.lock, lock);
    listeners.swap(other.listeners);
    other.listeners.clear();
    return *this;
}

ChangeBroadcaster::~ChangeBroadcaster()
{
    std::lock_guard<const Lock> guard(lock);
    listeners.clear();
}

void ChangeBroadcaster::AddListener(IChangeListener* listener, const ChangeAspect& aspect)
{
    std::lock_guard<const Lock> guard(lock);
    listeners.emplace(listener, aspect);
}

void ChangeBroadcaster::RemoveListener(IChangeListener* listener)
{
    std::lock_guard<const Lock> guard(lock);
    listeners.erase(listener);
}

bool ChangeBroadcaster::HasListener(IChangeListener* listener) const
{
    std::lock_guard<const Lock> guard(lock);
    return listeners.count(listener) != 0;
}

void ChangeBroadcaster::NotifyListeners(ChangeMsg* msg)
{
    if (!msg)
        return;
    std::lock_guard<const Lock> guard(lock);
    for (const auto& [listener, aspect] : listeners)
        if (listener && msg->aspect.Matches(aspect))
            listener->OnChangeMsg(msg);
}

} // namespace velmora
