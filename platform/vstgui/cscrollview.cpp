/*
 * Scrolls a content view inside a smaller window, with optional scrollbars. CScrollView keeps the
 * scroll position in pixels (offset_); setScrollOffset() clamps it, moves the content and updates
 * the bars. A bar holds its position as a value from 0 to 1: a drag, a page click or the wheel
 * goes through setPosition() and valueChanged(), and the view turns that value back into pixels.
 * Size changes go through layoutScrollbars(), which ends in setScrollOffset(), so the new size
 * must be stored before it runs.
 */
#include "platform/vstgui/cscrollview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

namespace {

constexpr CCoord kMinScrollerLength = 12;
constexpr CCoord kWheelStep = 24;  // pixels per wheel notch

}  // namespace

// --- CScrollbar -------------------------------------------------------------------------------------

CScrollbar::CScrollbar(const CRect& size, CControlListener* listener, int32_t tag, ScrollbarDirection direction,
                       const CRect& scrollSize)
    : CControl(size, listener, tag), direction_(direction), scrollSize_(scrollSize) {
    wantsFocus_ = false;
    wheelInc_ = 0.1f;
    visibleLength_ = direction == kHorizontal ? size.getWidth() : size.getHeight();
}

void CScrollbar::setScrollSize(const CRect& scrollSize) {
    scrollSize_ = scrollSize;
    setDirty();
}

void CScrollbar::setVisibleLength(CCoord length) {
    visibleLength_ = length;
    setDirty();
}

// Leaves one pixel free at each end, matching the start of 1 in getScrollerRect(); a tiny bar
// gives 0, not a negative length.
CCoord CScrollbar::trackLength() const {
    return std::max<CCoord>(0, (direction_ == kHorizontal ? size_.getWidth() : size_.getHeight()) - 2);
}

// The scroller's share of the track is the visible share of the content: track 98, visible 100 and
// content 400 give 24.5, while content 2000 gives 4.9, raised to 12. Content that fits returns the
// full track, which draw() and onMouseDown() read as nothing to scroll. The inner std::min keeps
// the lower bound from passing the upper one, as std::clamp requires, on tracks shorter than 12.
CCoord CScrollbar::scrollerLength() const {
    const CCoord content = direction_ == kHorizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
    if (content <= visibleLength_ || content <= 0) return trackLength();
    return std::clamp(trackLength() * visibleLength_ / content, std::min(kMinScrollerLength, trackLength()), trackLength());
}

CRect CScrollbar::getScrollerRect() const {
    const CCoord length = scrollerLength();
    const CCoord travel = trackLength() - length;
    // With track 98 and length 24.5 the travel is 73.5, so value 0.5 starts the scroller at 1 +
    // floor(36.75) = 37.
    const CCoord start = 1 + std::floor(travel * std::fmin(1.0f, std::fmax(0.0f, value_)));
    CRect r(size_);
    if (direction_ == kHorizontal) {
        r.left = size_.left + start;
        r.right = r.left + length;
        r.inset(0, 1);
    } else {
        r.top = size_.top + start;
        r.bottom = r.top + length;
        r.inset(1, 0);
    }
    return r;
}

void CScrollbar::draw(CDrawContext* context) {
    context->setFillColor(backgroundColor_);
    context->drawRect(size_, kDrawFilled);
    context->setFrameColor(frameColor_);
    context->setLineWidth(1);
    context->drawRect(size_, kDrawStroked);
    if (scrollerLength() < trackLength()) {
        context->setFillColor(scrollerColor_);
        context->drawRect(getScrollerRect(), kDrawFilled);
    }
    setDirty(false);
}

void CScrollbar::setPosition(float value) {
    value = std::fmin(1.0f, std::fmax(0.0f, value));
    // Pushing on against an end stops here and does not notify the listener again.
    if (value == value_) return;
    value_ = value;
    invalid();
    valueChanged();
}

CMouseEventResult CScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton) || scrollerLength() >= trackLength()) return kMouseEventNotHandled;
    const CRect scroller = getScrollerRect();
    const CCoord position = direction_ == kHorizontal ? where.x : where.y;
    const CCoord scrollerStart = direction_ == kHorizontal ? scroller.left : scroller.top;
    const CCoord scrollerEnd = direction_ == kHorizontal ? scroller.right : scroller.bottom;
    if (position >= scrollerStart && position < scrollerEnd) {
        // A grab offset of 0 or more marks a drag; the edit begun here stays open until
        // onMouseUp().
        grabOffset_ = position - scrollerStart;
        beginEdit();
        return kMouseEventHandled;
    }
    // A click beside the scroller pages by the visible length.
    const CCoord content = direction_ == kHorizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
    // The page is a fraction of the scrollable range, not of the content: visible 100 of 400 gives
    // 100 / 300 = 0.333, which moves the view by 100 pixels. setPosition() clamps a page that
    // overshoots.
    const float page = content > visibleLength_ ? float(visibleLength_ / (content - visibleLength_)) : 1.0f;
    beginEdit();
    setPosition(value_ + (position < scrollerStart ? -page : page));
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (grabOffset_ < 0 || !(buttons & kLButton)) return kMouseEventHandled;
    const CCoord travel = trackLength() - scrollerLength();
    if (travel <= 0) return kMouseEventHandled;
    const CCoord origin = (direction_ == kHorizontal ? size_.left : size_.top) + 1;
    // Reverses getScrollerRect(): for a bar starting at 0 with travel 73.5, grabbed 5 pixels into
    // the scroller, the mouse at 42.75 gives 36.75 / 73.5 = 0.5. Without the grab offset the
    // scroller would jump to the mouse.
    const CCoord position = (direction_ == kHorizontal ? where.x : where.y) - origin - grabOffset_;
    setPosition(float(position / travel));
    return kMouseEventHandled;
}

