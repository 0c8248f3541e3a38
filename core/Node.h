#pragma once

#include "core/Lock.h"
#include "core/NodeIndex.h"
#include "core/Uid.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

// A tree node with ordered, shared children, indexed by UID. Typed queries keep the children
// whose dynamic type derives from T and return snapshots, usable after the lock is released.
//
// Every operation holds this node's lock for its whole run. Lock order: parent before child
// (getDescendants and copying hold a node's lock while they lock its children); getSiblings
// reads the parent link without holding this node's lock while it locks the parent.
//
// The parent link names the node that accepted this node last. A child added to a second parent
// stays a child of the first too; removing it from, or destroying, a parent that no longer is
// named by the link leaves the link alone.
//
// UID index: a root linked to a NodeIndex (setIndex) keeps every node below it in that index.
// insertChild and removeChild, which every way into and out of a tree goes through, link and
// unlink the whole subtree of the child they move, so subclasses never call the index. A node
// counts the linked parents it has: it stays in the index while one of them still holds it.
// Linking locks each node of the moved subtree (parent before child) and then the index's leaf
// mutex.
class Node : public Uid
{
public:
    using Predicate = std::function<bool()>;

    Node();
    // Deep copy: a new UID, no parent, and in child order a clone(false) of every child.
    Node(const Node& other);
    Node& operator=(const Node&) = delete;
    // Takes no lock: shared ownership guarantees that no other thread still works on the node.
    ~Node() override;

    // A new heap object owned by the caller; Node's own ignores the flag and copies the subtree.
    virtual Node* clone(bool flag) const;

    // Appends; false for an empty child, this node or a node with its UID, a child already held,
    // or a predicate that answers false. The predicate is called once per call, first.
    bool addChild(std::shared_ptr<Node> child, Predicate predicate = {});

    // Inserts before sibling, or directly after it when after is set. The sibling must be a child,
    // except that a null sibling appends to a node without children. Refuses as addChild does.
    bool insertChild(std::shared_ptr<Node> child, std::shared_ptr<Node> sibling, bool after, Predicate predicate = {});

    // Detaches a direct child; false when it is null or not a child. Grandchildren are not searched.
    bool removeChild(const std::shared_ptr<Node>& child);
    bool removeChild(std::uint64_t uid);

    // Direct children only.
    bool hasNodeId(std::uint64_t uid) const;

    // Null for a root or a detached node.
    Node* getParent() const noexcept { return parent.load(); }
    // The UID of the node the parent link names, 0 for none: read without touching the parent,
    // which another thread may be destroying, so that the parent can be looked up safely (through
    // a NodeIndex) and then compared with getParent. Follows the link, not atomically with it.
    std::uint64_t getParentUid() const noexcept { return parentUid.load(); }

    // Makes this node the root of index: every node below it enters index now, and from then on
    // with every insertion below it, and leaves it with every removal. An empty pointer, or
    // another index, unlinks the nodes of the previous one. The root itself is not in the index.
    void setIndex(std::shared_ptr<NodeIndex> index);
    // Whether this node is in index (or is its root).
    bool isLinkedTo(const NodeIndex* index) const noexcept { return index != nullptr && linkedIndex.load() == index; }

    // The direct child with this UID when it is a T.
    template <typename T>
    std::shared_ptr<T> getChild(std::uint64_t uid) const
    {
        std::lock_guard<const Lock> guard(lock);
        const auto found = childrenById.find(uid);
        return found == childrenById.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }

    template <typename T>
    std::deque<std::shared_ptr<T>> getChildren() const
    {
        std::deque<std::shared_ptr<T>> result;
        std::lock_guard<const Lock> guard(lock);
        for (const auto& child : children)
            if (auto typed = std::dynamic_pointer_cast<T>(child))
                result.push_back(std::move(typed));
        return result;
    }

    // The child at this position of all children when it is a T; empty past the end.
    template <typename T>
    std::shared_ptr<T> getChildByIndex(std::size_t index) const
    {
        std::lock_guard<const Lock> guard(lock);
        return index < children.size() ? std::dynamic_pointer_cast<T>(children[index]) : nullptr;
    }

    template <typename T>
    std::vector<std::uint64_t> getChildrenIds() const
    {
        std::vector<std::uint64_t> result;
        std::lock_guard<const Lock> guard(lock);
        for (const auto& child : children)
            if (child && dynamic_cast<const T*>(child.get()))
                result.push_back(child->getUid());
        return result;
    }

    // The parent's children that are T, without this node; empty for a root. The flag changes
    // nothing.
    template <typename T>
    std::deque<std::shared_ptr<T>> getSiblings(bool flag) const
    {
        std::deque<std::shared_ptr<T>> result;
        const Node* parentNode = parent.load();
        if (!parentNode)
            return result;
        bool selfSkipped = false;
        for (auto& sibling : parentNode->getChildren<Node>()) {
            if (!selfSkipped && sibling->getUid() == getUid()) {
                selfSkipped = true;
                continue;
            }
            if (auto typed = std::dynamic_pointer_cast<T>(sibling))
                result.push_back(std::move(typed));
        }
        return result;
    }

    // Every T below this node, this node excluded, in depth-first pre-order.
    template <typename T>
    std::deque<std::shared_ptr<T>> getDescendants() const
    {
        std::deque<std::shared_ptr<T>> result;
        std::lock_guard<const Lock> guard(lock);
        for (const auto& child : children) {
            if (!child)
                continue;
            if (auto typed = std::dynamic_pointer_cast<T>(child))
                result.push_back(std::move(typed));
            auto below = child->getDescendants<T>();
            result.insert(result.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        }
        return result;
    }

protected:
    // The first element of children that points to pointer, or the end.
    template <typename T>
    static typename std::deque<std::shared_ptr<T>>::const_iterator itByPtr(const std::deque<std::shared_ptr<T>>& children,
                                                                           const T* pointer)
    {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (it->get() == pointer)
                return it;
        return children.end();
    }

    // The node's own recursive lock; derived classes use it as their object lock.
    Lock lock;

private:
    void detach(const std::shared_ptr<Node>& child);
    // One more (link) or one less (unlink) linked parent for node; the first link enters node's
    // subtree into index, the last unlink takes it out.
    static void link(const std::shared_ptr<Node>& node, const std::shared_ptr<NodeIndex>& index);
    static void unlink(const std::shared_ptr<Node>& node, NodeIndex& index);

    // Under lock: the index this node is in (or is the root of) and the number of its linked
    // parents (1 for the root). linkedIndex mirrors index for lock-free checks.
    std::shared_ptr<NodeIndex> index;
    std::size_t indexLinks = 0;
    std::atomic<const NodeIndex*> linkedIndex { nullptr };

    std::atomic<Node*> parent { nullptr };
    std::atomic<std::uint64_t> parentUid { 0 };
    std::deque<std::shared_ptr<Node>> children;
    std::unordered_map<std::uint64_t, std::shared_ptr<Node>> childrenById;
    std::unordered_set<std::shared_ptr<Node>> childSet;
};

} // namespace velmora
