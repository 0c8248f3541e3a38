/*
 * Carries out Node's copying, child insertion and removal, and keeps a NodeIndex in step with the
 * tree. insertChild is where a child enters. It records the child in three containers (the ordered
 * deque, the UID map and the pointer set), points the child's parent links here, and links the
 * child's subtree when this node belongs to an index. detach undoes these steps, unlinking first.
 * link and unlink walk a subtree node by node, each under that node's lock, while the caller
 * already holds the parent's lock.
 */
#include "core/Node.h"

#include <iterator>

namespace velmora {

Node::Node() = default;

Node::Node(const Node& other) : Uid(other)
{
    // Other's lock stays held for the whole walk, so its children cannot change meanwhile. Each
    // clone enters through addChild and takes this node as its parent.
    std::lock_guard<const Lock> guard(other.lock);
    for (const auto& child : other.children)
        if (child)
            if (Node* copy = child->clone(false))
                addChild(std::shared_ptr<Node>(copy));
}

Node::~Node()
{
    parent.store(nullptr);
    parentUid.store(0);
    // A child's links are reset only while they still name this node, so a child that a later
    // parent accepted keeps that parent.
    for (const auto& child : children) {
        Node* self = this;
        std::uint64_t selfUid = getUid();
        if (child && child->parent.compare_exchange_strong(self, nullptr))
            child->parentUid.compare_exchange_strong(selfUid, 0);
    }
}

Node* Node::clone(bool) const
{
    return new Node(*this);
}

bool Node::addChild(std::shared_ptr<Node> child, Predicate predicate)
{
    std::lock_guard<const Lock> guard(lock);
    std::shared_ptr<Node> last = children.empty() ? nullptr : children.back();
    return insertChild(std::move(child), std::move(last), true, std::move(predicate));
}

bool Node::insertChild(std::shared_ptr<Node> child, std::shared_ptr<Node> sibling, bool after, Predicate predicate)
{
    // The predicate runs before the lock is taken, and it runs even when the call is then refused
    // for another reason.
    const bool allowed = !predicate || predicate();

    std::lock_guard<const Lock> guard(lock);
    if (!allowed || !child || child == sibling || child->getUid() == getUid() || childSet.count(child) != 0)
        return false;

    // Example with children [A, B]: sibling B with after set appends without a search, sibling A
    // without after inserts before A, and a null sibling is refused. addChild passes the last
    // child with after set, or null when there are no children.
    auto position = children.cend();
    if (children.empty()) {
        if (sibling)
            return false;
    } else if (!(after && sibling == children.back())) {
        if (!sibling)
            return false;
        const auto found = itByPtr<Node>(children, sibling.get());
        if (found == children.cend())
            return false;
        position = after ? std::next(found) : found;
    }

    children.insert(position, child);
    childrenById.emplace(child->getUid(), child);
    childSet.insert(child);
    // The parent links are overwritten, so they name the parent that accepted the child last.
    child->parent.store(this);
    child->parentUid.store(getUid());
    // The index is set only on a root or a linked node, so a tree without an index does no
    // linking.
    if (index)
        link(child, index);
    return true;
}

void Node::detach(const std::shared_ptr<Node>& child)
{
    // The child is unlinked before its entries are erased, while the caller still holds it.
    if (index)
        unlink(child, *index);
    Node* self = this;
    std::uint64_t selfUid = getUid();
    if (child->parent.compare_exchange_strong(self, nullptr))
        child->parentUid.compare_exchange_strong(selfUid, 0);
    childrenById.erase(child->getUid());
    childSet.erase(child);
    // childSet holds the child, so the search always finds it.
    children.erase(itByPtr<Node>(children, child.get()));
}

bool Node::removeChild(const std::shared_ptr<Node>& child)
{
    std::lock_guard<const Lock> guard(lock);
    if (!child || childSet.count(child) == 0)
        return false;
    detach(child);
    return true;
}

bool Node::removeChild(std::uint64_t uid)
{
    std::lock_guard<const Lock> guard(lock);
    for (const auto& child : children)
        if (child && child->getUid() == uid) {
            const std::shared_ptr<Node> keep = child; // detach erases the element child refers to
            detach(keep);
            return true;
        }
    return false;
}

void Node::setIndex(std::shared_ptr<NodeIndex> newIndex)
{
    std::lock_guard<const Lock> guard(lock);
    // Setting the same index again leaves every link count as it is.
    if (index == newIndex)
        return;
    if (const std::shared_ptr<NodeIndex> previous = std::move(index))
        for (const auto& child : children)
            unlink(child, *previous);
    index = std::move(newIndex);
    // The root counts as its own single link, but it is never inserted into the index.
    indexLinks = index ? 1 : 0;
    linkedIndex.store(index.get());
    if (index)
        for (const auto& child : children)
            link(child, index);
}

void Node::link(const std::shared_ptr<Node>& node, const std::shared_ptr<NodeIndex>& index)
{
    std::lock_guard<const Lock> guard(node->lock);
    // A node keeps the index it is in; a second tree's index does not take it over.
    if (node->index && node->index != index)
        return;
    // Example: a node held by two linked parents counts 2, and removing it from one parent leaves
    // it indexed with a count of 1. Only the first link inserts the node and descends.
    if (node->indexLinks++ > 0)
        return;
    node->index = index;
    node->linkedIndex.store(index.get());
    index->insert(node->getUid(), node);
    for (const auto& child : node->children)
        link(child, index);
}

void Node::unlink(const std::shared_ptr<Node>& node, NodeIndex& index)
{
    std::lock_guard<const Lock> guard(node->lock);
    // A node that is in another index, or that is not linked at all, is left alone.
    if (node->index.get() != &index || node->indexLinks == 0)
        return;
    if (--node->indexLinks > 0)
        return;
    const std::shared_ptr<NodeIndex> keep = std::move(node->index); // index may be node's last owner
    node->linkedIndex.store(nullptr);
    // The node pointer is passed so that only this node's own entry is erased.
    index.erase(node->getUid(), node.get());
    for (const auto& child : node->children)
        unlink(child, index);
}

bool Node::hasNodeId(std::uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    return childrenById.count(uid) != 0;
}

} // namespace velmora
