/*
 * Checks the node tree: numbering, lookup, marks, moving nodes between parents, and who destroys
 * what. CountedNode adds to a counter when it dies, so a leaked node or one deleted twice gives a
 * wrong count. deleteChildren() destroys the whole subtree below a node, whereas destroying a node
 * by itself merely detaches its children, and the fixture's teardown relies on this difference.
 * The last test covers the reference a node holds on its attachment.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/CNode.h"
#include "framework/core/RefCountObject.h"

namespace {

// Counts destructions so that double deletes and leaks show.
class CountedNode : public CNode {
public:
    // The counter is optional; a node built without one, such as the strangers below, is not
    // counted.
    explicit CountedNode(const std::string& name, int* destroyed = nullptr) : destroyed_(destroyed) { setName(name); }
    ~CountedNode() override {
        if (destroyed_) ++*destroyed_;
    }

private:
    int* destroyed_;
};

// Builds a fresh tree of five heap nodes for each test. Every node has to hang below r when a test
// ends, or teardown will not free it.
class NodeTree : public ::testing::Test {
protected:
    // R: A (A1, A2), B
    NodeTree() {
        r->addChild(a);
        a->addChild(a1);
        a->addChild(a2);
        r->addChild(b);
    }
    ~NodeTree() override {
        // The children go first, because deleting r would leave them detached and unfreed. The
        // counter is still alive here, since members are destroyed after the destructor's body has
        // run.
        r->deleteChildren();
        delete r;
    }

    int destroyed = 0;
    CNode* r = new CountedNode("R", &destroyed);
    CNode* a = new CountedNode("A", &destroyed);
    CNode* a1 = new CountedNode("A1", &destroyed);
    CNode* a2 = new CountedNode("A2", &destroyed);
    CNode* b = new CountedNode("B", &destroyed);
};

TEST_F(NodeTree, NumbersNodesAndLeavesDepthFirst) {
    // The root itself has no number: A is 0, A1 is 1, A2 is 2 and B is 3. Past the last one the
    // result is null.
    EXPECT_EQ(r->getNode(0), a);
    EXPECT_EQ(r->getNode(1), a1);
    EXPECT_EQ(r->getNode(2), a2);
    EXPECT_EQ(r->getNode(3), b);
    EXPECT_EQ(r->getNode(4), nullptr);
    EXPECT_EQ(r->getLeaf(0), a1);
    EXPECT_EQ(r->getLeaf(1), a2);
    EXPECT_EQ(r->getLeaf(2), b);
    EXPECT_EQ(r->getLeaf(3), nullptr);
    EXPECT_EQ(r->getDescendantCount(), 4);
    EXPECT_EQ(r->getLeafCount(), 3);
    EXPECT_EQ(r->getIndex(b), 3);
    EXPECT_EQ(r->getIndex(a2), 2);
    EXPECT_EQ(r->getIndex(a), 0);
    CountedNode stranger("S");
    // A node outside the tree gives 0 as well, the same as the first descendant, so 0 does not
    // prove that the node was found.
    EXPECT_EQ(r->getIndex(&stranger), 0);
    EXPECT_EQ(a2->getDepth(), 2);
    EXPECT_EQ(r->getDepth(), 0);
    // A node without children does not count itself as a leaf.
    EXPECT_EQ(b->getLeafCount(), 0);
    EXPECT_EQ(b->getNode(0), nullptr);
}

TEST_F(NodeTree, FindsByPathAndName) {
    EXPECT_EQ(a2->getNodePath(), "R/A/A2");
    EXPECT_EQ(r->findByPath("A/A2"), a2);
    EXPECT_EQ(r->findByPath("A\\A2"), a2);
    EXPECT_EQ(r->findByPath("A/X"), nullptr);
    // The walk ends at a node that has no children and returns it, even though part of the path is
    // left. Under A, which has children, an unknown name gives null.
    EXPECT_EQ(r->findByPath("B/X"), b);  // B has no children
    EXPECT_EQ(r->findByPath("A"), a);
    EXPECT_EQ(r->findByPath(""), nullptr);
    EXPECT_EQ(r->getChildByName("B"), b);
    EXPECT_EQ(r->getChildByName("b"), nullptr);
    EXPECT_EQ(r->findByName("A2"), a2);
    EXPECT_EQ(r->findByName("R"), r);
    EXPECT_EQ(r->findByName("Z"), nullptr);
}

TEST_F(NodeTree, MarksAndScanState) {
    a->setMarked(true);
    a2->setMarked(true);
    // Both A and A2 are marked, and the deeper one wins.
    EXPECT_EQ(r->findMarked(), a2);  // descendants first
    EXPECT_TRUE(r->hasMarked());
    r->setMarkedRecursive(false);
    EXPECT_FALSE(r->hasMarked());
    EXPECT_EQ(r->findMarked(), nullptr);

    for (CNode* node : {r, a, a1, a2, b}) node->setScanComplete(1);
    EXPECT_FALSE(r->isScanPending());
    a1->setScanComplete(0);
    EXPECT_TRUE(r->isScanPending());
    a1->setContainer(false);  // a file never waits for a scan
    EXPECT_FALSE(r->isScanPending());
}

TEST_F(NodeTree, DeleteChildrenDestroysEachNodeOnce) {
    r->deleteChildren();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(r->getChildCount(), 0);
}

TEST_F(NodeTree, RemoveChildLeavesOthersInOrder) {
    CountedNode stranger("S");
    r->removeChild(&stranger);
    EXPECT_EQ(r->getChildCount(), 2);
    r->removeChild(a);
    EXPECT_EQ(r->getChildCount(), 1);
    EXPECT_EQ(r->getChild(0), b);
    EXPECT_EQ(a->getParent(), nullptr);
    // Puts A back so that teardown frees it. It joins at the end, so the order is now B, A.
    r->addChild(a);
    EXPECT_EQ(r->getChild(1), a);
}

TEST_F(NodeTree, AddingANodeWithAParentMovesIt) {
    b->addChild(a1);  // still in A's list before: must leave it
    EXPECT_EQ(a->getChildCount(), 1);
    EXPECT_EQ(a->getChild(0), a2);
    EXPECT_EQ(a1->getParent(), b);
    EXPECT_EQ(a1->getNodePath(), "R/B/A1");
    // Either call would close a cycle, and walks or deletion would then not end. Both are ignored,
    // and the child count and parent stay as they were.
    r->addChild(r);  // never its own child
    a->addChild(r);  // nor its ancestor's
    EXPECT_EQ(r->getChildCount(), 2);
    EXPECT_EQ(r->getParent(), nullptr);
    r->deleteChildren();  // under the address sanitizer a double delete would show here
    // A, A1, A2 and B; r dies in teardown, after this check.
    EXPECT_EQ(destroyed, 4);
}

TEST_F(NodeTree, SetChildGrowsReplacesAndKeepsItself) {
    // C and D get a counter of their own, so their deaths are not mixed up with those of the
    // fixture's nodes.
    int extra = 0;
    CNode* c = new CountedNode("C", &extra);
    // The list held A and B at 0 and 1. Position 5 stretches it to six entries, with 2 to 4 null.
    r->setChild(c, 5);
    ASSERT_EQ(r->getChildCount(), 6);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(r->getChild(i), nullptr);
    EXPECT_EQ(r->getChild(5), c);
    EXPECT_EQ(c->getParent(), r);
    // Walks pass over the empty positions.
    EXPECT_EQ(r->getDescendantCount(), 5);
    // The numbers run A, A1, A2, B, C, so C is 4 in spite of the gap before it. The leaves are A1,
    // A2, B and C.
    EXPECT_EQ(r->getNode(4), c);
    EXPECT_EQ(r->getLeafCount(), 4);

    r->setChild(c, 5);  // the same node again: nothing is destroyed
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(r->getChild(5), c);

    CNode* d = new CountedNode("D", &extra);
    r->setChild(d, 5);  // replaces (and destroys) C
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(r->getChild(5), d);

    r->setChild(d, 2);  // moving within the list leaves its old place empty
    EXPECT_EQ(r->getChild(2), d);
    EXPECT_EQ(r->getChild(5), nullptr);

    // A1 leaves A here, which is why replacing A below destroys two nodes and not three.
    r->setChild(a1, 3);  // taken from A
    EXPECT_EQ(a->getChildCount(), 1);
    EXPECT_EQ(a1->getParent(), r);

    // B moves from position 1 to 0, so A is destroyed and position 1 becomes null.
    r->setChild(b, 0);  // replaces A with its subtree
    EXPECT_EQ(destroyed, 2);  // A and A2
    EXPECT_EQ(r->getChild(0), b);
    EXPECT_EQ(r->getChild(1), nullptr);
    r->deleteChildren();
    EXPECT_EQ(extra, 2);
}

TEST(Node, DestroyingANodeDetachesItAndItsChildren) {
    CNode parent;
    CNode* middle = new CNode;
    CNode child;
    parent.addChild(middle);
    middle->addChild(&child);
    // `child` is on the stack: had the node deleted its children, this would free memory that did
    // not come from new.
    delete middle;
    EXPECT_EQ(parent.getChildCount(), 0);
    EXPECT_EQ(child.getParent(), nullptr);
}

class Counted : public RefCountObject {
public:
    explicit Counted(bool* deleted) : deleted_(deleted) {}
    ~Counted() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST(Node, HoldsOneReferenceOnItsAttachmentAndItsAttributes) {
    bool deleted = false;
    auto* object = new Counted(&deleted);
    {
        CNode node;
        node.setAttachment(object);
        // One reference belongs to the creator and one to the node. Attaching the same object
        // again must neither add one nor drop the last.
        EXPECT_EQ(object->getRefCount(), 2);
        node.setAttachment(object);
        EXPECT_EQ(object->getRefCount(), 2);
        // Gives up the creator's reference; from here on the node alone keeps the object alive,
        // until the end of the block.
        object->release();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(node.getAttachment(), object);

        node.setAttribute("Category", "Pad");
        node.setAttribute("Category", "Lead");
        EXPECT_EQ(node.getAttribute("Category"), "Lead");
        EXPECT_EQ(node.getAttribute("Author"), "");
        // Setting an attribute twice replaces its value, and asking for an unknown one does not
        // add it.
        EXPECT_EQ(node.getAttributes().size(), 1u);
        EXPECT_TRUE(node.isRenamable());
        EXPECT_TRUE(node.isRemovable());
        EXPECT_TRUE(node.isContainer());
        EXPECT_EQ(node.isScanComplete(), 0);
        EXPECT_EQ(node.getUserData(), nullptr);
    }
    EXPECT_TRUE(deleted);
}

}  // namespace
