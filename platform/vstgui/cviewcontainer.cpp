/*
 * Keeps an ordered list of child views, draws them and passes events on to them in its own
 * coordinates. List order is stacking order: drawing runs from first to last, and the search for
 * the view under a point runs backwards, so the topmost child is asked first. Pointers to the
 * children that hold the mouse button, the hover and the drag last between events, and are cleared
 * when such a child is taken out. The container owns a reference to its children and hands
 * attaching and removal down, so a subtree joins or leaves the frame together.
 */
#include "platform/vstgui/cviewcontainer.h"

#include <algorithm>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/ccontrol.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size, CFrame*, CBitmap* background) : CView(size) {
    setBackground(background);
    transparent_ = false;
}

CViewContainer::CViewContainer(const CViewContainer& other)
    : CView(other), backgroundColor_(other.backgroundColor_), backgroundOffset_(other.backgroundOffset_) {
    // The children are copied too. One whose newCopy returns null, as a CTabView's does, is
    // refused by addView and so left out.
    for (CView* child : other.children_) addView(child->newCopy());
}

CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

bool CViewContainer::addView(CView* view, const CRect& mouseableArea, bool mouseEnabled) {
    if (!addView(view)) return false;
    view->setMouseableArea(mouseableArea);
    view->setMouseEnabled(mouseEnabled);
    return true;
}

// Takes over the caller's reference on success; on false the caller still has it. A null before,
// or one that is not a child, makes find return the end, so the view is added on top.
bool CViewContainer::addView(CView* view, CView* before) {
    if (!view || view->isAttached() || view == this) return false;
    auto at = std::find(children_.begin(), children_.end(), before);
    children_.insert(at, view);
    // A container outside the tree leaves the child unattached; attached() catches up later. The
    // frame is compared as well because it takes children as the root, without having to be
    // attached itself.
    if (attached_ || static_cast<CView*>(getFrame()) == this) view->attached(this);
    view->invalid();
    return true;
}

// With withForget false the container's reference passes to the caller, who can add the view
// elsewhere.
bool CViewContainer::removeView(CView* view, bool withForget) {
    auto at = std::find(children_.begin(), children_.end(), view);
    if (at == children_.end()) return false;
    // Must come first: once removed, the view has no parent to send the redraw request to.
    view->invalid();
    children_.erase(at);
    forgetView(view);
    if (view->isAttached()) view->removed(this);
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    // Cleared before the children go, so that nothing called during the removal finds a pointer to
    // a released view.
    mouseDownView_ = hoverView_ = dragView_ = nullptr;
    while (!children_.empty()) {
        CView* view = children_.back();
        // Taken off the list before it is told and released, so the list does not hold a view that
        // may be gone.
        children_.pop_back();
        if (view->isAttached()) view->removed(this);
        if (withForget) view->forget();
    }
    return true;
}

void CViewContainer::forgetView(CView* view) {
    if (mouseDownView_ == view) mouseDownView_ = nullptr;
    if (hoverView_ == view) hoverView_ = nullptr;
    if (dragView_ == view) dragView_ = nullptr;
}

bool CViewContainer::isChild(CView* view, bool deep) const {
    for (CView* child : children_) {
        if (child == view) return true;
        // The cast relies on isContainer being true just for classes derived from CViewContainer.
        if (deep && child->isContainer() && static_cast<CViewContainer*>(child)->isChild(view, true)) return true;
    }
    return false;
}

CView* CViewContainer::getView(int32_t index) const {
    return index >= 0 && index < getNbViews() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

// A point at (110, 70) becomes (10, 20) in a container at (100, 50). The frame's children already
// use its coordinates, so there the point stays as it is.
CPoint CViewContainer::toLocal(const CPoint& where) const {
    CPoint local(where);
    if (static_cast<const CView*>(getFrame()) != this) local.offset(-size_.left, -size_.top);
    return local;
}

// With deep, a container under the point gives way to its innermost match, or is returned itself
// when none of its children is hit. Views with the mouse disabled are found too; callers check
// that themselves.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->getMouseableArea().pointInside(local)) continue;
        if (deep && child->isContainer()) {
            if (CView* inner = static_cast<CViewContainer*>(child)->getViewAt(local, true)) return inner;
        }
        return child;
    }
    return nullptr;
}

void CViewContainer::notifyChildren(IdStringPtr message) {
    for (CView* child : children_) child->notify(this, message);
}

void CViewContainer::setBackgroundColor(const CColor& color) {
    backgroundColor_ = color;
    setDirty(true);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size_); }

