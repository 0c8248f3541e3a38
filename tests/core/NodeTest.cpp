/*
 * Tests the child list of Node: adding and inserting children with their order and refusals,
 * lookups and removal limited to direct children, and queries filtered by dynamic type. They also
 * cover siblings, pre-order descendants, deep copies with fresh UIDs and how the parent link
 * behaves under several parents and destruction. The last test runs queries from two threads while
 * the tree changes. Trees are built from shared_ptr children made by make(), and orders are
 * compared as UID vectors.
 */
#include "core/Node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

// Two node kinds for the typed queries; each clones to its own type.
struct Cabinet : Node
{
    // Copy-constructs through Node's copy constructor, so the clone keeps this dynamic type; the
    // bool argument is not used here.
    Node* clone(bool) const override { return new Cabinet(*this); }
};
struct Grid : Node
{
    Node* clone(bool) const override { return new Grid(*this); }
};

// Default-constructed node of type T, owned by a shared_ptr as addChild and insertChild take it.
template <typename T = Node>
std::shared_ptr<T> make()
{
    return std::make_shared<T>();
}

// Collects the UIDs in deque order, so comparing with an expected vector checks both the members
// and their order.
template <typename T>
std::vector<std::uint64_t> idsOf(const std::deque<std::shared_ptr<T>>& nodes)
{
    std::vector<std::uint64_t> ids;
    for (const auto& n : nodes)
        ids.push_back(n->getUid());
    return ids;
}

} // namespace

TEST(Node, AddChildAppendsOnceAndSetsTheParent)
{
    Node root;
    auto a = make();
    auto b = make();
    // addChild returns true only when the child is newly stored.
    EXPECT_TRUE(root.addChild(a));
    EXPECT_TRUE(root.addChild(b));
    EXPECT_FALSE(root.addChild(a)) << "a child already held";
    // Children keep insertion order: a first, then b.
    EXPECT_EQ((std::vector<std::uint64_t>{ a->getUid(), b->getUid() }), root.getChildrenIds<Node>());
    EXPECT_EQ(&root, a->getParent());
}

TEST(Node, RefusesEmptyChildAndItself)
{
    auto root = make();
    EXPECT_FALSE(root->addChild(nullptr));
    // root is a shared_ptr here so that it can be offered as its own child.
    EXPECT_FALSE(root->addChild(root));
    EXPECT_TRUE(root->getChildren<Node>().empty());
    EXPECT_EQ(nullptr, root->getParent());
}

// The predicate is a callback with no arguments; returning false refuses the add.
TEST(Node, PredicateIsCalledOncePerCallAndCanVeto)
{
    Node root;
    int calls = 0;
    bool answer = false;
    const auto predicate = [&] { ++calls; return answer; };
    auto child = make();

    // A vetoed add leaves the child unattached.
    EXPECT_FALSE(root.addChild(child, predicate));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, child->getParent());

    answer = true;
    EXPECT_TRUE(root.addChild(child, predicate));
    EXPECT_EQ(2, calls);

    EXPECT_FALSE(root.addChild(child, predicate)) << "refused as a duplicate";
    // With answer true the third call still fails, because the child is already held, yet calls
    // reaches 3.
    EXPECT_EQ(3, calls) << "called even when the call is refused for another reason";
}

TEST(Node, InsertChildPlacesBeforeOrAfterTheSibling)
{
    Node root;
    auto a = make(), b = make(), c = make(), d = make();
    // Trace of the order: [] then [a], then b before a gives [b, a], then c after b gives [b, c,
    // a], then d after a gives [b, c, a, d].
    ASSERT_TRUE(root.insertChild(a, nullptr, false)); // empty node, no sibling: append
    ASSERT_TRUE(root.insertChild(b, a, false));       // before a
    ASSERT_TRUE(root.insertChild(c, b, true));        // directly after b, not at the end
    ASSERT_TRUE(root.insertChild(d, a, true));        // after the last child: append
    EXPECT_EQ((std::vector<std::uint64_t>{ b->getUid(), c->getUid(), a->getUid(), d->getUid() }),
              root.getChildrenIds<Node>());
}

TEST(Node, InsertChildRefusals)
{
    Node root;
    auto first = make();
    ASSERT_TRUE(root.addChild(first));
    auto stranger = make();
    auto child = make();

    // A null sibling is accepted only when the node has no children, as on the first insert above.
    EXPECT_FALSE(root.insertChild(child, nullptr, true)) << "null sibling while there are children";
    EXPECT_FALSE(root.insertChild(child, stranger, false)) << "sibling that is not a child";
    EXPECT_FALSE(root.insertChild(first, first, false)) << "child equal to the sibling";
    // The temporary Node has no children, so any sibling is refused.
    EXPECT_FALSE(Node().insertChild(child, first, false)) << "sibling given to a node without children";
    // After the four refusals root still holds only first, and child has no parent.
    EXPECT_EQ(1u, root.getChildren<Node>().size());
    EXPECT_EQ(nullptr, child->getParent());
}

