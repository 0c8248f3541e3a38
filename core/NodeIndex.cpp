#include "core/NodeIndex.h"

#include "core/Node.h"

#include <algorithm>
#include <thread>

namespace velmora {

namespace {

// Stamps are drawn from one counter for every index of the process, so a thread's copy of one
// index never passes for the current state of another.
std::atomic<std::uint64_t> nextStamp{ 1 };

std::uint64_t drawStamp()
{
    return nextStamp.fetch_add(1, std::memory_order_relaxed);
}

// Lookups under the lock since the last change before a read-only copy is made: at least twice
// the entries, so the copying costs no more per lookup than a locked probe.
constexpr std::size_t minLookupsBeforeCopy = 256;

// The copy this thread last used, of whichever index (a NodeIndex::Snapshot).
thread_local std::shared_ptr<const void> threadSnapshot;

} // namespace

NodeIndex::NodeIndex() : stamp(drawStamp()) {}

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

std::shared_ptr<Node> NodeIndex::linkedOrNull(std::shared_ptr<Node> node) const
{
    // Unlinked since the copy or the probe (removed from the tree): not in it any more. Written
    // without the conditional operator, which would copy the answer (two more atomic counts).
    if (!node || !node->isLinkedTo(this))
        return nullptr;
    return node;
}

std::shared_ptr<Node> NodeIndex::find(std::uint64_t uid) const
{
    // A change that happened before this call has stored its new stamp before, so a copy that
    // still carries the loaded stamp holds every entry of that change.
    const std::uint64_t current = stamp.load(std::memory_order_acquire);
    if (const auto* copy = static_cast<const Snapshot*>(threadSnapshot.get()); copy && copy->stamp == current)
    {
        const auto found = copy->nodes.find(uid);
        return found == copy->nodes.end() ? nullptr : linkedOrNull(found->second.lock());
    }

    std::shared_ptr<const Snapshot> copy;
    std::shared_ptr<Node> node;
    {
        SpinGuard guard(busy);
        if (!snapshot && ++lookupsSinceChange >= std::max(minLookupsBeforeCopy, 2 * nodes.size()))
            snapshot = std::make_shared<const Snapshot>(Snapshot{ stamp.load(std::memory_order_relaxed), nodes });
        if (snapshot)
        {
            copy = snapshot;
        }
        else
        {
            const auto found = nodes.find(uid);
            if (found == nodes.end())
                return nullptr;
            node = found->second.lock();
        }
    }
    if (!copy)
        return linkedOrNull(std::move(node));

    // The thread's previous copy is released here, outside the lock.
    threadSnapshot = copy;
    const auto found = copy->nodes.find(uid);
    return found == copy->nodes.end() ? nullptr : linkedOrNull(found->second.lock());
}

std::size_t NodeIndex::size() const
{
    SpinGuard guard(busy);
    return nodes.size();
}

void NodeIndex::changedLocked()
{
    stamp.store(drawStamp(), std::memory_order_release);
    lookupsSinceChange = 0;
}

void NodeIndex::insert(std::uint64_t uid, const std::shared_ptr<Node>& node)
{
    std::shared_ptr<const Snapshot> stale;
    {
        SpinGuard guard(busy);
        nodes[uid] = node;
        changedLocked();
        stale = std::move(snapshot); // freed outside the lock
    }
}

void NodeIndex::erase(std::uint64_t uid, const Node* node)
{
    std::shared_ptr<const Snapshot> stale;
    SpinGuard guard(busy);
    const auto found = nodes.find(uid);
    // An expired entry of this UID is dropped too: its node is gone.
    if (found != nodes.end())
    {
        const std::shared_ptr<Node> held = found->second.lock();
        if (!held || held.get() == node)
        {
            nodes.erase(found);
            changedLocked();
            stale = std::move(snapshot);
        }
    }
}

} // namespace velmora
