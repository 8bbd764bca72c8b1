/*
 * Draws a control as one image cut from a vertical film strip and turns mouse drags into values.
 * countFrames derives the number of images from the strip's height and heightOfOneImage_,
 * getFrameIndex maps the value to one of them, and draw copies that image. A press opens an edit
 * and sets the drag's start coordinate and value; moves compute the value from that start, and
 * release closes the edit.
 */
#include "editor/controls/CAnimSlider.h"

#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

CAnimSlider::CAnimSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                         CBitmap* background, int32_t style)
    : CSlider(size, listener, tag, minPos, maxPos, nullptr, background, CPoint(), style) {
    // Has to be set before countFrames, which divides the strip's height by it.
    heightOfOneImage_ = size.getHeight();
    inverted_ = (style & (kRight | kBottom)) != 0;
    countFrames();
}

bool CAnimSlider::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CAnimSlider") == 0) || CSlider::isTypeOf(name);
}

void CAnimSlider::countFrames() {
    // The cast drops an incomplete last image: a strip 330 high with images of 32 counts 10.
    // Without a bitmap or a positive image height the count is 0, and getFrameIndex then stays at
    // image 0.
    subPixmaps_ = background_ && heightOfOneImage_ > 0 ? int32_t(background_->getHeight() / heightOfOneImage_) : 0;
}

void CAnimSlider::setBackground(CBitmap* background) {
    CSlider::setBackground(background);
    // An image height that was already set survives a change of strip; the view's height stands in
    // when there is none.
    if (heightOfOneImage_ <= 0) heightOfOneImage_ = size_.getHeight();
    countFrames();
}

void CAnimSlider::setHeightOfOneImage(const CCoord& height) {
    heightOfOneImage_ = height;
    // A height of 0 keeps the old count, but getFrameIndex answers 0 until a positive height
    // arrives.
    if (height != 0) countFrames();
}

void CAnimSlider::setNumSubPixmaps(int32_t count) {
    // Replaces the computed count until setBackground or setHeightOfOneImage counts again.
    subPixmaps_ = count;
    invalid();
}

void CAnimSlider::setHandleSize(const CRect& handle) {
    offsetHandle_ = handle.getTopLeft();
    widthOfSlider_ = handle.getWidth();
    heightOfSlider_ = handle.getHeight();
}

bool CAnimSlider::sizeToFit() {
    if (!background_) return false;
    CRect r(size_.left, size_.top, size_.left + background_->getWidth(), size_.top + heightOfOneImage_);
    setViewSize(r);
    // hitTest looks at the mouseable area, not the view size, so both must change together.
    setMouseableArea(r);
    return true;
}

int32_t CAnimSlider::getFrameIndex() const {
    const float range = max_ - min_;
    if (range == 0.0f || heightOfOneImage_ <= 0 || subPixmaps_ <= 1) return 0;
    const float n = (value_ - min_) / range;
    // Written as a negated test so that NaN ends here too.
    if (!(n >= 0.0f)) return 0;
    const double last = subPixmaps_ - 1;
    const double position = last * std::fmin(1.0, inverted_ ? 1.0 - n : double(n));
    // Rounds down, so the last image appears at the very end of the range: with 11 images over 0
    // to 1, 0.5 gives 10 * 0.5 = image 5 and 0.99 still gives image 9. The 1e-9 lifts a position
    // that lies a hair under a whole number.
    return static_cast<int32_t>(std::fmax(0.0, std::floor(position + 1e-9)));
}

void CAnimSlider::draw(CDrawContext* context) {
    if (!background_) {
        CSlider::draw(context);
        return;
    }
    background_->draw(context, size_, CPoint(0, getFrameIndex() * heightOfOneImage_), 1.0f);
    setDirty(false);
}

bool CAnimSlider::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea_.pointInside(where); }

CMouseEventResult CAnimSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    if (checkDefaultValue(buttons)) {
        // No up event follows this return value, so the edit has to be closed here.
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const int32_t knobMode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    if (knobMode != kCircularMode) {
        startCoordinate_ = isHorizontal() ? where.x : where.y;
        startValue_ = value_;
    } else {
        // From the zero end of the handle's travel, so the value follows the mouse absolutely.
        startCoordinate_ = isHorizontal() ? size_.left + offsetHandle_.x + minPos_ + widthOfSlider_ / 2 - 1
                                          : size_.top + offsetHandle_.y + minPos_ + heightOfSlider_ / 2 - 1;
        startValue_ = (style_ & (kRight | kBottom)) ? max_ : min_;
    }
    dragButtons_ = buttons & kMouseButtonBits;
    dragging_ = true;
    // Runs the first move at once. In circular mode the value jumps to the pressed point; in the
    // other modes the distance is 0 and the value stays.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CAnimSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging_ || !(buttons & kLButton)) return kMouseEventHandled;
    const CCoord coordinate = isHorizontal() ? where.x : where.y;
    // When the set of pressed buttons changes in mid-drag, the drag starts afresh from the current
    // value and position, so the value doesn't jump.
    if ((buttons & kMouseButtonBits) != dragButtons_) {
        startValue_ = value_;
        dragButtons_ = buttons & kMouseButtonBits;
        startCoordinate_ = coordinate;
    }
    const float range = max_ - min_;
    // An empty value range or handle travel leaves the value where it is.
    if (range == 0.0f || rangeHandle_ <= 0) return kMouseEventHandled;
    CCoord distance = coordinate - startCoordinate_;
    if (isHorizontal() ? (style_ & kRight) : (style_ & kBottom)) distance = -distance;
    const float factor = (buttons & kShift) ? zoomFactor_ : 1.0f;
    const float before = value_;
    // With a travel of 100 and a range of 1, moving 25 adds 0.25; with Shift and a zoomFactor_ of
    // 10 it adds 0.025. Counting from the start, not from the last move, keeps rounding errors
    // from adding up.
    value_ = static_cast<float>(distance / (factor * rangeHandle_ / range)) + startValue_;
    bounceValue();
    if (value_ != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CAnimSlider::onMouseUp(CPoint&, const CButtonState&) {
    // After a press that merely restored the default, dragging_ is false, so endEdit isn't called
    // a second time.
    if (!dragging_) return kMouseEventHandled;
    dragging_ = false;
    endEdit();
    return kMouseEventHandled;
}
