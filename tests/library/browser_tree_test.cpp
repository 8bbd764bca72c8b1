// The browser's view tree: mirroring the library under the type filter, the rows of open and
// closed folders, lookups, and what a row keeps (or must not keep) across rebuilds.
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "library/CFileBrowserNode.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/LibraryNodes.h"

using namespace librarytest;

namespace {

// A library tree in memory (nothing on disk is read):
//   /lib/A: a1.fxp, bank.fxb, a2.fxp, B/ (b1.fxp)
//   /lib/C: c1.fxp
//   d.fxp
class BrowserTree : public ::testing::Test {
protected:
    // The order of the addChild calls is the order the tests expect. A holds a1 at 0, bank at 1,
    // a2 at 2 and B at 3, and several expectations rely on those places.
    void SetUp() override {
        A = folder(&root, "/lib/A");
        a1 = file(A, "/lib/A/a1.fxp");
        bank = file(A, "/lib/A/bank.fxb");
        a2 = file(A, "/lib/A/a2.fxp");
        B = folder(A, "/lib/A/B");
        b1 = file(B, "/lib/A/B/b1.fxp");
        C = folder(&root, "/lib/C");
        c1 = file(C, "/lib/C/c1.fxp");
        d = file(&root, "/lib/d.fxp");
        view.syncFromLibrary(&root);
    }
    // Teardown runs against the order of building. The rows point at library nodes and the library
    // nodes were made with the codecs, so rows go first and codecs last.
    void TearDown() override {
        view.deleteChildren();
        root.deleteChildren();
        programs->release();
        banks->release();
    }

    CNode* folder(CNode* parent, const std::string& path) {
        auto* node = new CFolderNode(path);
        parent->addChild(node);
        return node;
    }
    CNode* file(CNode* parent, const std::string& path) {
        // The length test comes first because size() - 4 would wrap on a shorter path and make
        // compare throw. For "/lib/A/bank.fxb" (15 characters) the comparison starts at 11 and
        // finds ".fxb".
        const bool isBank = path.size() > 4 && path.compare(path.size() - 4, 4, ".fxb") == 0;
        CNode* node = isBank ? static_cast<CNode*>(new BankNode(banks, path)) : new PresetNode(programs, path);
        parent->addChild(node);
        return node;
    }
    // The view node that shows a library node, searched in the whole view tree.
    CFileBrowserNode* viewOf(CNode* libraryNode) {
        // Passing true collects rows inside closed folders too, so a null result means the node
        // has no row at all. Tests look rows up again after a sync, since a sync may have replaced
        // them.
        std::vector<CFileBrowserNode*> all;
        view.collectVisible(all, true);
        for (CFileBrowserNode* node : all)
            if (node->getLibraryNode() == libraryNode) return node;
        return nullptr;
    }
    // The names of the rows, in order.
    std::vector<std::string> rows(bool all = false) {
        std::vector<std::string> names;
        // The count and the lookup must get the same flag, or the row numbers would run past the
        // rows or miss some.
        for (int32_t row = 0; row < view.getVisibleCount(all); ++row) names.push_back(view.getVisibleNode(row, all)->getName());
        return names;
    }
    std::vector<std::string> childNames(CFileBrowserNode* node) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < node->getChildCount(); ++i) names.push_back(node->getChild(i)->getName());
        return names;
    }

    FXPCodec* programs = new FXPCodec(kOurID);
    FXBCodec* banks = new FXBCodec(kOurID);
    // The root is a member and not a heap node, so only its children are deleted in TearDown. It
    // gets no row itself: the rows start with A.
    CNode root;
    CNode *A, *a1, *bank, *a2, *B, *b1, *C, *c1, *d;
    CFileBrowserNode view;
};

