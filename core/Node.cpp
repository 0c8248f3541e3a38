#include "core/Node.h"

#include <iterator>

namespace velmora {

Node::Node() = default;

Node::Node(const Node& other) : Uid(other)
{
    std::lock_guard<const Lock> guard(other.lock);
    for (const auto& child : other.children)
        if (child)
            if (Node* copy = child->clone(false))
                addChild(std::shared_ptr<Node>(copy));
}

Node::~Node()
{
    parent.store(nullptr);
    for (const auto& child : children) {
        Node* self = this;
        if (child)
            child->parent.compare_exchange_strong(self, nullptr);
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
    const bool allowed = !predicate || predicate();

    std::lock_guard<const Lock> guard(lock);
    if (!allowed || !child || child == sibling || child->getUid() == getUid() || childSet.count(child) != 0)
        return false;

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
    child->parent.store(this);
    return true;
}

void Node::detach(const std::shared_ptr<Node>& child)
{
    Node* self = this;
    child->parent.compare_exchange_strong(self, nullptr);
    childrenById.erase(child->getUid());
    childSet.erase(child);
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

bool Node::hasNodeId(std::uint64_t uid) const
{
    std::lock_guard<const Lock> guard(lock);
    return childrenById.count(uid) != 0;
}

} // namespace velmora
