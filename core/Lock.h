#pragma once

#include "core/ILock.h"
#include "core/Sanitizers.h"

#include <mutex>

#if defined(VELMORA_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmora {

// The one lock of every stateful object. Never copied: an object that is copied or moved
// constructs its own, unlocked Lock.
//
// Lock hierarchy: a thread takes locks only in this order, each level's at most after the levels
// above it, so no two threads wait for each other.
//   1. an API command's own lock;
//   2. the engine registry (EngineFactory: only to find or build the engine);
//   3. the model root (the engine's cluster system), then the amplifier-link lock;
//   4. a cluster or an amp rack;
//   5. a component (a loudspeaker, an accessory, an amplifier), parent before child;
//   6. a component's parts (amp channels, transducers, its option manager, beams, placement);
//   7. the engine's calculation state: engine thread, then Simulation, then a measurement, then its
//      parts; the engine's listener lock never under the Simulation lock;
//   8. leaf locks (a broadcaster's listener table, the node index, caches): nothing is taken
//      under them.
// A path that must go upward (a component finding its cluster, an option asking the model root for
// its cluster) looks up first, without the lower lock, or through an index that takes no model
// lock (NodeIndex, getClusterOf). Change announcements are made after the announcing object has
// released its own lock, and deliver with no broadcaster lock held (ChangeBroadcaster).
class Lock final : public ILock
{
public:
    Lock() = default;
#if defined(VELMORA_TSAN)
    // The standard library ends a recursive mutex without a call the race detector sees; without
    // this, a later lock at the same address (a stack object) would count as this one, and the
    // lock-order graph would join unrelated objects.
    ~Lock() override { __tsan_mutex_destroy(&mutex, 0); }
#endif
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() const override { mutex.lock(); }
    bool try_lock() const override { return mutex.try_lock(); }
    void unlock() const override { mutex.unlock(); }

private:
    mutable std::recursive_mutex mutex;
};

} // namespace velmora
