/*
 * Turns mouse, wheel and key input into a control value and draws a handle where that value lies.
 * handleRect maps the value to pixels and valueAtPosition maps pixels back; both flip the fraction
 * for inverse styles, so they must change together. A drag runs from onMouseDown, which opens the
 * edit and records the grip in delta_, through onMouseMoved, which updates the value, to
 * onMouseUp, which closes the edit. Wheel and key steps both go through onWheel, which wraps a
 * change in an edit of its own.
 */
#include "platform/vstgui/cslider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos, int32_t maxPos,
                 CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style)
    : CControl(size, listener, tag, background), offset_(offset), style_(style) {
    // setHandle reads style_ and size_ to size the bar used without a bitmap, so both must be set
    // before this call.
    setHandle(handle);
    // Parent coordinates become view coordinates here: with size.left 100, minPos 110 and maxPos
    // 190, minPos_ is 10 and rangeHandle_ is 80.
    minPos_ = (style & kHorizontal) ? minPos - size.left : minPos - size.top;
    rangeHandle_ = std::max(0, maxPos - minPos);
    setOffsetHandle(CPoint());
}

CSlider::CSlider(const CRect& size, CControlListener* listener, int32_t tag, const CPoint& offsetHandle,
                 int32_t rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style)
    : CControl(size, listener, tag, background), offset_(offset), style_(style) {
    setHandle(handle);
    // A negative travel becomes 0, which pins the handle. minPos_ stays 0 in this form, since
    // offsetHandle alone places the zone.
    rangeHandle_ = std::max(0, rangeHandle);
    setOffsetHandle(offsetHandle);
}

CSlider::CSlider(const CSlider& other)
    : CControl(other),
      offset_(other.offset_),
      offsetHandle_(other.offsetHandle_),
      style_(other.style_),
      widthOfSlider_(other.widthOfSlider_),
      heightOfSlider_(other.heightOfSlider_),
      rangeHandle_(other.rangeHandle_),
      minPos_(other.minPos_),
      zoomFactor_(other.zoomFactor_),
      handleColor_(other.handleColor_) {
    // The copy shares the bitmap but holds its own reference, matching the forget in the
    // destructor. Drag state is not copied and starts at its defaults.
    handle_ = other.handle_;
    if (handle_) handle_->remember();
}

CSlider::~CSlider() {
    if (handle_) handle_->forget();
}

void CSlider::setHandle(CBitmap* handle) {
    // Remembering the new bitmap before forgetting the old one keeps it alive when the same bitmap
    // is set again.
    if (handle) handle->remember();
    if (handle_) handle_->forget();
    handle_ = handle;
    if (handle_) {
        widthOfSlider_ = handle_->getWidth();
        heightOfSlider_ = handle_->getHeight();
    } else {
        // A bar across the slider, a few pixels thick.
        widthOfSlider_ = (style_ & kHorizontal) ? 6 : size_.getWidth();
        heightOfSlider_ = (style_ & kHorizontal) ? size_.getHeight() : 6;
    }
}

void CSlider::setOffsetHandle(const CPoint& offset) { offsetHandle_ = offset; }

CRect CSlider::handleRect() const {
    float n = std::fmin(1.0f, std::fmax(0.0f, getValueNormalized()));
    if (isInverse()) n = 1.0f - n;
    // With a travel of 80, a normalized value of 0.25 puts the leading edge 20 pixels along, or 60
    // when inverse.
    const CCoord travel = std::floor(n * rangeHandle_);
    CRect r;
    if (isHorizontal()) {
        r.left = offsetHandle_.x + minPos_ + travel;
        r.top = offsetHandle_.y;
    } else {
        r.left = offsetHandle_.x;
        r.top = offsetHandle_.y + minPos_ + travel;
    }
    r.right = r.left + widthOfSlider_;
    r.bottom = r.top + heightOfSlider_;
    return r;
}

void CSlider::draw(CDrawContext* context) {
    if (background_) background_->draw(context, size_, offset_);
    CRect handle = handleRect();
    // handleRect is relative to the view, while drawing uses the same coordinates as size_.
    handle.offset(size_.left, size_.top);
    if (handle_) {
        handle_->draw(context, handle);
    } else {
        context->setFillColor(handleColor_);
        context->drawRect(handle, kDrawFilled);
    }
    setDirty(false);
}

