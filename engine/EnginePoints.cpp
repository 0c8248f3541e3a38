#include "engine/EnginePoints.h"

#include "core/HeapRelease.h"
#include "core/math/Tolerance.h"

#include <mutex>
#include <utility>

namespace velmora::simulation {

namespace {

bool samePosition(const FieldPoint& a, const FieldPoint& b)
{
    return math::almostEqual(a.x, b.x) && math::almostEqual(a.y, b.y) && math::almostEqual(a.z, b.z);
}

// The caller holds candidate's lock; stored is immutable.
bool countsAsSame(const FieldPoints& stored, const FieldPoints& candidate)
{
    if (stored.empty() && candidate.empty())
        return true;
    if (stored.size() != candidate.size() || stored.empty())
        return false;
    if (!samePosition(stored.front(), candidate.front()) || !samePosition(stored.back(), candidate.back()))
        return false;
    if (stored.getCreated() == candidate.getCreated())
        return true;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (!samePosition(stored[i], candidate[i]))
            return false;
    return true;
}

// Drops the store's reference to a set; when it was the last one, the heap is told the points
// went. Called without the store's lock, so a large set is not freed under it.
void dropSet(EnginePoints::Snapshot& set)
{
    if (!set)
        return;
    const std::size_t bytes = set.use_count() == 1 ? set->capacity() * sizeof(FieldPoint) : 0;
    set.reset();
    HeapRelease::noteReleased(bytes);
}

} // namespace

EnginePoints::EnginePoints()
{
    sets.max_load_factor(1.0f);
}

EnginePoints::Snapshot EnginePoints::getPoints(uint64_t uid) const
{
    static const Snapshot fpNone = std::make_shared<const FieldPoints>();
    std::lock_guard<const Lock> guard(lock);
    const auto it = sets.find(uid);
    return it != sets.end() ? it->second : fpNone;
}

bool EnginePoints::addPoints(uint64_t uid, const std::shared_ptr<FieldPoints>& set)
{
    if (!set)
        return false;
    {
        std::lock_guard<const Lock> setGuard(set->getLock());
        if (set->empty() || countsAsSame(*getPoints(uid), *set))
            return false;
    }
    // The copy is made under the set's lock (FieldPoints' copy constructor).
    Snapshot copy = std::make_shared<const FieldPoints>(*set);
    {
        std::lock_guard<const Lock> guard(lock);
        copy = std::exchange(sets[uid], std::move(copy));
    }
    dropSet(copy); // the set it replaced
    return true;
}

void EnginePoints::removePoints(uint64_t uid)
{
    Snapshot dropped;
    {
        std::lock_guard<const Lock> guard(lock);
        const auto it = sets.find(uid);
        if (it == sets.end())
            return;
        dropped = std::move(it->second);
        sets.erase(it);
    }
    dropSet(dropped);
}

void EnginePoints::removeAllPoints()
{
    // Snapshots are released after the lock, so a large set is not freed under it.
    std::unordered_map<uint64_t, Snapshot> dropped;
    {
        std::lock_guard<const Lock> guard(lock);
        dropped.swap(sets);
    }
    for (auto& entry : dropped)
        dropSet(entry.second);
}

bool EnginePoints::hasPoints(uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    return sets.count(uid) != 0;
}

std::size_t EnginePoints::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return sets.size();
}

std::vector<uint64_t> EnginePoints::getIds() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> ids;
    ids.reserve(sets.size());
    for (const auto& entry : sets)
        ids.push_back(entry.first);
    return ids;
}

} // namespace velmora::simulation