TEST_F(BrowserTree, MirrorsTheShownChildrenInLibraryOrderEachOnce) {
    EXPECT_EQ(childNames(viewOf(A)), (std::vector<std::string>{"a1.fxp", "bank.fxb", "a2.fxp", "B"}));

    // Hiding the banks: the folder's view children are exactly the shown ones, in order, once.
    banks->setEnabled(false);
    view.syncFromLibrary(&root);
    EXPECT_EQ(childNames(viewOf(A)), (std::vector<std::string>{"a1.fxp", "a2.fxp", "B"}));
    // A set drops repeats. Were one file shown twice among three rows, it would hold two nodes and
    // the size check would fail.
    std::set<CNode*> shown;
    for (int32_t i = 0; i < viewOf(A)->getChildCount(); ++i) shown.insert(viewOf(A)->getChild(i)->getLibraryNode());
    EXPECT_EQ(shown.size(), 3u);

    // Hiding the programs as well leaves the folders (and only them).
    programs->setEnabled(false);
    view.syncFromLibrary(&root);
    // C stays although its only file is hidden: a folder is shown even when the filter leaves
    // nothing in it.
    EXPECT_EQ(rows(true), (std::vector<std::string>{"A", "B", "C"}));

    programs->setEnabled(true);
    banks->setEnabled(true);
    view.syncFromLibrary(&root);
    // The bank comes back between a1 and a2, not at the end, so a returning row takes its library
    // place.
    EXPECT_EQ(childNames(viewOf(A)), (std::vector<std::string>{"a1.fxp", "bank.fxb", "a2.fxp", "B"}));
}

TEST_F(BrowserTree, ARebuildKeepsOpenAndSelectedRowsOfTheSameNodesAndDropsThemWhenRowsGo) {
    viewOf(A)->setOpen(true);
    viewOf(a2)->setSelected(true);
    // The address is kept to compare objects: a new row with the same name and flags would not
    // pass.
    CFileBrowserNode* keptRow = viewOf(a2);
    view.syncFromLibrary(&root);
    EXPECT_TRUE(viewOf(A)->isOpen());
    EXPECT_EQ(viewOf(a2), keptRow);
    EXPECT_TRUE(viewOf(a2)->isSelected());

    // One shown child fewer than the view has: the folder's rows are made again, unselected.
    A->removeChild(a1);
    // removeChild only unlinks the node, so it is deleted here. Until the next sync the old row
    // still holds the freed address, and the sync must not read through it.
    delete a1;
    view.syncFromLibrary(&root);
    EXPECT_EQ(childNames(viewOf(A)), (std::vector<std::string>{"bank.fxb", "a2.fxp", "B"}));
    EXPECT_FALSE(viewOf(a2)->isSelected());
    EXPECT_TRUE(viewOf(A)->isOpen()) << "the folder's own row is kept";
}

TEST_F(BrowserTree, ANodeMadeWhereAFreedOneLayIsANewRow) {
    // All three flags are set away from what a new row should show, so state carried over from the
    // old row would be noticed below.
    viewOf(B)->setOpen(true);
    viewOf(B)->setSelected(true);
    viewOf(B)->setChanged(false);
    // The scanner frees a folder and makes another at the very same address.
    const int32_t place = A->getIndex(B);
    // B is the last of four children. Removing it and adding its successor therefore gives the
    // same parent, index and address, and nothing but the node's identity tells the two apart.
    ASSERT_EQ(A->getChild(3), B);
    A->removeChild(B);
    B->deleteChildren();
    // Calling the destructor directly ends the node but keeps its memory, so the placement new
    // below is certain to get the same address. The memory came from a CFolderNode, so the new one
    // fits and is later deleted normally.
    B->~CNode();
    CNode* again = new (static_cast<void*>(B)) CFolderNode("/lib/A/B");
    A->addChild(again);
    ASSERT_EQ(A->getChild(3), again);
    (void)place;

    view.syncFromLibrary(&root);
    CFileBrowserNode* row = viewOf(again);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isOpen());
    EXPECT_FALSE(row->isSelected());
    // The new folder is empty. A child here would be the old row of b1, whose library node has
    // been freed.
    EXPECT_EQ(row->getChildCount(), 0);
}

