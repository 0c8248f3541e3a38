/*
 * Keeps the engine's groups in a vector, for creation order, and in a map by UID, for lookup. Both
 * containers change together under the manager's lock, so every group in one is also in the other.
 * Each public method takes that lock itself and reaches a group through find, which expects the
 * lock to be held already.
 */
#include "engine/GroupMgr.h"

#include <algorithm>
#include <mutex>

namespace velmora {

GroupMgr::~GroupMgr() = default;

uint64_t GroupMgr::createGroup()
{
    std::lock_guard<const Lock> guard(lock);
    auto group = std::make_shared<Group>();
    const uint64_t uid = group->getUid();
    byUid.emplace(uid, group);
    groups.push_back(std::move(group));
    return uid;
}

void GroupMgr::removeGroups(const std::vector<uint64_t>& uids)
{
    for (const uint64_t uid : uids)
    {
        // Taken per UID: a long list never holds the manager for its whole length.
        std::lock_guard<const Lock> guard(lock);
        const auto found = byUid.find(uid);
        if (found == byUid.end())
            continue;
        // Moving out of the map entry still leaves a pointer equal to the vector's element, so the
        // std::find below locates it; it cannot miss, because both containers hold the same
        // groups.
        const std::shared_ptr<Group> group = std::move(found->second);
        byUid.erase(found);
        groups.erase(std::find(groups.begin(), groups.end(), group));
    }
}

void GroupMgr::removeAllGroups()
{
    std::lock_guard<const Lock> guard(lock);
    groups.clear();
    byUid.clear();
}

std::shared_ptr<Group> GroupMgr::find(uint64_t uid) const
{
    const auto found = byUid.find(uid);
    // Returns a shared pointer, so the group the caller gets stays alive even if it is removed
    // later.
    return found != byUid.end() ? found->second : nullptr;
}

bool GroupMgr::hasGroup(uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    return find(uid) != nullptr;
}

void GroupMgr::addToGroup(uint64_t uid, const std::vector<uint64_t>& members)
{
    std::lock_guard<const Lock> guard(lock);
    if (const auto group = find(uid))
        group->addMembers(members);
}

void GroupMgr::removeFromGroup(uint64_t uid, const std::vector<uint64_t>& members)
{
    std::lock_guard<const Lock> guard(lock);
    if (const auto group = find(uid))
        group->removeMembers(members);
}

std::vector<uint64_t> GroupMgr::getGroupList(uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    const auto group = find(uid);
    // An unknown UID gives an empty list, the same answer as an existing group that has no
    // members.
    return group ? group->getMembers() : std::vector<uint64_t>{};
}

std::vector<uint64_t> GroupMgr::getGroupsList() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    uids.reserve(groups.size());
    // Walks the vector rather than the map, so the UIDs come out in creation order.
    for (const auto& g : groups)
        uids.push_back(g->getUid());
    return uids;
}

} // namespace velmora
