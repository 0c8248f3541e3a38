#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <atomic>
#include <unordered_map>

namespace velmora {

class Node;

// An index from UID to the nodes below one root node (the root itself excluded), so that finding
// a node anywhere in a large tree is one hash probe instead of a walk.
//
// The index keeps itself current: Node's own child insertion and removal link and unlink the
// subtree that enters or leaves a node that is linked to an index (Node::setIndex on the root).
// Every class built on Node (containers, clusters with their components, racks with their
// amplifiers, whatever comes later) is therefore covered without calling anything itself.
//
// Entries are weak: the index never keeps a node alive. A lookup answers a node only while that
// node is still linked to this index, so a node removed from the tree is not found even by a
// caller that still holds it.
//
// Locking: the index's own lock is a leaf. It is held only for one probe or one change of its map,
// never while a node lock is taken; node locks are held (parent before child) while nodes are
// linked and unlinked. It is a spin lock: the sections are a few dozen instructions.
//
// Lookups without the lock: once a model stops changing, lookups far outnumber changes (a request
// naming a long list of UIDs). After enough lookups since the last change, the index makes a
// read-only copy of its map, stamped with a number that no other state of any index ever carries;
// each thread keeps the copy it last used, and a lookup whose thread holds the copy of the current
// stamp probes it with no lock at all. Every change draws a new stamp, so a copy is never used
// once the map has changed. A thread's copy holds weak entries only, but keeps their control
// blocks (with the storage of nodes made by make_shared) until that thread's next lookup of a
// changed index, or its end.
class NodeIndex
{
public:
    NodeIndex();
    NodeIndex(const NodeIndex&) = delete;
    NodeIndex& operator=(const NodeIndex&) = delete;

    // The linked node with this UID; empty when there is none.
    std::shared_ptr<Node> find(std::uint64_t uid) const;
    std::size_t size() const;

private:
    friend class Node;

    using Map = std::unordered_map<std::uint64_t, std::weak_ptr<Node>>;
    struct Snapshot
    {
        std::uint64_t stamp;
        Map nodes;
    };

    void insert(std::uint64_t uid, const std::shared_ptr<Node>& node);
    // Only the entry of this very node: another node of the same UID keeps its entry.
    void erase(std::uint64_t uid, const Node* node);

    // Under the lock, after every change of nodes.
    void changedLocked();
    std::shared_ptr<Node> linkedOrNull(std::shared_ptr<Node> node) const;

    class SpinGuard
    {
    public:
        explicit SpinGuard(std::atomic<bool>& busy);
        ~SpinGuard() { busy.store(false, std::memory_order_release); }
        SpinGuard(const SpinGuard&) = delete;
        SpinGuard& operator=(const SpinGuard&) = delete;

    private:
        std::atomic<bool>& busy;
    };

    mutable std::atomic<bool> busy{ false };
    Map nodes;
    std::atomic<std::uint64_t> stamp; // of the current state of nodes
    // Under the lock: the read-only copy of nodes at stamp (or none yet), and the lookups made
    // under the lock since the last change, which decide when the copy is worth making.
    mutable std::shared_ptr<const Snapshot> snapshot;
    mutable std::size_t lookupsSinceChange = 0;
};

} // namespace velmora