// A bitmap is drawn for the whole container and trimmed by the clip, while the colour fills just
// the part to redraw. With a bitmap set, neither the colour nor the transparency counts.
void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& localRect) {
    const CRect whole(0, 0, size_.getWidth(), size_.getHeight());
    if (background_) {
        background_->draw(context, whole, backgroundOffset_);
    } else if (!transparent_) {
        context->setFillColor(backgroundColor_);
        context->drawRect(localRect, kDrawFilled);
    }
}

// The children see this container's top-left corner as their origin: the context is moved
// there, and the update rectangle with it.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    const bool isFrameView = static_cast<CView*>(getFrame()) == this;
    const CPoint origin = isFrameView ? CPoint() : size_.getTopLeft();
    CRect local(updateRect);
    local.offset(-origin.x, -origin.y);
    // For a container at (100, 50) of size 200 by 100, an update of (120, 60, 400, 90) becomes
    // (20, 10, 300, 40) and is cut here to (20, 10, 200, 40).
    local.bound(CRect(0, 0, size_.getWidth(), size_.getHeight()));
    if (local.isEmpty()) return;

    CRect oldClip;
    context->getClipRect(oldClip);
    const CPoint oldOffset = context->getOffset();
    const float oldAlpha = context->getGlobalAlpha();
    context->setOffset(oldOffset + origin);
    CRect clip(oldClip);
    // The old clip was read under the old offset, so it is shifted into the new coordinates before
    // the two are combined.
    clip.offset(-origin.x, -origin.y);
    clip.bound(local);
    context->setClipRect(clip);

    drawBackgroundRect(context, clip);
    for (CView* child : children_) {
        if (!child->isVisible() || !child->checkUpdate(clip)) continue;
        // Alpha multiplies down the tree: a child at 0.5 in a container drawn at 0.5 is drawn at
        // 0.25, and a nested container starts from that value.
        context->setGlobalAlpha(oldAlpha * child->getAlphaValue());
        CRect childUpdate(clip);
        childUpdate.bound(child->getViewSize());
        child->drawRect(context, childUpdate);
        // The next child starts from this container's clip again, whatever the last one left set.
        context->setClipRect(clip);
    }
    context->setGlobalAlpha(oldAlpha);
    // The offset goes back before the clip, because oldClip was read under the old offset.
    context->setOffset(oldOffset);
    context->setClipRect(oldClip);
    setDirty(false);
}

bool CViewContainer::isDirty() const {
    if (dirty_) return true;
    for (CView* child : children_)
        if (child->isVisible() && child->isDirty()) return true;
    return false;
}

CView* CViewContainer::childForMouse(const CPoint& local, const CButtonState& buttons) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (child->isVisible() && child->getMouseEnabled() && child->hitTest(local, buttons)) return child;
    }
    return nullptr;
}

// Offers the click to the children under the point from the top down. One that does not handle it
// ends the search unless it is transparent, in which case the view below gets its turn.
CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CPoint local = toLocal(where);
    mouseDownView_ = nullptr;
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
        // A control's listener hears of every click first and may take it over (value entry
        // on a double click), before the control starts an edit of its own.
        if (auto* control = dynamic_cast<CControl*>(child)) {
            if (CControlListener* listener = control->getListener()) {
                // Any answer but 0 means the listener took the click: the control does not see it
                // and does not capture the mouse.
                if (listener->controlModifierClicked(control, buttons) != 0) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
            }
        }
        // Handlers take the point by reference and may change it, so this child gets a copy and
        // the next one the unchanged point.
        CPoint point(local);
        child->remember();  // the handler may remove the child
        const CMouseEventResult result = child->onMouseDown(point, buttons);
        // One reference is the one taken above. A count of 1 therefore means the container's is
        // gone, and the child must not be kept as the one holding the mouse.
        const bool stillHere = child->getNbReference() > 1;
        child->forget();
        if (result != kMouseEventNotHandled && result != kMouseEventNotImplemented) {
            // Just kMouseEventHandled captures the mouse; the result that asks for no further
            // events ends the click here.
            if (result == kMouseEventHandled && stillHere) mouseDownView_ = child;
            return result;
        }
        if (!child->getTransparency()) return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    CView* view = mouseDownView_;
    // The capture ends before the handler runs, so a new click or a removal inside it starts from
    // a clean state.
    mouseDownView_ = nullptr;
    if (!view) return kMouseEventNotHandled;
    CPoint local = toLocal(where);
    view->remember();
    const CMouseEventResult result = view->onMouseUp(local, buttons);
    view->forget();
    return result;
}

