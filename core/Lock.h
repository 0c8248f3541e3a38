#pragma once

#include "core/ILock.h"

#include <mutex>

namespace velmora {

// The one lock of every stateful object. Never copied: an object that is copied or moved
// constructs its own, unlocked Lock.
class Lock final : public ILock
{
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() const override { mutex.lock(); }
    bool try_lock() const override { return mutex.try_lock(); }
    void unlock() const override { mutex.unlock(); }

private:
    mutable std::recursive_mutex mutex;
};

} // namespace velmora
