/*
 * Keeps a second tree alongside the library tree and answers every row question by walking it. A
 * sync copies the shown library children into view nodes, reusing the ones that still match so
 * that their open and selected flags last. The row methods then walk depth first, skipping null
 * children and sharing one running counter down the recursion. Changes to child lists and open
 * flags are counted on the topmost node, so a caller holding a row list can tell when to rebuild
 * it. Library pointers are borrowed, so the walks that follow them need the library nodes alive.
 */
#include "library/CFileBrowserNode.h"

#include <algorithm>
#include <atomic>

#include "framework/core/CNode.h"
#include "library/CodecBase.h"
#include "library/LibraryNodes.h"

namespace {

// Identities handed to library nodes as the browser first meets them; 0 is "none yet".
std::atomic<uint64_t> gNextStamp{1};

}  // namespace

CFileBrowserNode::CFileBrowserNode(CNode* libraryNode) : libraryNode_(libraryNode), stamp_(stampOf(libraryNode)) {}

// --- the generic tree ------------------------------------------------------------------------------

void CFileBrowserNode::touch() {
    // Only the topmost node's count moves; the version of a node further down says nothing about
    // its own subtree.
    CFileBrowserNode* top = this;
    while (CFileBrowserNode* parent = top->getParent()) top = parent;
    ++top->version_;
}

void CFileBrowserNode::addChild(CFileBrowserNode* node) {
    // The base call comes first, so the new version stands for the finished list.
    Composite<CFileBrowserNode>::addChild(node);
    touch();
}

void CFileBrowserNode::setChild(CFileBrowserNode* node, int32_t index) {
    Composite<CFileBrowserNode>::setChild(node, index);
    touch();
}

void CFileBrowserNode::removeChild(CFileBrowserNode* node) {
    Composite<CFileBrowserNode>::removeChild(node);
    touch();
}

void CFileBrowserNode::deleteChildren() {
    // An already empty list leaves the version alone, so no row list is rebuilt for nothing.
    if (children().empty()) return;
    for (CFileBrowserNode* child : children())
        if (child) child->libraryNode_ = nullptr;
    Composite<CFileBrowserNode>::deleteChildren();
    touch();
}

// --- what the row shows ------------------------------------------------------------------------------

uint64_t CFileBrowserNode::stampOf(CNode* libraryNode) {
    // Stamp 0 is kept for "no library node"; the counter starts at 1, so a real node does not get
    // it. Relaxed ordering is enough because the number only has to be unique and publishes no
    // other data.
    if (!libraryNode) return 0;
    // The node's user pointer carries the identity: a node made where a freed one lay starts
    // without one, so it never passes for the node the view showed there before.
    if (!libraryNode->getUserData())
        libraryNode->setUserData(reinterpret_cast<void*>(uintptr_t(gNextStamp.fetch_add(1, std::memory_order_relaxed))));
    return uint64_t(reinterpret_cast<uintptr_t>(libraryNode->getUserData()));
}

// Only the node passed in is dereferenced. The remembered pointer is merely compared, since the
// node it pointed to may have been freed.
bool CFileBrowserNode::shows(CNode* libraryNode) const {
    return libraryNode_ == libraryNode && stamp_ == stampOf(libraryNode);
}

// A container whose children are all filtered out has no rows below it but still counts as
// expandable.
bool CFileBrowserNode::isExpandable() {
    if (getChildCount() > 0) return true;
    return libraryNode_ && libraryNode_->isContainer();
}

// Opening or closing changes which rows exist, so it is counted; selecting does not, so
// setSelected leaves the version alone.
void CFileBrowserNode::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    touch();
}

bool CFileBrowserNode::isShownByFilter(CNode* libraryNode) {
    auto* made = dynamic_cast<BaseNode*>(libraryNode);
    if (!made || !made->getCodec()) return true;
    return made->getCodec()->isEnabled();
}

