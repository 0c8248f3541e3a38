#include "core/NodeIndex.h"

#include "core/Node.h"

#include <thread>

namespace velmora {

NodeIndex::SpinGuard::SpinGuard(std::atomic<bool>& busy) : busy(busy)
{
    for (int spins = 0; busy.exchange(true, std::memory_order_acquire); ++spins)
    {
        // Wait on plain loads; give the holder the processor when it seems to have lost it.
        while (busy.load(std::memory_order_relaxed))
            if (++spins > 64)
                std::this_thread::yield();
    }
}

std::shared_ptr<Node> NodeIndex::find(std::uint64_t uid) const
{
    std::shared_ptr<Node> node;
    {
        SpinGuard guard(busy);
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
    SpinGuard guard(busy);
    return nodes.size();
}

void NodeIndex::insert(std::uint64_t uid, const std::shared_ptr<Node>& node)
{
    SpinGuard guard(busy);
    nodes[uid] = node;
}

void NodeIndex::erase(std::uint64_t uid, const Node* node)
{
    SpinGuard guard(busy);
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