TEST_F(BrowserTree, RowsFollowOpenFoldersDepthFirst) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "C", "d.fxp"}));
    viewOf(A)->setOpen(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "a1.fxp", "bank.fxb", "a2.fxp", "B", "C", "d.fxp"}));
    viewOf(B)->setOpen(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "a1.fxp", "bank.fxb", "a2.fxp", "B", "b1.fxp", "C", "d.fxp"}));
    // A closed folder inside an open one is one row again; closing the outer hides both.
    viewOf(B)->setOpen(false);
    EXPECT_EQ(rows().size(), 7u);
    viewOf(A)->setOpen(false);
    // B is opened inside the closed A. That shows nothing now, but the state is kept and matters
    // once A is opened again further down.
    viewOf(B)->setOpen(true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "C", "d.fxp"}));
    EXPECT_EQ(rows(true), (std::vector<std::string>{"A", "a1.fxp", "bank.fxb", "a2.fxp", "B", "b1.fxp", "C", "c1.fxp",
                                                    "d.fxp"}));
    // Three rows are visible, at 0 to 2, so 3 is the first number past the end. Both ends give
    // null.
    EXPECT_EQ(view.getVisibleNode(3, false), nullptr);
    EXPECT_EQ(view.getVisibleNode(-1, true), nullptr);

    struct Case {
        CNode* node;
        int32_t row;
        int32_t rowWithAll;
    };
    // With all rows counted the order is A 0, a1 1, bank 2, a2 3, B 4, b1 5, C 6, c1 7, d 8. With
    // A and C closed just A, C and d remain, so d is row 2 and the nodes inside give -1.
    for (const Case& c : {Case{A, 0, 0}, Case{b1, -1, 5}, Case{c1, -1, 7}, Case{d, 2, 8}})
        EXPECT_EQ(std::make_pair(view.getVisibleIndex(viewOf(c.node), false), view.getVisibleIndex(viewOf(c.node), true)),
                  std::make_pair(c.row, c.rowWithAll))
            << c.node->getName();
    CFileBrowserNode stranger;
    EXPECT_EQ(view.getVisibleIndex(&stranger, true), -1);
    EXPECT_EQ(view.getVisibleIndex(nullptr, true), -1);

    // Leaves: rows that show no children.
    viewOf(A)->setOpen(true);
    // B is still open, so b1 counts. The closed C is a row but no leaf: eight rows are visible and
    // five of them are leaves, which makes b1 leaf 3 although it is row 5.
    EXPECT_EQ(view.getVisibleLeafCount(false), 5);  // a1, bank, a2, b1, d
    EXPECT_EQ(view.getVisibleLeaf(3, false)->getLibraryNode(), b1);
    EXPECT_EQ(view.getVisibleLeaf(4, false)->getLibraryNode(), d);

    std::vector<CFileBrowserNode*> collected;
    view.collectVisible(collected, false);
    // This has to stop the test on a mismatch, because the loop below uses each position in the
    // collected list as a row number.
    ASSERT_EQ(int32_t(collected.size()), view.getVisibleCount(false));
    for (std::size_t i = 0; i < collected.size(); ++i) EXPECT_EQ(collected[i], view.getVisibleNode(int32_t(i), false));
}

TEST_F(BrowserTree, TheVersionChangesWithTheRowsOnly) {
    const uint64_t before = view.getVersion();
    view.syncFromLibrary(&root);
    EXPECT_EQ(view.getVersion(), before) << "a rebuild that changes nothing";
    // A is closed, so opening B changes no visible row, yet the version must still go up.
    viewOf(B)->setOpen(true);
    EXPECT_GT(view.getVersion(), before) << "opening a folder deep below";
    const uint64_t opened = view.getVersion();
    // Selecting leaves the version alone. Code that caches rows by version does not learn of a
    // selection this way; the row's changed flag tells it.
    viewOf(b1)->setSelected(true);
    EXPECT_EQ(view.getVersion(), opened);
    // C owns the new node from here on, and TearDown frees it with the rest. C is closed, so this
    // also shows that a row added out of sight raises the version.
    C->addChild(new PresetNode(programs, "/lib/C/c2.fxp"));
    view.syncFromLibrary(&root);
    EXPECT_GT(view.getVersion(), opened);
}

