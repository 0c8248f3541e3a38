#include "engine/GroupExpansion.h"

#include "engine/ITAVO.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

namespace velmora {

namespace {

void appendOnce(std::vector<uint64_t>& list, uint64_t uid)
{
    if (std::find(list.begin(), list.end(), uid) == list.end())
        list.push_back(uid);
}

struct Frame
{
    std::vector<uint64_t> uids;
    std::size_t next = 0;
};

} // namespace

void expandGroupMembers(const ITAVO& engine, const std::vector<uint64_t>& members,
                        std::vector<uint64_t>& sources, std::vector<uint64_t>& fields)
{
    // An explicit stack: nesting depth is chosen by the client and must not reach the call stack.
    std::unordered_set<uint64_t> expandedGroups;
    std::vector<Frame> stack;
    stack.push_back({ members, 0 });
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.uids.size())
        {
            stack.pop_back();
            continue;
        }
        const uint64_t uid = top.uids[top.next++];
        if (engine.HasGroup(uid))
        {
            // A group met again, on a cycle or along a second path, would add only UIDs that
            // are already there.
            if (expandedGroups.insert(uid).second)
                stack.push_back({ engine.GetGroupList(uid), 0 });
        }
        else if (engine.HasCluster(uid))
            appendOnce(sources, uid);
        else if (engine.HasField(uid))
            appendOnce(fields, uid);
    }
}

} // namespace velmora