// Mirrors the library node: the children the filter shows, in the library's order. A view child
// that still shows the library child at its place is kept with its open and selected flags;
// others are replaced. When fewer children are shown than the view has, the view's children all
// go first.
void CFileBrowserNode::syncFromLibrary(CNode* libraryNode, bool keepByName) {
    // Identity and name are stored before the children are handled, because a later sync by name
    // compares against this stored name.
    libraryNode_ = libraryNode;
    stamp_ = stampOf(libraryNode);
    name_ = libraryNode ? libraryNode->getName() : std::string();
    if (keepByName) {
        syncKeepingByName(libraryNode);
        return;
    }
    // A first pass only counts, as the choice between updating in place and starting over is made
    // before any row is touched. With 5 view children and 3 shown, all 5 go and 3 new ones are
    // made, losing their flags; with 6 shown, the 5 places are checked and a sixth is appended.
    int32_t shown = 0;
    const int32_t count = libraryNode ? libraryNode->getChildCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        CNode* child = libraryNode->getChild(i);
        if (child && isShownByFilter(child)) ++shown;
    }
    int32_t viewCount = getChildCount();
    if (shown < viewCount) {
        deleteChildren();
        viewCount = 0;
    }
    // The index i runs over library children and at over shown ones. If the second of three is
    // hidden, the third has i = 2 but lands at place 1. viewCount stays fixed during the loop, so
    // appended rows are not taken for old ones.
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        CNode* child = libraryNode->getChild(i);
        if (!child || !isShownByFilter(child)) continue;
        CFileBrowserNode* view = at < viewCount ? getChild(at) : nullptr;
        if (at < viewCount) {
            if (!view || !view->shows(child)) {
                view = new CFileBrowserNode(child);
                setChild(view, at);
            }
        } else {
            view = new CFileBrowserNode(child);
            addChild(view);
        }
        // Kept and new rows are both mirrored further down, since a kept folder may have different
        // children by now.
        view->syncFromLibrary(child);
        ++at;
    }
}

// Mirrors as above, but a view child whose library child was replaced by one of the same name
// (the same file or folder, read again) stays with its open and selected flags and its own rows.
// The names compared are the ones remembered at the last mirror: replaced library nodes may be
// gone already.
void CFileBrowserNode::syncKeepingByName(CNode* libraryNode) {
    // From here the local list owns the old rows: each one is either attached again below or
    // deleted at the end. releaseChildren is not among the counted overrides, hence the touch,
    // which matters most when no child is added back.
    std::vector<CFileBrowserNode*> old = releaseChildren();
    touch();
    const int32_t count = libraryNode ? libraryNode->getChildCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        CNode* child = libraryNode->getChild(i);
        if (!child || !isShownByFilter(child)) continue;
        const std::string name = child->getName();
        // The first old row that matches by identity or by name wins. It reads name_ directly
        // because getName() would follow a library pointer that may be dangling. A taken row is
        // nulled in the list, so two library children of the same name cannot share one row.
        auto same = std::find_if(old.begin(), old.end(), [&](CFileBrowserNode* view) {
            return view && (view->shows(child) || view->name_ == name);
        });
        CFileBrowserNode* view = nullptr;
        if (same != old.end()) {
            view = *same;
            *same = nullptr;
        } else {
            view = new CFileBrowserNode(child);
        }
        // Attached before its own sync, so that changes further down are counted on the topmost
        // node.
        addChild(view);
        view->syncFromLibrary(child, true);
    }
    // What is left has no counterpart in the library any more. The destructor does not destroy
    // children, so the subtree is deleted explicitly first.
    for (CFileBrowserNode* gone : old) {
        if (!gone) continue;
        gone->libraryNode_ = nullptr;
        gone->deleteChildren();
        delete gone;
    }
}

// Also refreshes the remembered name, so a rename seen here is the name the next sync by name
// compares.
std::string CFileBrowserNode::getName() {
    if (!libraryNode_) return "invalid";
    name_ = libraryNode_->getName();
    return name_;
}

bool CFileBrowserNode::isRenamable() { return libraryNode_ && libraryNode_->isRenamable(); }

bool CFileBrowserNode::isRemovable() { return libraryNode_ && libraryNode_->isRemovable(); }

// --- selection ------------------------------------------------------------------------------------------

void CFileBrowserNode::setSelected(bool selected) {
    // The flag is only raised here, never cleared: selecting and then deselecting a row leaves it
    // changed until setChanged(false).
    if (selected_ != selected) changed_ = true;
    selected_ = selected;
}

// Closed folders are entered too, otherwise a selection hidden inside one would survive.
void CFileBrowserNode::deselectAll() { setSelectedRecursive(false, true); }

// This node takes the value even when closed; its open flag only decides whether the children
// follow.
void CFileBrowserNode::setSelectedRecursive(bool selected, bool all) {
    setSelected(selected);
    if (!all && !open_) return;
    for (CFileBrowserNode* child : children())
        if (child) child->setSelectedRecursive(selected, all);
}

int32_t CFileBrowserNode::countSelected(bool all) {
    int32_t count = 0;
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        // A closed child is itself counted when selected; only what lies inside it is left out.
        if (child->selected_) ++count;
        if (all || child->open_) count += child->countSelected(all);
    }
    return count;
}

