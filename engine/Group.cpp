/*
 * Keeps a set of member UIDs behind a lock. Move assignment is a locked swap of both the members
 * and the UID.
 */
#include "engine/Group.h"

#include "core/ScopedLockPair.h"

#include <mutex>
#include <utility>

namespace velmora {

Group::Group()
{
    members.max_load_factor(1.0f);
}

Group::~Group() = default;

Group& Group::operator=(Group&& other)
{
    swap(*this, other);
    return *this;
}

void swap(Group& a, Group& b)
{
    // Both locks are held together, so neither group is seen half swapped.
    ScopedLockPair both(a.lock, b.lock);
    a.members.swap(b.members);
    a.swapUid(b);
}

void Group::addMembers(const std::vector<uint64_t>& uids)
{
    for (const uint64_t uid : uids)
    {
        // The lock is taken per UID, so another thread may see a batch partly added.
        std::lock_guard<const Lock> guard(lock);
        members.insert(uid);
    }
}

std::size_t Group::removeMembers(const std::vector<uint64_t>& uids)
{
    std::size_t erased = 0;
    for (const uint64_t uid : uids)
    {
        std::lock_guard<const Lock> guard(lock);
        // Only actual erasures count: for [1, 1, 2] with only 1 present, the result is 1.
        erased += members.erase(uid);
    }
    return erased;
}

std::vector<uint64_t> Group::getMembers() const
{
    std::lock_guard<const Lock> guard(lock);
    return { members.begin(), members.end() };
}

bool Group::hasMember(uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    return members.count(uid) != 0;
}

std::size_t Group::size() const
{
    std::lock_guard<const Lock> guard(lock);
    return members.size();
}

} // namespace velmora
