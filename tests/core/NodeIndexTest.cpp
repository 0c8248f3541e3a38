#include "core/Node.h"
#include "core/NodeIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmora {
namespace {

// What a walk of the tree finds for every UID below root.
std::unordered_map<std::uint64_t, std::shared_ptr<Node>> walk(const Node& root)
{
    std::unordered_map<std::uint64_t, std::shared_ptr<Node>> found;
    for (auto& node : root.getDescendants<Node>())
        found.emplace(node->getUid(), node);
    return found;
}

// The index answers every UID ever made, and some never made, as the walk does.
void expectAgreement(const Node& root, const NodeIndex& index, const std::vector<std::shared_ptr<Node>>& all,
                     const char* when)
{
    const auto walked = walk(root);
    EXPECT_EQ(index.size(), walked.size()) << when;
    for (const auto& node : all)
    {
        const auto expected = walked.count(node->getUid()) ? walked.at(node->getUid()) : nullptr;
        ASSERT_EQ(index.find(node->getUid()), expected) << when << ": UID " << node->getUid();
    }
    EXPECT_EQ(index.find(0), nullptr) << when;
    EXPECT_EQ(index.find(root.getUid()), nullptr) << when << ": the root is not in its index";
    EXPECT_EQ(index.find(Uid::getNextId() + 1000), nullptr) << when;
}

// Random changes of a tree: adds under any node (also a node already held elsewhere, which then
// has two parents), inserts, removals by pointer and by UID, removal of whole subtrees, clearing a
// node, and relinking the root.
class RandomTree
{
public:
    explicit RandomTree(unsigned seed) : random(seed) {}

    void step(Node& root, const std::shared_ptr<NodeIndex>& index)
    {
        const int action = pick(0, 9);
        std::shared_ptr<Node> parent = anyNode(root);
        Node& into = parent ? *parent : root;
        if (action <= 3)
        {
            // Mostly new nodes; sometimes one that exists (moved or shared), so subtrees enter.
            std::shared_ptr<Node> child = (pick(0, 3) == 0 && !all.empty()) ? all[pick(0, all.size() - 1)]
                                                                              : make();
            // Edges only ever go from an older node to a newer one: no cycles, and locks are
            // always taken in one order (which ThreadSanitizer checks across the whole run).
            if (child->getUid() <= into.getUid())
                return;
            into.addChild(child);
        }
        else if (action == 4)
        {
            const auto first = into.getChildByIndex<Node>(0);
            into.insertChild(make(), first, pick(0, 1) == 1);
        }
        else if (action <= 6)
        {
            const auto children = into.getChildren<Node>();
            if (!children.empty())
                into.removeChild(children[pick(0, children.size() - 1)]);
        }
        else if (action == 7)
        {
            const auto children = into.getChildren<Node>();
            if (!children.empty())
                into.removeChild(children[pick(0, children.size() - 1)]->getUid());
        }
        else if (action == 8)
        {
            for (const auto& child : into.getChildren<Node>())
                into.removeChild(child);
        }
        else if (pick(0, 4) == 0)
        {
            // Reset: unlink and link the whole tree again.
            root.setIndex(nullptr);
            root.setIndex(index);
        }
    }

    std::vector<std::shared_ptr<Node>> all;

private:
    std::size_t pick(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random);
    }

    std::shared_ptr<Node> make()
    {
        all.push_back(std::make_shared<Node>());
        return all.back();
    }

    // A node of the tree, or null for the root.
    std::shared_ptr<Node> anyNode(const Node& root)
    {
        const auto nodes = root.getDescendants<Node>();
        if (nodes.empty() || pick(0, 4) == 0)
            return nullptr;
        return nodes[pick(0, nodes.size() - 1)];
    }

    std::mt19937 random;
};

// Threads that look UIDs up in an index until stopped, counting answers of another UID.
class Readers
{
public:
    Readers(const NodeIndex& index, const std::vector<std::uint64_t>& uids, int count)
    {
        for (int r = 0; r < count; ++r)
            threads.emplace_back([this, &index, &uids, r] {
                std::size_t i = static_cast<std::size_t>(r);
                while (!done.load())
                {
                    const std::uint64_t uid = uids[i++ % uids.size()];
                    if (const auto node = index.find(uid); node && node->getUid() != uid)
                        ++wrong;
                }
            });
    }
    ~Readers() { stop(); }

    // Stops the threads; the wrong answers they saw.
    int stop()
    {
        done = true;
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
        return wrong.load();
    }

private:
    std::atomic<bool> done{ false };
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> threads;
};

TEST(NodeIndex, LinkedRootIndexesItsSubtreeAndFollowsAddsAndRemoves)
{
    Node root;
    auto a = std::make_shared<Node>();
    auto b = std::make_shared<Node>();
    auto c = std::make_shared<Node>();
    a->addChild(b);
    root.addChild(a);

    auto index = std::make_shared<NodeIndex>();
    root.setIndex(index);
    EXPECT_EQ(index->find(a->getUid()), a);
    EXPECT_EQ(index->find(b->getUid()), b);

    b->addChild(c); // below a linked node, added without the root's knowledge
    EXPECT_EQ(index->find(c->getUid()), c);

    root.removeChild(a);
    EXPECT_EQ(index->find(a->getUid()), nullptr);
    EXPECT_EQ(index->find(c->getUid()), nullptr) << "a removed subtree leaves with its root";
    EXPECT_EQ(index->size(), 0u);
}