TEST(Node, LookupsAndRemovalSeeDirectChildrenOnly)
{
    Node root;
    auto child = make(), grandchild = make();
    root.addChild(child);
    child->addChild(grandchild);

    // hasNodeId, getChild and removeChild look only at direct children; the grandchild is
    // invisible to root.
    EXPECT_TRUE(root.hasNodeId(child->getUid()));
    EXPECT_FALSE(root.hasNodeId(grandchild->getUid()));
    EXPECT_EQ(child, root.getChild<Node>(child->getUid()));
    EXPECT_EQ(nullptr, root.getChild<Node>(grandchild->getUid()));
    EXPECT_FALSE(root.removeChild(grandchild->getUid()));
    EXPECT_FALSE(root.removeChild(grandchild));
    // The failed removal leaves the grandchild's link to child intact.
    EXPECT_EQ(child.get(), grandchild->getParent());
}

TEST(Node, RemoveChildDetachesFromAllIndexes)
{
    Node root;
    auto a = make(), b = make(), c = make();
    root.addChild(a);
    root.addChild(b);
    root.addChild(c);

    // Removal works by UID or by pointer; both clear the parent link and the UID index.
    EXPECT_TRUE(root.removeChild(b->getUid()));
    EXPECT_TRUE(root.removeChild(a));
    EXPECT_FALSE(root.removeChild(a));
    // An empty shared_ptr is refused, not treated as a match.
    EXPECT_FALSE(root.removeChild(std::shared_ptr<Node>()));
    EXPECT_EQ(nullptr, a->getParent());
    EXPECT_EQ(nullptr, b->getParent());
    EXPECT_FALSE(root.hasNodeId(a->getUid()));
    EXPECT_EQ((std::vector<std::uint64_t>{ c->getUid() }), root.getChildrenIds<Node>());
    // After removal, the duplicate check no longer sees a.
    EXPECT_TRUE(root.addChild(a)) << "a removed child can be added again";
}

TEST(Node, TypedQueriesFilterByDynamicType)
{
    Node root;
    // All three are stored as shared_ptr<Node>, so the filter has to go by the dynamic type.
    std::shared_ptr<Node> cab1 = make<Cabinet>(), grid = make<Grid>(), cab2 = make<Cabinet>();
    root.addChild(cab1);
    root.addChild(grid);
    root.addChild(cab2);

    EXPECT_EQ((std::vector<std::uint64_t>{ cab1->getUid(), cab2->getUid() }), idsOf(root.getChildren<Cabinet>()));
    EXPECT_EQ((std::vector<std::uint64_t>{ cab1->getUid(), cab2->getUid() }), root.getChildrenIds<Cabinet>());
    EXPECT_EQ(nullptr, root.getChild<Cabinet>(grid->getUid()));
    EXPECT_EQ(grid, root.getChild<Grid>(grid->getUid()));
    // getChildByIndex counts positions over all children, then checks the type: position 1 is the
    // Grid.
    EXPECT_EQ(grid, root.getChildByIndex<Grid>(1));
    EXPECT_EQ(nullptr, root.getChildByIndex<Cabinet>(1)) << "positions count every child";
    EXPECT_EQ(nullptr, root.getChildByIndex<Node>(3)) << "index equal to the child count";
}

TEST(Node, GetSiblingsExcludesItselfAndNeedsAParent)
{
    Node root;
    // a and c are plain nodes, b is a Cabinet, so the typed query below returns only b.
    std::shared_ptr<Node> a = make(), b = make<Cabinet>(), c = make();
    EXPECT_TRUE(a->getSiblings<Node>(false).empty()) << "a root";
    root.addChild(a);
    EXPECT_TRUE(a->getSiblings<Node>(false).empty()) << "an only child";
    root.addChild(b);
    root.addChild(c);
    // b's siblings are a and c, in child order, with b itself left out.
    EXPECT_EQ((std::vector<std::uint64_t>{ a->getUid(), c->getUid() }), idsOf(b->getSiblings<Node>(true)));
    EXPECT_EQ((std::vector<std::uint64_t>{ b->getUid() }), idsOf(c->getSiblings<Cabinet>(false)));
}

TEST(Node, GetDescendantsIsDepthFirstPreOrder)
{
    Node root;
    std::shared_ptr<Node> a = make(), a1 = make<Cabinet>(), a2 = make(), b = make<Cabinet>(), a2x = make<Cabinet>();
    root.addChild(a);
    a->addChild(a1);
    a->addChild(a2);
    a2->addChild(a2x);
    root.addChild(b);

    // Pre-order trace: a, then a's children a1 and a2, then a2's child a2x, then b.
    EXPECT_EQ((std::vector<std::uint64_t>{ a->getUid(), a1->getUid(), a2->getUid(), a2x->getUid(), b->getUid() }),
              idsOf(root.getDescendants<Node>()));
    // A Cabinet below a plain node is found too.
    EXPECT_EQ((std::vector<std::uint64_t>{ a1->getUid(), a2x->getUid(), b->getUid() }),
              idsOf(root.getDescendants<Cabinet>()));
}

