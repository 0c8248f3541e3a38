#include "core/NodeIndex.h"

#include "core/Node.h"

#include <mutex>

namespace velmora {

std::shared_ptr<Node> NodeIndex::find(std::uint64_t uid) const
{
    std::shared_ptr<Node> node;
    {
        std::shared_lock<std::shared_mutex> guard(mutex);
        const auto found = nodes.find(uid);
        if (found == nodes.end())
            return nullptr;
        node = found->second.lock();
    }
    // Unlinked since the probe (removed from the tree): not in it any more.
    return node && node->isLinkedTo(this) ? node : nullptr;
}

std::size_t NodeIndex::size() const
{
    std::shared_lock<std::shared_mutex> guard(mutex);
    return nodes.size();
}

void NodeIndex::insert(std::uint64_t uid, const std::shared_ptr<Node>& node)
{
    std::unique_lock<std::shared_mutex> guard(mutex);
    nodes[uid] = node;
}

void NodeIndex::erase(std::uint64_t uid, const Node* node)
{
    std::unique_lock<std::shared_mutex> guard(mutex);
    const auto found = nodes.find(uid);
    // An expired entry of this UID is dropped too: its node is gone.
    if (found != nodes.end())
    {
        const std::shared_ptr<Node> held = found->second.lock();
        if (!held || held.get() == node)
            nodes.erase(found);
    }
}

} // namespace velmora
