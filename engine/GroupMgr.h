#pragma once

#include "core/Lock.h"
#include "engine/Group.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velmora {

// The engine's groups, in creation order. Lock order: the manager's lock, then one group's lock.
// Unknown group UIDs are never an error: changes are ignored and queries answer empty.
class GroupMgr
{
public:
    GroupMgr() = default;
    GroupMgr(const GroupMgr&) = delete;
    GroupMgr& operator=(const GroupMgr&) = delete;
    virtual ~GroupMgr();

    uint64_t createGroup();
    // Erases each listed group, keeping the order of the others; a group lives on while others
    // hold it.
    void removeGroups(const std::vector<uint64_t>& uids);
    void removeAllGroups();

    bool hasGroup(uint64_t uid) const;
    void addToGroup(uint64_t uid, const std::vector<uint64_t>& members);
    void removeFromGroup(uint64_t uid, const std::vector<uint64_t>& members);
    std::vector<uint64_t> getGroupList(uint64_t uid) const;
    std::vector<uint64_t> getGroupsList() const;

private:
    // Under lock, which the caller holds.
    std::shared_ptr<Group> find(uint64_t uid) const;

    Lock lock;
    std::vector<std::shared_ptr<Group>> groups;
    // The same groups by UID, so that a long list of UIDs costs one probe per UID.
    std::unordered_map<uint64_t, std::shared_ptr<Group>> byUid;
};

} // namespace velmora
