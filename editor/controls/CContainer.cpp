/*
 * Routes visibility messages, mouse hits, drags and clicks from a container to its children.
 * Points arrive in the parent's coordinates and are shifted by the container's own origin before a
 * child sees them, once per level of nesting. Visibility changes travel down as messages, each
 * container relaying what its parent sends. Drag feedback comes back through the frame's cursor,
 * which a child sets and forward reads.
 */
#include "editor/controls/CContainer.h"

#include <cstring>

#include "editor/controls/CVisibler.h"
#include "editor/core/CEditorFrame.h"
#include "editor/layout/TypeNames.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

// --- CContainer --------------------------------------------------------------------------------

CContainer::CContainer(const CRect& size, CFrame* frame, CBitmap* background) : CViewContainer(size, frame, background) {}

bool CContainer::isTypeOf(const char* name) const { return named(name, "CContainer") || CViewContainer::isTypeOf(name); }

CMessageResult CContainer::notify(CBaseObject* sender, IdStringPtr message) {
    // The sender decides the route: a message from the parent is relayed to the children, while
    // one from elsewhere, such as a child, gets the kit's own handling.
    if (sender && sender == getParentView()) {
        notifyChildren(message);
        return kMessageNotified;
    }
    return CViewContainer::notify(sender, message);
}

void CContainer::setVisible(bool state) {
    // Sent when the state really changes, and before the base call, so a child that handles the
    // message still finds this container in its old state.
    if (state != isVisible()) notifyChildren(state ? kMsgParentVisible : kMsgParentInvisible);
    CViewContainer::setVisible(state);
}

CView* CContainer::getViewAt(const CPoint& where, bool deep) const {
    if (!getFrame() || !isAttached() || !isVisible()) return nullptr;
    // For a container at (100, 50), the point (110, 60) becomes (10, 10). A nested container gets
    // that result and subtracts its own origin in turn.
    const CPoint local(where.x - size_.left, where.y - size_.top);
    // Later children are drawn over earlier ones, so the search runs from the last to the first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->hitTest(local, -1)) continue;
        if (deep) {
            // A nested CContainer that takes the point answers for itself: if none of its children
            // is hit, the result is nullptr and the siblings beneath it aren't tried.
            if (auto* container = dynamic_cast<CContainer*>(child)) return container->getViewAt(local, deep);
        }
        return child;
    }
    return nullptr;
}

// --- CForwardDragContainer -------------------------------------------------------------------------

bool CForwardDragContainer::isTypeOf(const char* name) const {
    return named(name, "CForwardDragContainer") || CContainer::isTypeOf(name);
}

bool CForwardDragContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    const CPoint local(where.x - size_.left, where.y - size_.top);
    // Loops over a copy of the list, so a drop handler that adds or removes views can't invalidate
    // the iteration. Children are asked whether or not the point lies inside them.
    for (CView* child : std::vector<CView*>(children_))
        if (child->onDrop(drag, local)) return true;
    return false;
}

// On enter, each child is told in turn, and one that doesn't contain the point gets its own top
// left corner instead. On move, children outside the point are skipped. With a CEditorFrame the
// loop ends as soon as the cursor is something other than kCursorNotAllowed, which is how CEdit
// shows that it accepts. Another kind of frame gets the copy cursor after each child told, and the
// loop goes on.
void CForwardDragContainer::forward(CDragContainer* drag, const CPoint& where, bool entering) {
    CFrame* frame = getFrame();
    if (!frame || !isAttached()) return;
    const CPoint local(where.x - size_.left, where.y - size_.top);
    auto* editorFrame = dynamic_cast<CEditorFrame*>(frame);
    for (CView* child : std::vector<CView*>(children_)) {
        const bool inside = child->getViewSize().pointInside(local);
        if (entering)
            child->onDragEnter(drag, inside ? local : child->getViewSize().getTopLeft());
        else if (inside)
            child->onDragMove(drag, local);
        else
            continue;
        if (editorFrame) {
            if (editorFrame->getCursor() != kCursorNotAllowed) return;  // a child took the drag
        } else {
            frame->setCursor(kCursorCopy);
        }
    }
}

void CForwardDragContainer::onDragEnter(CDragContainer* drag, const CPoint& where) { forward(drag, where, true); }

void CForwardDragContainer::onDragMove(CDragContainer* drag, const CPoint& where) { forward(drag, where, false); }

void CForwardDragContainer::onDragLeave(CDragContainer*, const CPoint&) {
    if (CFrame* frame = getFrame(); frame && isAttached()) frame->setCursor(kCursorNotAllowed);
}

// --- CSplashContainer --------------------------------------------------------------------------------

CSplashContainer::CSplashContainer(const CRect& size, CFrame* frame, CBitmap* background)
    : CContainer(size, frame, background) {
    if (frame) setMouseableArea(frame->getViewSize());
}

bool CSplashContainer::isTypeOf(const char* name) const { return named(name, "CSplashContainer") || CContainer::isTypeOf(name); }

void CSplashContainer::draw(CDrawContext* context) {
    if (isVisible()) CContainer::draw(context);
}

void CSplashContainer::drawRect(CDrawContext* context, const CRect&) {
    if (!isVisible()) return;
    CFrame* frame = getFrame();
    // The frame's whole area replaces the update rectangle; without a frame the panel's own size
    // serves.
    CContainer::drawRect(context, frame ? frame->getViewSize() : size_);
}

CMouseEventResult CSplashContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!isVisible()) return kMouseEventNotHandled;
    const CMouseEventResult result = CContainer::onMouseDown(where, buttons);
    // Both results mean that no child took the press.
    if (result != kMouseEventNotHandled && result != kMouseEventNotImplemented) return result;
    for (CView* child : children_) {
        auto* visibler = dynamic_cast<CVisibler*>(child);
        if (!visibler) continue;
        // Flips between the two ends: a value at max goes to min, any other value goes to max.
        visibler->setValueAndNotify(visibler->getValue() == visibler->getMax() ? visibler->getMin() : visibler->getMax());
        // The whole frame is repainted because the panel may have covered views outside its own
        // parent's children.
        if (CFrame* frame = getFrame()) frame->invalid();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return kMouseEventNotHandled;
}
