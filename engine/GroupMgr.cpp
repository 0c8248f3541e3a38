#include "engine/GroupMgr.h"

#include <algorithm>
#include <mutex>

namespace velmora {

GroupMgr::~GroupMgr() = default;

uint64_t GroupMgr::createGroup()
{
    std::lock_guard<const Lock> guard(lock);
    groups.push_back(std::make_shared<Group>());
    return groups.back()->getUid();
}

void GroupMgr::removeGroups(const std::vector<uint64_t>& uids)
{
    for (const uint64_t uid : uids)
    {
        std::lock_guard<const Lock> guard(lock);
        const auto it = std::find_if(groups.begin(), groups.end(),
                                     [uid](const std::shared_ptr<Group>& g) { return g->getUid() == uid; });
        if (it != groups.end())
            groups.erase(it);
    }
}

void GroupMgr::removeAllGroups()
{
    std::lock_guard<const Lock> guard(lock);
    groups.clear();
}

std::shared_ptr<Group> GroupMgr::find(uint64_t uid) const
{
    for (const auto& g : groups)
        if (g->getUid() == uid)
            return g;
    return nullptr;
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
    return group ? group->getMembers() : std::vector<uint64_t>{};
}

std::vector<uint64_t> GroupMgr::getGroupsList() const
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    uids.reserve(groups.size());
    for (const auto& g : groups)
        uids.push_back(g->getUid());
    return uids;
}

} // namespace velmora