CMouseEventResult CScrollbar::onMouseUp(CPoint&, const CButtonState&) {
    // Only a drag still has an edit open; a page click has already ended its own.
    if (grabOffset_ >= 0) endEdit();
    grabOffset_ = -1;
    return kMouseEventHandled;
}

bool CScrollbar::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    const CCoord content = direction_ == kHorizontal ? scrollSize_.getWidth() : scrollSize_.getHeight();
    if (content <= visibleLength_) return false;
    // With 300 pixels left to scroll, one notch is 24 / 300 = 0.08, or 0.008 with Shift.
    const float step = float(kWheelStep / (content - visibleLength_)) * ((buttons & kShift) ? 0.1f : 1.0f);
    setPosition(value_ - distance * step);
    return true;
}

bool CScrollbar::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CScrollbar") == 0) || CControl::isTypeOf(name);
}

// --- CScrollView ----------------------------------------------------------------------------------------

CScrollView::CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
                         CCoord scrollbarWidth, CBitmap* background)
    : CViewContainer(size, frame, background),
      containerSize_(containerSize),
      style_(style),
      scrollbarWidth_(std::max<CCoord>(0, scrollbarWidth)) {
    content_ = new CViewContainer(CRect(0, 0, containerSize.getWidth(), containerSize.getHeight()));
    content_->setTransparency(true);
    // The base class is named here because this class's own addView() puts views into content_.
    CViewContainer::addView(content_, nullptr);
    if (style & kHorizontalScrollbar) {
        horizontal_ = new CScrollbar(CRect(), this, 0, CScrollbar::kHorizontal, containerSize);
        CViewContainer::addView(horizontal_, nullptr);
    }
    if (style & kVerticalScrollbar) {
        vertical_ = new CScrollbar(CRect(), this, 1, CScrollbar::kVertical, containerSize);
        CViewContainer::addView(vertical_, nullptr);
    }
    layoutScrollbars();
}

CScrollView::~CScrollView() = default;

// The result is in the view's own coordinates: a 200 by 100 view with a frame and two bars 16 wide
// gives (1, 1, 183, 83).
CRect CScrollView::getVisibleArea() const {
    CRect area(0, 0, size_.getWidth(), size_.getHeight());
    if (vertical_) area.right -= scrollbarWidth_;
    if (horizontal_) area.bottom -= scrollbarWidth_;
    if (!(style_ & kDontDrawFrame)) area.inset(1, 1);
    return area;
}

void CScrollView::layoutScrollbars() {
    const CRect area = getVisibleArea();
    if (horizontal_) {
        horizontal_->setViewSize(CRect(0, size_.getHeight() - scrollbarWidth_, area.right + (vertical_ ? 0 : 0),
                                       size_.getHeight()),
                                 false);
        horizontal_->setMouseableArea(horizontal_->getViewSize());
        horizontal_->setScrollSize(containerSize_);
        horizontal_->setVisibleLength(area.getWidth());
    }
    if (vertical_) {
        vertical_->setViewSize(CRect(size_.getWidth() - scrollbarWidth_, 0, size_.getWidth(), area.bottom), false);
        vertical_->setMouseableArea(vertical_->getViewSize());
        vertical_->setScrollSize(containerSize_);
        vertical_->setVisibleLength(area.getHeight());
    }
    // Applies the current offset again, since a smaller range may have put it out of bounds and
    // the bars' values depend on the range.
    setScrollOffset(offset_, false);
}

CPoint CScrollView::maxOffset() const {
    const CRect area = getVisibleArea();
    return CPoint(std::max<CCoord>(0, containerSize_.getWidth() - area.getWidth()),
                  std::max<CCoord>(0, containerSize_.getHeight() - area.getHeight()));
}

bool CScrollView::addView(CView* view) { return content_->addView(view); }

