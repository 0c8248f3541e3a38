#pragma once

#include "core/Lock.h"
#include "core/Uid.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace velmora {

// A set of UIDs that has a UID of its own. A group knows nothing of what its members are: any UID
// may be a member, the UID of another group (or of this one) included.
class Group : public Uid
{
public:
    Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Exchanges UID and members with other, under both locks; other must be another group.
    Group& operator=(Group&& other);
    ~Group() override;

    // Each UID becomes a member once; UIDs already present stay once.
    void addMembers(const std::vector<uint64_t>& uids);
    // Absent UIDs are ignored. Returns how many members were erased.
    std::size_t removeMembers(const std::vector<uint64_t>& uids);
    // A copy in the set's own (unspecified) order.
    std::vector<uint64_t> getMembers() const;
    bool hasMember(uint64_t uid) const;
    std::size_t size() const;

    const Lock& getLock() const { return lock; }

    // Takes both locks through ScopedLockPair, so a group swapped with itself throws
    // std::invalid_argument("ScopedLockPair cctor").
    friend void swap(Group& a, Group& b);

private:
    Lock lock;
    std::unordered_set<uint64_t> members;
};

} // namespace velmora
