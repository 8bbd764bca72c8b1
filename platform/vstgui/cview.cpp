/*
 * Gives views their default behaviour: drawing a background inside a clip, declining events and
 * keeping a place in the tree of parents. A view's rectangle is in its parent's coordinates, so
 * redraw requests and conversions climb the parent chain and apply the containers' top-left
 * corners, leaving out the frame's. The parent and frame pointers are set on attaching and cleared
 * on removal; without a parent the default redraw request does nothing.
 */
#include "platform/vstgui/cview.h"

#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

CView::CView(const CRect& size) : size_(size), mouseableArea_(size) {}

// The copy shares the background bitmap and takes its own reference to it, which the destructor
// gives back. It starts unattached, with no parent or frame, whatever the state of the original.
CView::CView(const CView& other)
    : CBaseObject(),
      size_(other.size_),
      mouseableArea_(other.mouseableArea_),
      background_(other.background_),
      backOffset_(other.backOffset_),
      alphaValue_(other.alphaValue_),
      mouseEnabled_(other.mouseEnabled_),
      transparent_(other.transparent_),
      visible_(other.visible_),
      wantsFocus_(other.wantsFocus_),
      mask_(other.mask_),
      attributes_(other.attributes_) {
    if (background_) background_->remember();
}

CView::~CView() {
    if (background_) background_->forget();
}

void CView::draw(CDrawContext* context) {
    if (background_) background_->draw(context, size_, backOffset_);
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(updateRect);
    clip.bound(oldClip);
    // The clip ends up as the overlap of three areas: the update, the clip already set and the
    // view's own rectangle.
    clip.bound(size_);
    context->setClipRect(clip);
    draw(context);
    context->setClipRect(oldClip);
}

namespace {

// The frame's own rectangle is the window: its children's coordinates are the frame's.
bool isFrame(const CView* view, const CFrame* frame) { return view == static_cast<const CView*>(frame); }

}  // namespace

// Climbs one parent at a time: a rectangle at (10, 20) in a container at (100, 50) is passed on at
// (110, 70). A hidden view on the way stops the request, as nothing of it shows.
void CView::invalidRect(const CRect& rect) {
    if (!parentView_ || !isVisible()) return;
    CRect inParent(rect);
    if (!isFrame(parentView_, parentFrame_)) inParent.offset(parentView_->getViewSize().left, parentView_->getViewSize().top);
    parentView_->invalidRect(inParent);
}

void CView::invalid() {
    setDirty(false);
    invalidRect(size_);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }

// The default forwards to the overload without an axis, so a view that overrides just that one
// still hears both wheels.
bool CView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                    const CButtonState& buttons) {
    // Horizontal wheels count as vertical ones for views that know only one.
    (void)axis;
    return onWheel(where, distance, buttons);
}

// Tests the mouseable area, which starts out equal to the view's rectangle but is set separately;
// setViewSize does not move it.
bool CView::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea_.pointInside(where); }

int32_t CView::onKeyDown(VstKeyCode&) { return -1; }
int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

bool CView::onDrop(CDragContainer*, const CPoint&) { return false; }
void CView::onDragEnter(CDragContainer*, const CPoint&) {}
void CView::onDragLeave(CDragContainer*, const CPoint&) {}
void CView::onDragMove(CDragContainer*, const CPoint&) {}

void CView::setViewSize(const CRect& rect, bool invalidate) {
    // Called before and after the change so that both the place the view leaves and the one it
    // takes are redrawn.
    if (invalidate) invalid();
    size_ = rect;
    if (invalidate) invalid();
}

// Adds the corners of the parents but not the view's own, because a view's points are already in
// its parent's coordinates. The walk stops at the frame.
CPoint& CView::localToFrame(CPoint& point) const {
    for (const CView* p = parentView_; p && !isFrame(p, parentFrame_); p = p->parentView_)
        point.offset(p->getViewSize().left, p->getViewSize().top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    for (const CView* p = parentView_; p && !isFrame(p, parentFrame_); p = p->parentView_)
        point.offset(-p->getViewSize().left, -p->getViewSize().top);
    return point;
}

CRect& CView::localToFrame(CRect& rect) const {
    CPoint origin(rect.left, rect.top);
    localToFrame(origin);
    // Moves the rectangle by its top-left corner, so width and height stay the same.
    return rect.moveTo(origin);
}

void CView::setVisible(bool state) {
    if (visible_ == state) return;
    // invalidRect ignores hidden views, so the redraw is asked for while the view counts as
    // visible: after showing it, but before hiding it.
    if (state) {
        visible_ = true;
        invalid();
    } else {
        invalid();
        visible_ = false;
    }
}

void CView::setAlphaValue(float alpha) {
    // The check for NaN comes first because fmax and fmin would turn it into 0 and hide the view.
    // Other values are limited: 2.5 becomes 1.
    alphaValue_ = std::isnan(alpha) ? 1.0f : std::fmin(1.0f, std::fmax(0.0f, alpha));
    invalid();
}

void CView::setBackground(CBitmap* background) {
    if (background == background_) return;
    if (background) background->remember();
    if (background_) background_->forget();
    background_ = background;
    setDirty(true);
}

VSTGUIEditorInterface* CView::getEditor() const { return parentFrame_ ? parentFrame_->getEditor() : nullptr; }

bool CView::attached(CView* parent) {
    if (attached_) return false;
    parentView_ = parent;
    parentFrame_ = parent ? parent->getFrame() : nullptr;
    attached_ = true;
    return true;
}

bool CView::removed(CView*) {
    if (!attached_) return false;
    // The frame is told while the pointer to it is still there, so that it can drop what it keeps
    // about this view.
    if (parentFrame_) parentFrame_->onViewRemoved(this);
    parentView_ = nullptr;
    parentFrame_ = nullptr;
    attached_ = false;
    return true;
}

bool CView::setAttribute(CViewAttributeID id, uint32_t size, const void* data) {
    // Size 0 with null data is accepted and stores an empty attribute, which getAttribute then
    // finds.
    if (size > 0 && !data) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    attributes_[id] = std::vector<uint8_t>(bytes, bytes + size);
    return true;
}

bool CView::getAttributeSize(CViewAttributeID id, uint32_t& size) const {
    auto found = attributes_.find(id);
    if (found == attributes_.end()) return false;
    size = static_cast<uint32_t>(found->second.size());
    return true;
}

bool CView::getAttribute(CViewAttributeID id, uint32_t size, void* data, uint32_t& outSize) const {
    auto found = attributes_.find(id);
    if (found == attributes_.end()) return false;
    // Reports the stored size even when less is copied: with 8 bytes stored and room for 4, four
    // are copied and outSize is 8. Null data asks for the size alone.
    outSize = static_cast<uint32_t>(found->second.size());
    if (data && size > 0) std::memcpy(data, found->second.data(), std::min<std::size_t>(size, found->second.size()));
    return true;
}

bool CView::removeAttribute(CViewAttributeID id) { return attributes_.erase(id) > 0; }

bool CView::isTypeOf(const char* name) const { return name && std::strcmp(name, "CView") == 0; }

}  // namespace VSTGUI
