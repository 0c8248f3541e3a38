#pragma once

#include "core/Lock.h"
#include "engine/FieldPoints.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora::simulation {

// The engine's field-point sets, each stored under the UID the client gave it. Stored sets are
// immutable snapshots handed out by shared pointer: a reader (a calculation, a line test, a
// command) keeps the version it got alive, whatever Remove, Reset or a replacing Add does
// meanwhile. A replacing Add stores a new snapshot; it never writes into the old one.
class EnginePoints
{
public:
    using Snapshot = std::shared_ptr<const FieldPoints>;

    EnginePoints();
    EnginePoints(const EnginePoints&) = delete;
    EnginePoints& operator=(const EnginePoints&) = delete;

    // The set stored under uid, or a process-wide empty set; never null.
    Snapshot getPoints(uint64_t uid) const;

    // Stores a copy of set under uid. False, and nothing changes, for a null or empty set or one
    // that counts as the set already stored (same size, same first and last point, and the same
    // creation time or every point equal).
    bool addPoints(uint64_t uid, const std::shared_ptr<FieldPoints>& set);
    void removePoints(uint64_t uid);
    void removeAllPoints();

    bool hasPoints(uint64_t uid) const;
    std::size_t size() const;
    // The stored UIDs in the map's own order.
    std::vector<uint64_t> getIds() const;

    const Lock& getLock() const { return lock; }

private:
    Lock lock;
    std::unordered_map<uint64_t, Snapshot> sets;
};

} // namespace velmora::simulation