TEST(NodeIndex, NodeWithTwoParentsStaysUntilTheLastLinkedParentLetsGo)
{
    Node root;
    auto index = std::make_shared<NodeIndex>();
    root.setIndex(index);
    auto first = std::make_shared<Node>();
    auto second = std::make_shared<Node>();
    auto shared = std::make_shared<Node>();
    root.addChild(first);
    root.addChild(second);
    first->addChild(shared);
    second->addChild(shared);

    first->removeChild(shared);
    EXPECT_EQ(index->find(shared->getUid()), shared);
    root.removeChild(second);
    EXPECT_EQ(index->find(shared->getUid()), nullptr);
}

TEST(NodeIndex, UnlinkedRootEmptiesItsIndexAndFreedNodesAreNotKept)
{
    Node root;
    auto index = std::make_shared<NodeIndex>();
    root.setIndex(index);
    std::weak_ptr<Node> gone;
    {
        auto child = std::make_shared<Node>();
        gone = child;
        root.addChild(child);
        root.removeChild(child);
    }
    EXPECT_TRUE(gone.expired()) << "the index holds no node alive";

    auto kept = std::make_shared<Node>();
    root.addChild(kept);
    root.setIndex(nullptr);
    EXPECT_EQ(index->find(kept->getUid()), nullptr);
    EXPECT_EQ(index->size(), 0u);
}

TEST(NodeIndex, AgreesWithAWalkAfterRandomChanges)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        Node root;
        auto index = std::make_shared<NodeIndex>();
        root.setIndex(index);
        RandomTree tree(seed);
        for (int round = 0; round < 40; ++round)
        {
            for (int i = 0; i < 10; ++i)
                tree.step(root, index);
            expectAgreement(root, *index, tree.all, ("seed " + std::to_string(seed)).c_str());
            if (HasFatalFailure())
                return;
        }
    }
}

// Lookups beside changes: every answer is a node of the asked UID, and once the changes stop the
// index agrees with a walk again. Run under ThreadSanitizer with the concurrency tests.
TEST(NodeIndex, LookupsBesideChangesStayConsistent)
{
    Node root;
    auto index = std::make_shared<NodeIndex>();
    root.setIndex(index);
    RandomTree tree(99);
    for (int i = 0; i < 50; ++i)
        tree.step(root, index);
    std::vector<std::uint64_t> uids;
    for (const auto& node : tree.all)
        uids.push_back(node->getUid());
    for (int i = 0; i < 200; ++i)
        uids.push_back(Uid::getNextId());

    Readers readers(*index, uids, 3);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < until; ++i)
        tree.step(root, index);
    EXPECT_EQ(readers.stop(), 0);
    expectAgreement(root, *index, tree.all, "after the concurrent changes");
}

// Many lookups of an unchanged index go through its read-only copy; every later change still
// shows at once, and the copy of one index never answers for another.
TEST(NodeIndex, LookupsAfterManyLookupsFollowEveryChange)
{
    Node rootA;
    Node rootB;
    auto indexA = std::make_shared<NodeIndex>();
    auto indexB = std::make_shared<NodeIndex>();
    rootA.setIndex(indexA);
    rootB.setIndex(indexB);
    std::vector<std::shared_ptr<Node>> nodesA;
    for (int i = 0; i < 100; ++i)
    {
        nodesA.push_back(std::make_shared<Node>());
        rootA.addChild(nodesA.back());
    }
    auto inB = std::make_shared<Node>();
    rootB.addChild(inB);

    const auto manyLookups = [&] {
        for (int round = 0; round < 10; ++round)
            for (const auto& node : nodesA)
                ASSERT_EQ(indexA->find(node->getUid()), node);
    };
    manyLookups();
    EXPECT_EQ(indexB->find(nodesA[0]->getUid()), nullptr) << "the other index's copy answered";
    EXPECT_EQ(indexB->find(inB->getUid()), inB);

    manyLookups();
    rootA.removeChild(nodesA[5]);
    EXPECT_EQ(indexA->find(nodesA[5]->getUid()), nullptr) << "removed after the copy was made";
    auto added = std::make_shared<Node>();
    nodesA[7]->addChild(added);
    EXPECT_EQ(indexA->find(added->getUid()), added) << "added after the copy was made";
    EXPECT_EQ(indexA->find(Uid::getNextId() + 1000), nullptr);

    nodesA.erase(nodesA.begin() + 5);
    manyLookups();
    rootA.setIndex(nullptr);
    EXPECT_EQ(indexA->find(nodesA[0]->getUid()), nullptr) << "unlinked after the copy was made";
}

// Lookups on other threads while the tree changes in bursts with pauses between them, so that the
// readers build and use read-only copies that later changes make stale. Every answer is a node of
// the asked UID, a node found after a burst was in the tree at its end, and the index agrees with
// a walk at the end.
TEST(NodeIndex, LookupsThroughReadOnlyCopiesBesideChanges)
{
    Node root;
    auto index = std::make_shared<NodeIndex>();
    root.setIndex(index);
    RandomTree tree(7);
    for (int i = 0; i < 50; ++i)
        tree.step(root, index);
    std::vector<std::uint64_t> uids;
    for (const auto& node : tree.all)
        uids.push_back(node->getUid());
    for (int i = 0; i < 50; ++i)
        uids.push_back(Uid::getNextId());

    Readers readers(*index, uids, 2);
    int wrong = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int burst = 0; burst < 30 && std::chrono::steady_clock::now() < until; ++burst)
    {
        for (int i = 0; i < 5; ++i)
            tree.step(root, index);
        // This thread's own answers right after the burst: exactly the tree's.
        const auto walked = walk(root);
        for (const auto& node : tree.all)
            if (walked.count(node->getUid()) == 0 && index->find(node->getUid()) != nullptr)
                ++wrong;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(readers.stop(), 0);
    EXPECT_EQ(wrong, 0) << "found after the burst that removed it";
    expectAgreement(root, *index, tree.all, "after the bursts of changes");
}

} // namespace
} // namespace velmora