// --- rows -------------------------------------------------------------------------------------------------

int32_t CFileBrowserNode::getVisibleCount(bool all) {
    int32_t count = 0;
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        ++count;
        if (all || child->open_) count += child->getVisibleCount(all);
    }
    return count;
}

CFileBrowserNode* CFileBrowserNode::getVisibleNode(int32_t row, bool all) {
    if (row < 0) return nullptr;
    int32_t counter = 0;
    return findVisibleNode(row, all, counter);
}

// The counter holds the number of rows passed so far, including those of subtrees searched in
// vain. With A open over A1 and A2, followed by B, row 3 passes A, A1 and A2 at 0 to 2 and returns
// B.
CFileBrowserNode* CFileBrowserNode::findVisibleNode(int32_t row, bool all, int32_t& counter) {
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        if (counter == row) return child;
        ++counter;
        if (child->getChildCount() > 0 && (all || child->open_))
            if (CFileBrowserNode* found = child->findVisibleNode(row, all, counter)) return found;
    }
    return nullptr;
}

int32_t CFileBrowserNode::getVisibleIndex(CFileBrowserNode* node, bool all) {
    int32_t counter = 0;
    // The walk runs before the counter is read, and a failed walk's count is discarded. The
    // starting node is not a row, so asking for it gives -1.
    return node && findVisibleIndex(node, all, counter) ? counter : -1;
}

bool CFileBrowserNode::findVisibleIndex(CFileBrowserNode* node, bool all, int32_t& counter) {
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        // Returns before counting the node itself, which leaves the counter at its zero-based row.
        if (child == node) return true;
        ++counter;
        if (child->getChildCount() > 0 && (all || child->open_) && child->findVisibleIndex(node, all, counter))
            return true;
    }
    return false;
}

int32_t CFileBrowserNode::getVisibleLeafCount(bool all) {
    int32_t count = 0;
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        // A leaf is any node without children, so an empty folder counts as one, while a closed
        // folder with children adds nothing.
        if (child->getChildCount() == 0)
            ++count;
        else if (all || child->open_)
            count += child->getVisibleLeafCount(all);
    }
    return count;
}

CFileBrowserNode* CFileBrowserNode::getVisibleLeaf(int32_t row, bool all) {
    if (row < 0) return nullptr;
    int32_t counter = 0;
    return findVisibleLeaf(row, all, counter);
}

// Folders with children do not advance the counter: with A open over A1 and A2, followed by B,
// leaf 2 is B.
CFileBrowserNode* CFileBrowserNode::findVisibleLeaf(int32_t row, bool all, int32_t& counter) {
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        if (child->getChildCount() == 0) {
            if (counter == row) return child;
            ++counter;
        } else if (all || child->open_) {
            if (CFileBrowserNode* found = child->findVisibleLeaf(row, all, counter)) return found;
        }
    }
    return nullptr;
}

CFileBrowserNode* CFileBrowserNode::findByPath(const std::string& path) { return findByPathRecursive(path); }

// Open flags are ignored, so a match may lie in a closed folder and have no visible row. A node
// without a library node is passed over, but its children are still searched.
CFileBrowserNode* CFileBrowserNode::findByPathRecursive(const std::string& path) {
    if (libraryNode_ && libraryNode_->getNodePath() == path) return this;
    for (CFileBrowserNode* child : children())
        if (child)
            if (CFileBrowserNode* found = child->findByPathRecursive(path)) return found;
    return nullptr;
}

// Appends without clearing, so the caller empties the vector first. Starting from an empty one,
// rows[i] is the node getVisibleNode(i, all) returns.
void CFileBrowserNode::collectVisible(std::vector<CFileBrowserNode*>& rows, bool all) {
    for (CFileBrowserNode* child : children()) {
        if (!child) continue;
        rows.push_back(child);
        if (all || child->open_) child->collectVisible(rows, all);
    }
}

CFileBrowserNode* CFileBrowserNode::getCommonAncestor(CFileBrowserNode* other) {
    if (!other) return nullptr;
    CFileBrowserNode* a = this;
    CFileBrowserNode* b = other;
    int32_t depthA = a->getDepth(), depthB = b->getDepth();
    // Both sides are brought to the same depth first: from depths 4 and 2, a climbs twice. They
    // then climb in step, so they meet at the nearest shared node, or both become null together
    // when the trees are separate.
    for (; depthA > depthB; --depthA) a = a->getParent();
    for (; depthB > depthA; --depthB) b = b->getParent();
    while (a != b) {
        a = a->getParent();
        b = b->getParent();
    }
    return a;
}