bool CScrollView::removeView(CView* view, bool withForget) {
    if (content_ && content_->isChild(view)) return content_->removeView(view, withForget);
    return CViewContainer::removeView(view, withForget);
}

bool CScrollView::removeAll(bool withForget) {
    // Only the content is emptied; the content view itself and the bars stay.
    if (content_) return content_->removeAll(withForget);
    return CViewContainer::removeAll(withForget);
}

void CScrollView::setContainerSize(const CRect& containerSize, bool keepVisibleArea) {
    containerSize_ = containerSize;
    CRect r(content_->getViewSize());
    r.setWidth(containerSize.getWidth()).setHeight(containerSize.getHeight());
    content_->setViewSize(r, false);
    content_->setMouseableArea(r);
    if (!keepVisibleArea) offset_ = CPoint();
    layoutScrollbars();
    invalid();
}

// Scrolls by shifting the content's rectangle against the visible area: with area.left 1 and an
// offset of 50, its left edge lies at -49. The mouseable area stays the visible area, so that
// content scrolled under a bar does not claim the mouse there.
void CScrollView::setScrollOffset(const CPoint& offset, bool withRedraw) {
    const CPoint limit = maxOffset();
    offset_ = CPoint(std::clamp(offset.x, 0.0, limit.x), std::clamp(offset.y, 0.0, limit.y));
    const CRect area = getVisibleArea();
    CRect r(area.left - offset_.x, area.top - offset_.y, area.left - offset_.x + containerSize_.getWidth(),
            area.top - offset_.y + containerSize_.getHeight());
    content_->setViewSize(r, false);
    content_->setMouseableArea(area);
    // A range of 0 gives value 0 instead of a division by zero. setPosition() would call
    // valueChanged() and lead back here, so setValue() is used.
    if (horizontal_) horizontal_->setValue(limit.x > 0 ? float(offset_.x / limit.x) : 0.0f);
    if (vertical_) vertical_->setValue(limit.y > 0 ? float(offset_.y / limit.y) : 0.0f);
    if (withRedraw) invalid();
}

// The rectangle is in content coordinates. With a visible height of 82 and offset 0, one from 100
// to 120 scrolls to 120 - 82 = 38. One larger than the area ends up showing its bottom and right
// edges, as those tests come after the top and left ones.
void CScrollView::makeRectVisible(const CRect& rect) {
    const CRect area = getVisibleArea();
    CPoint offset = offset_;
    if (rect.top < offset.y) offset.y = rect.top;
    if (rect.bottom > offset.y + area.getHeight()) offset.y = rect.bottom - area.getHeight();
    if (rect.left < offset.x) offset.x = rect.left;
    if (rect.right > offset.x + area.getWidth()) offset.x = rect.right - area.getWidth();
    if (offset != offset_) setScrollOffset(offset);
}

void CScrollView::valueChanged(CControl* control) {
    const CPoint limit = maxOffset();
    CPoint offset = offset_;
    // Rounds to whole pixels, and the bar then follows the rounded offset: value 0.501 with a
    // limit of 218 gives 109, which sets the bar to 0.5.
    if (control == horizontal_) offset.x = std::round(control->getValue() * limit.x);
    if (control == vertical_) offset.y = std::round(control->getValue() * limit.y);
    setScrollOffset(offset);
}

void CScrollView::setViewSize(const CRect& rect, bool invalidate) {
    CViewContainer::setViewSize(rect, invalidate);
    setMouseableArea(rect);
    if (content_) layoutScrollbars();
}

void CScrollView::drawRect(CDrawContext* context, const CRect& updateRect) {
    CViewContainer::drawRect(context, updateRect);
    if (!(style_ & kDontDrawFrame)) {
        CRect oldClip;
        context->getClipRect(oldClip);
        CRect clip(updateRect);
        // Keeps the frame, drawn over the children, within both the update area and the clip
        // already set, which is restored afterwards.
        clip.bound(oldClip);
        context->setClipRect(clip);
        context->setFrameColor(backgroundColor_ == kBlackCColor ? kGreyCColor : kBlackCColor);
        context->setLineWidth(1);
        context->drawRect(size_, kDrawStroked);
        context->setClipRect(oldClip);
    }
}

bool CScrollView::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons) {
    if (CViewContainer::onWheel(where, axis, distance, buttons)) return true;
    const CCoord step = kWheelStep * distance * ((buttons & kShift) ? 0.1 : 1.0);
    CPoint offset = offset_;
    if (axis == kMouseWheelAxisX)
        offset.x -= step;
    else
        offset.y -= step;
    // The offset is clamped, so comparing tells whether anything moved: from y = 10 a notch of
    // distance 1 asks for -14 and lands on 0, and the next one returns false as not handled.
    const CPoint before = offset_;
    setScrollOffset(offset);
    return before != offset_;
}

bool CScrollView::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CScrollView") == 0) || CViewContainer::isTypeOf(name);
}

}  // namespace VSTGUI
