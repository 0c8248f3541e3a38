#pragma once

#include "core/Lock.h"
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

    std::atomic<Node*> parent { nullptr };
    std::deque<std::shared_ptr<Node>> children;
    std::unordered_map<std::uint64_t, std::shared_ptr<Node>> childrenById;
    std::unordered_set<std::shared_ptr<Node>> childSet;
};

} // namespace velmora
