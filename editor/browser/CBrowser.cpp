/*
 * Copies a tree of named nodes into browser nodes and paints them as a list of indented rows.
 * buildFromTree makes the view's own tree, and drawRect walks it from the root, whose own name
 * gets no row. One row rectangle is passed by reference through the whole walk, so each node
 * continues where the previous subtree ended.
 */
#include "editor/browser/CBrowser.h"

#include <cstring>

#include "framework/core/CNode.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

using namespace VSTGUI;

// --- nodes ---------------------------------------------------------------------------------------------

void CBrowserNode::setOpen(bool state) {
    if (open_ != state) changed_ = true;
    open_ = state;
    // This runs even when the open state stays the same, so a repeated call still clears the
    // selection below.
    setSelectedRecursive(false);
}

void CBrowserNode::setSelected(bool state) {
    if (selected_ != state) changed_ = true;
    selected_ = state;
}

void CBrowserNode::setSelectedRecursive(bool state) {
    setSelected(state);
    for (int32_t i = 0; i < getChildCount(); ++i)
        if (CBrowserNode* child = getChild(i)) child->setSelectedRecursive(state);
}

void CBrowserNode::setRect(const CRect& rect) {
    if (rect_ != rect) changed_ = true;
    rect_ = rect;
}

// --- the view ------------------------------------------------------------------------------------------

CBrowser::CBrowser(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CMultiControl(size, listener, tag, background) {}

// The root stays null in the copy, so the two views never delete the same nodes.
CBrowser::CBrowser(const CBrowser& other) : CMultiControl(other) {
    std::memcpy(tags_, other.tags_, sizeof tags_);
}

CBrowser::~CBrowser() {
    if (!root_) return;
    root_->deleteChildren();
    delete root_;
}

bool CBrowser::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CBrowser") == 0) || CMultiControl::isTypeOf(name);
}

bool CBrowser::hasTag(int32_t tag) const { return tag == tags_[0] || tag == tags_[1] || tag == tags_[2]; }

void CBrowser::getTags(std::vector<int32_t>& tags) const {
    tags.clear();
    tags.insert(tags.end(), std::begin(tags_), std::end(tags_));
}

void CBrowser::draw(CDrawContext* context) {
    drawRect(context, size_);
    // Only a full draw clears the dirty flag; drawRect alone leaves it set.
    setDirty(false);
}

void CBrowser::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (background_) background_->draw(context, size_, backOffset_, 1.0f);
    if (!root_) return;
    // The first row starts at the view's top edge: with a top of 100 it covers 100 to 112 and the
    // next one 112 to 124.
    CRect row(size_.left, size_.top, size_.right, size_.top + kRowHeight);
    drawRows(context, updateRect, 0, root_, row);
}

void CBrowser::drawRows(CDrawContext* context, const CRect& updateRect, int32_t depth, CBrowserNode* node, CRect& row) {
    if (!node || depth >= kMaxDepth) return;
    for (int32_t i = 0; i < node->getChildCount(); ++i) {
        CBrowserNode* child = node->getChild(i);
        if (!child) continue;
        // The row stays below the view after this return, so the calling levels stop at their next
        // child too.
        if (row.top >= size_.bottom) return;  // the rest lies below the view
        if (row.rectOverlap(updateRect)) {
            context->drawRect(row, kDrawStroked);
            context->drawString(child->getName().c_str(), row, kLeftText, true);
        }
        // The row moves on even when it was outside the update rectangle, otherwise later rows
        // would be painted too high.
        row.offset(0, kRowHeight);
        if (child->getChildCount() > 0 && child->isOpen()) {
            row.left += kIndent;
            drawRows(context, updateRect, depth + 1, child, row);
            // Only the indent is undone; the vertical position reached by the children is kept for
            // the next sibling.
            row.left -= kIndent;
        }
    }
}

void CBrowser::buildFromTree(CNode* source, CBrowserNode* target) {
    if (!source) return;
    if (!target) {
        // A call without a target replaces the whole tree, so node pointers taken from the old one
        // become invalid. With a target, the new nodes are added to its existing children.
        if (root_) {
            root_->deleteChildren();
            delete root_;
        }
        target = root_ = new CBrowserNode(source->getName());
    }
    for (int32_t i = 0; i < source->getChildCount(); ++i) {
        CNode* child = source->getChild(i);
        if (!child) continue;
        auto* node = new CBrowserNode(child->getName());
        target->addChild(node);
        // The new node is passed as target, so the recursion never reaches the branch that
        // replaces the root.
        buildFromTree(child, node);
    }
    setDirty(true);
}