TEST_F(BrowserTree, CommonAncestorsAndPaths) {
    // The expected ancestor by its library node; null: the view's root.
    struct Case {
        CNode* one;
        CNode* other;
        CNode* ancestor;
    };
    // Each pair is asked both ways round, as the answer must not depend on the order. A node
    // counts as its own ancestor: b1 with B gives B. The paths of b1 (B, A) and c1 (C) meet only
    // at the view's root.
    for (const Case& c : {Case{b1, c1, nullptr}, Case{A, b1, A}, Case{a1, a2, A}, Case{d, d, d}, Case{b1, B, B}}) {
        CFileBrowserNode* expected = c.ancestor ? viewOf(c.ancestor) : &view;
        EXPECT_EQ(viewOf(c.one)->getCommonAncestor(viewOf(c.other)), expected) << c.one->getName();
        EXPECT_EQ(viewOf(c.other)->getCommonAncestor(viewOf(c.one)), expected) << c.other->getName();
    }
    CFileBrowserNode stranger;
    EXPECT_EQ(viewOf(a1)->getCommonAncestor(&stranger), nullptr);
    EXPECT_EQ(viewOf(a1)->getCommonAncestor(nullptr), nullptr);

    EXPECT_EQ(view.findByPath("/lib/A/B"), viewOf(B)) << "a folder by its own path";
    EXPECT_EQ(view.findByPath("/lib/A/a2.fxp"), viewOf(a2)) << "a file by its folder's path and its name";
    EXPECT_EQ(view.findByPath("/lib/A/nothing"), nullptr);
}

TEST_F(BrowserTree, RowsWithoutALibraryNodeAndTheFlagsOfOthers) {
    CFileBrowserNode empty;
    EXPECT_EQ(empty.getName(), "invalid");
    EXPECT_FALSE(empty.isRenamable());
    EXPECT_FALSE(empty.isRemovable());
    EXPECT_FALSE(empty.isExpandable());
    // The child row only refers to a1. Deleting the row below leaves a1 to the library tree, which
    // frees it in TearDown.
    empty.addChild(new CFileBrowserNode(a1));
    EXPECT_TRUE(empty.isExpandable()) << "children make any node expandable";
    empty.deleteChildren();

    EXPECT_TRUE(viewOf(C)->isExpandable());
    EXPECT_FALSE(viewOf(d)->isExpandable());
    // The flag is set on the library node and no sync follows, so the row has to ask its node at
    // the time of the call.
    C->setRenamable(false);
    EXPECT_FALSE(viewOf(C)->isRenamable());
    EXPECT_TRUE(viewOf(C)->isRemovable());

    // Selection: the changed flag marks a real change; counts below a node, closed or not.
    CFileBrowserNode* row = viewOf(b1);
    row->setSelected(true);
    EXPECT_TRUE(row->isChanged());
    row->setChanged(false);
    row->setSelected(true);
    EXPECT_FALSE(row->isChanged());
    viewOf(d)->setSelected(true);
    EXPECT_EQ(view.countSelected(true), 2);
    EXPECT_EQ(view.countSelected(false), 1) << "b1 lies in closed folders";
    // The changed flag of b1's row was cleared above. Finding it set again shows that the
    // deselection reached into closed folders.
    view.deselectAll();
    EXPECT_EQ(view.countSelected(true), 0);
    EXPECT_TRUE(row->isChanged());
}

}  // namespace