// Takes the handle's travel from the start of its zone, not a mouse position; callers subtract
// delta_ first. The result is not clamped: a travel of 96 out of 80 gives 1.2 for a 0..1 range,
// and onMouseMoved bounces it afterwards.
float CSlider::valueAtPosition(CCoord position) const {
    // Without travel a drag leaves the value as it is, and the division below never sees zero.
    if (rangeHandle_ <= 0) return value_;
    float n = static_cast<float>(position / rangeHandle_);
    if (isInverse()) n = 1.0f - n;
    return min_ + (max_ - min_) * n;
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    if (checkDefaultValue(buttons)) {
        // No mouse-up will follow this return code, so the edit has to be closed here.
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    const CCoord position = isHorizontal() ? where.x - size_.left : where.y - size_.top;
    const CRect handle = handleRect();
    const CCoord handleStart = isHorizontal() ? handle.left : handle.top;
    const CCoord handleLength = isHorizontal() ? widthOfSlider_ : heightOfSlider_;
    // delta_ is chosen so that position - delta_ is the handle's travel. With the zone at 10 and
    // the handle's edge at 30, a press at 34 gives delta_ 14 and travel 20. A press at 60 beside a
    // 12-pixel handle gives delta_ 16 and travel 44, so the handle spans 54 to 66, centred on the
    // mouse.
    const CCoord zoneStart = (isHorizontal() ? offsetHandle_.x : offsetHandle_.y) + minPos_;
    // Grabbing the handle keeps the distance to its edge; elsewhere the handle jumps under the mouse.
    if (position >= handleStart && position < handleStart + handleLength)
        delta_ = zoneStart + (position - handleStart);
    else
        delta_ = zoneStart + handleLength / 2;
    // Starting from the press position makes the first fine step zero, so a Shift press beside the
    // handle does not move it.
    lastPosition_ = position;
    oldButton_ = buttons & ~kShift;  // a press with Shift starts fine at once
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const CButtonState&) {
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    const CCoord position = isHorizontal() ? where.x - size_.left : where.y - size_.top;
    // Only the difference of two positions counts, so delta_ cancels out. With a travel of 80, a
    // 0..1 range and a factor of 10, moving 8 pixels changes the value by 0.01.
    if (buttons & kShift) {
        // Fine: movement counts zoomFactor times less, from wherever the value is.
        value_ += (valueAtPosition(position - delta_) - valueAtPosition(lastPosition_ - delta_)) / zoomFactor_;
    } else {
        if (oldButton_ & kShift) {
            // Back to coarse without a jump: the handle's grip moves to the mouse.
            float n = std::fmin(1.0f, std::fmax(0.0f, getValueNormalized()));
            if (isInverse()) n = 1.0f - n;
            // At position 60 with n 0.25 and a travel of 80, delta_ becomes 40, and the line below
            // gets travel 20, which is 0.25 again.
            delta_ = position - n * rangeHandle_;
        }
        value_ = valueAtPosition(position - delta_);
    }
    lastPosition_ = position;
    // Stored only after the branch above has compared it, since that is how the release of Shift
    // is noticed.
    oldButton_ = buttons;
    bounceValue();
    if (value_ != oldValue_) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    if (!getMouseEnabled()) return false;
    const float before = value_;
    value_ += distance * wheelInc_ * ((buttons & kShift) ? 0.1f : 1.0f);
    bounceValue();
    // At a limit the value stays put, so no edit is opened, yet the wheel event still counts as
    // handled.
    if (value_ != before) {
        invalid();
        beginEdit();
        valueChanged();
        endEdit();
    }
    return true;
}

int32_t CSlider::onKeyDown(VstKeyCode& keyCode) {
    float direction;
    switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT: direction = 1; break;
    case VKEY_DOWN:
    case VKEY_LEFT: direction = -1; break;
    default: return -1;
    }
    const float distance = direction;
    // A key press acts as one wheel step, so wheelInc_, the Shift factor and the mouse-enabled
    // check apply to keys too. Up and right raise the value even in inverse styles.
    onWheel(CPoint(), distance, (keyCode.modifier & MODIFIER_SHIFT) ? kShift : 0);
    return 1;
}

bool CSlider::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CSlider") == 0) || CControl::isTypeOf(name);
}

CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos,
                                     int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                                     int32_t style)
    : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style | kHorizontal) {}

bool CHorizontalSlider::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CHorizontalSlider") == 0) || CSlider::isTypeOf(name);
}

// The header's default style, kBottom, makes the slider inverse, so the minimum lies at the bottom
// although y grows downwards.
CVerticalSlider::CVerticalSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t minPos,
                                 int32_t maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                                 int32_t style)
    : CSlider(size, listener, tag, minPos, maxPos, handle, background, offset, style | kVertical) {}

bool CVerticalSlider::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CVerticalSlider") == 0) || CSlider::isTypeOf(name);
}

}  // namespace VSTGUI