TEST(Node, CopyClonesTheSubtreeInOrderWithNewIds)
{
    Node original;
    std::shared_ptr<Node> a = make<Cabinet>(), b = make<Grid>(), c = make<Cabinet>(), b1 = make<Cabinet>();
    original.addChild(a);
    original.addChild(b);
    original.addChild(c);
    b->addChild(b1);

    const Node copy(original);
    // The copy gets a fresh UID; UIDs made later compare greater.
    EXPECT_GT(copy.getUid(), original.getUid());
    // A copy starts as a root even though its children point back to it.
    EXPECT_EQ(nullptr, copy.getParent());
    const auto children = copy.getChildren<Node>();
    ASSERT_EQ(3u, children.size());
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Cabinet>(children[0]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Grid>(children[1]));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<Cabinet>(children[2]));
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(&copy, children[i]->getParent()) << "child " << i;
        // Each cloned child has a UID not held by the original, so children are cloned, not
        // shared.
        EXPECT_FALSE(original.hasNodeId(children[i]->getUid())) << "child " << i << " has a new UID";
    }
    const auto grandchildren = children[1]->getChildren<Cabinet>();
    ASSERT_EQ(1u, grandchildren.size());
    // The grandchild is cloned too, so the copy is deep.
    EXPECT_NE(b1, grandchildren[0]);
    EXPECT_EQ(3u, original.getChildren<Node>().size()) << "the source keeps its children";
}

TEST(Node, CloneOfAPlainNodeCopiesTheSubtree)
{
    Node original;
    original.addChild(make<Cabinet>());
    // clone returns a raw owning pointer; the unique_ptr deletes it.
    const std::unique_ptr<Node> clone(original.clone(true));
    EXPECT_EQ(1u, clone->getChildren<Cabinet>().size());
}

// A child taken by a second parent stays the first parent's child; letting go of it there, or
// destroying the first parent, must not clear the link to the second.
TEST(Node, ParentLinkNamesTheNewestParentAndSurvivesTheOlderOne)
{
    // Each node here is owned only by its shared_ptr, so reset() destroys it.
    auto older = make(), newer = make(), child = make();
    older->addChild(child);
    newer->addChild(child);
    EXPECT_EQ(newer.get(), child->getParent());
    EXPECT_TRUE(older->removeChild(child));
    EXPECT_EQ(newer.get(), child->getParent());

    // older still held child in its list until the removal; adding it again makes older the named
    // parent.
    older->addChild(child); // now older is named
    // A change to the other parent's children does not move the link.
    newer->addChild(make());
    EXPECT_EQ(older.get(), child->getParent());
    // child stays alive through newer's list, while its link is cleared.
    older.reset();
    EXPECT_EQ(nullptr, child->getParent()) << "destroying the named parent clears the link";
    auto third = make();
    third->addChild(child);
    // newer still lists child, but third is the named parent, so destroying newer leaves the link.
    newer.reset();
    EXPECT_EQ(third.get(), child->getParent()) << "destroying a parent that is not named leaves the link";
}

TEST(Node, DestroyingAParentMakesHeldChildrenRoots)
{
    auto child = make();
    {
        Node parent;
        parent.addChild(child);
    }
    // The child outlives the parent through its own shared_ptr and becomes a root without
    // siblings.
    EXPECT_EQ(nullptr, child->getParent());
    EXPECT_TRUE(child->getSiblings<Node>(false).empty());
}

// getSiblings (child, then parent) and getDescendants (parent, then child) at once on the same
// pair, while the tree changes: must neither deadlock nor race.
TEST(Node, ConcurrentQueriesInBothLockDirections)
{
    // The main thread adds and removes children while two readers take the node locks in opposite
    // orders.
    auto root = make();
    auto child = make();
    root->addChild(child);
    child->addChild(make());
    std::atomic<bool> stop { false };

    std::thread siblings([&] {
        while (!stop)
            child->getSiblings<Node>(false);
    });
    std::thread descendants([&] {
        while (!stop)
            root->getDescendants<Node>();
    });
    for (int i = 0; i < 2000; ++i) {
        auto extra = make();
        root->addChild(extra);
        child->addChild(make());
        // Each loop leaves root with only child again and adds one child to child.
        root->removeChild(extra);
    }
    stop = true;
    siblings.join();
    descendants.join();
    EXPECT_EQ(1u, root->getChildren<Node>().size());
    // One grandchild from the setup plus one per loop: 1 + 2000 = 2001.
    EXPECT_EQ(2001u, child->getChildren<Node>().size());
}