// While a child holds the mouse it gets the moves even outside its area, and the hover state stays
// as it was. Otherwise the topmost enabled child under the point gets them.
CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    CPoint local = toLocal(where);
    if (mouseDownView_) {
        CView* view = mouseDownView_;
        view->remember();
        CPoint point(local);
        const CMouseEventResult result = view->onMouseMoved(point, buttons);
        view->forget();
        if (result == kMouseMoveEventHandledButDontNeedMoreEvents || result == kMouseEventNotHandled) {
            // The handler may have changed the capture itself, so it is dropped just when it still
            // belongs to this view.
            if (mouseDownView_ == view) mouseDownView_ = nullptr;
        }
        return result;
    }
    // Hovering: the view under the mouse hears of entering, moving and leaving.
    CView* under = childForMouse(local, buttons);
    if (under != hoverView_) {
        if (hoverView_) {
            CPoint point(local);
            // The old view hears of the exit before the new one hears of the entry, so two
            // siblings are not both hovered.
            hoverView_->onMouseExited(point, buttons);
        }
        hoverView_ = under;
        if (under) {
            CPoint point(local);
            under->onMouseEntered(point, buttons);
        }
    }
    if (!under) return kMouseEventNotHandled;
    CPoint point(local);
    under->remember();
    const CMouseEventResult result = under->onMouseMoved(point, buttons);
    under->forget();
    return result;
}

CMouseEventResult CViewContainer::onMouseExited(CPoint& where, const CButtonState& buttons) {
    if (hoverView_) {
        CPoint local = toLocal(where);
        CView* view = hoverView_;
        // Cleared first, so that the handler may remove the view without leaving the pointer
        // behind.
        hoverView_ = nullptr;
        view->onMouseExited(local, buttons);
    }
    return kMouseEventHandled;
}

// Tries the children from the top down until one uses the wheel. An opaque child that does not use
// it blocks those below; a transparent one lets them try.
bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
    const CPoint local = toLocal(where);
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        CView* child = *it;
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons)) continue;
        if (child->onWheel(local, axis, distance, buttons)) return true;
        if (!child->getTransparency()) return false;
    }
    return false;
}

// Goes to the overload with an axis, the opposite direction from CView. As this class overrides
// both, the two do not call each other in a circle.
bool CViewContainer::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

bool CViewContainer::onDrop(CDragContainer* drag, const CPoint& where) {
    const CPoint local = toLocal(where);
    CView* view = getViewAt(where, false);
    if (dragView_) {
        // The view that was tracking the drag is told to leave before the drop is delivered, so it
        // can take back what it showed for the drag.
        dragView_->onDragLeave(drag, local);
        dragView_ = nullptr;
    }
    return view && view->getMouseEnabled() && view->onDrop(drag, local);
}

void CViewContainer::onDragEnter(CDragContainer* drag, const CPoint& where) {
    dragView_ = getViewAt(where, false);
    if (dragView_) dragView_->onDragEnter(drag, toLocal(where));
}

void CViewContainer::onDragLeave(CDragContainer* drag, const CPoint& where) {
    if (dragView_) dragView_->onDragLeave(drag, toLocal(where));
    dragView_ = nullptr;
}

// Crossing from one child to another sends a leave and an enter in place of a move; the new child
// gets moves from the next call on. Over empty space dragView_ becomes null.
void CViewContainer::onDragMove(CDragContainer* drag, const CPoint& where) {
    const CPoint local = toLocal(where);
    CView* view = getViewAt(where, false);
    if (view != dragView_) {
        if (dragView_) dragView_->onDragLeave(drag, local);
        dragView_ = view;
        if (view) view->onDragEnter(drag, local);
    } else if (view) {
        view->onDragMove(drag, local);
    }
}

bool CViewContainer::attached(CView* parent) {
    // The container attaches itself first, because the children ask it for the frame while they
    // attach. If it was attached already, they are not told again.
    if (!CView::attached(parent)) return false;
    for (CView* child : children_) child->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent) {
    // The children leave before the container does, the reverse of attaching. They stay in the
    // list, so attaching the container again brings them back.
    for (CView* child : children_)
        if (child->isAttached()) child->removed(this);
    mouseDownView_ = hoverView_ = dragView_ = nullptr;
    return CView::removed(parent);
}

bool CViewContainer::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CViewContainer") == 0) || CView::isTypeOf(name);
}

}  // namespace VSTGUI
