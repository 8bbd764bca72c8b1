/*
 * Turns drags, wheel steps and keys into a control value and draws that value as a handle, a line
 * or one picture of a strip. A left press starts an edit and stores the starting point and value;
 * moves work from these, by distance or by angle, and the release ends the edit. valueToPoint()
 * and valueFromPoint() map between value and angle in coordinates relative to the view. CAnimKnob
 * keeps the input handling and replaces the drawing.
 */
#include "platform/vstgui/cknob.h"

#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLinearRange = 200.0f;  // pixels for the whole range in a linear drag

}  // namespace

// The sweep starts at 135 degrees and covers 270. As y grows downwards, it runs from the lower
// left over the top to the lower right, with a gap of 90 degrees at the bottom.
CKnob::CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset, int32_t drawStyle)
    : CControl(size, listener, tag, background),
      offset_(offset),
      drawStyle_(drawStyle),
      startAngle_(3.0f * kPi / 4.0f),
      rangeAngle_(3.0f * kPi / 2.0f) {
    setHandleBitmap(handle);
    wheelInc_ = 0.1f;
}

CKnob::CKnob(const CKnob& other)
    : CControl(other),
      offset_(other.offset_),
      drawStyle_(other.drawStyle_),
      startAngle_(other.startAngle_),
      rangeAngle_(other.rangeAngle_),
      zoomFactor_(other.zoomFactor_),
      inset_(other.inset_),
      colorHandle_(other.colorHandle_),
      colorShadowHandle_(other.colorShadowHandle_) {
    // handle_ is not in the list above; going through setHandleBitmap() gives the copy a reference
    // of its own, which its destructor releases.
    setHandleBitmap(other.handle_);
}

CKnob::~CKnob() {
    if (handle_) handle_->forget();
}

void CKnob::setHandleBitmap(CBitmap* handle) {
    // The new bitmap is taken before the old one is let go, so setting the same one again cannot
    // drop its last reference.
    if (handle) handle->remember();
    if (handle_) handle_->forget();
    handle_ = handle;
}

void CKnob::draw(CDrawContext* context) {
    if (background_) background_->draw(context, size_, offset_);
    CPoint point;
    valueToPoint(point);
    if (handle_) {
        const CCoord w = handle_->getWidth(), h = handle_->getHeight();
        const CRect where(size_.left + point.x - w / 2, size_.top + point.y - h / 2,
                          size_.left + point.x + w / 2, size_.top + point.y + h / 2);
        handle_->draw(context, where);
    } else {
        const CPoint centre(size_.left + size_.getWidth() / 2, size_.top + size_.getHeight() / 2);
        const CPoint tip(size_.left + point.x, size_.top + point.y);
        context->setDrawMode(kAntiAliasing);
        context->setLineWidth(2);
        context->setFrameColor(colorShadowHandle_);
        context->drawLine(centre + CPoint(1, 1), tip + CPoint(1, 1));
        context->setFrameColor(colorHandle_);
        context->drawLine(centre, tip);
        context->setLineWidth(1);
        context->setDrawMode(kAliasing);
    }
    setDirty(false);
}

void CKnob::valueToPoint(CPoint& point) const {
    // With the constructor's angles a half-way value gives 135 + 0.5 * 270 = 270 degrees, straight
    // up: (20, 0) in a 40 by 40 view without inset.
    const float alpha = startAngle_ + getValueNormalized() * rangeAngle_;
    const CCoord radius = size_.getWidth() / 2;
    const CCoord length = std::max<CCoord>(0, radius - inset_);
    point = CPoint(radius + std::cos(alpha) * length, size_.getHeight() / 2 + std::sin(alpha) * length);
}

float CKnob::valueFromPoint(CPoint& point) const {
    const double dx = point.x - size_.getWidth() / 2;
    const double dy = point.y - size_.getHeight() / 2;
    double alpha = std::atan2(dy, dx) - startAngle_;
    const double full = 2.0 * kPi;
    alpha = std::fmod(alpha, full);
    // fmod keeps the sign, so negative angles need a full turn added. Straight up is -90; less the
    // start of 135 that is -225, and plus 360 it is 135, half the sweep.
    if (alpha < 0) alpha += full;
    const double range = std::fabs(rangeAngle_);
    if (range <= 0) return min_;
    // With a sweep of 270 the gap is 90 wide: 280 is 10 past the end and becomes 270, while 350 is
    // 80 past it, more than 45, and becomes 0.
    if (alpha > range) alpha = alpha - range > (full - range) / 2 ? 0.0 : range;  // the gap: nearest end
    const double normalized = rangeAngle_ < 0 ? 1.0 - alpha / range : alpha / range;
    return static_cast<float>(min_ + normalized * (max_ - min_));
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    if (checkDefaultValue(buttons)) {
        // A reset to the default is a whole edit by itself. The result asks for no release event,
        // as onMouseUp() would end the edit a second time.
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    firstPoint_ = where;
    lastPoint_ = CPoint(-1, -1);
    entryState_ = value_;
    range_ = kLinearRange;
    coef_ = (max_ - min_) / range_;
    oldButton_ = buttons;

    int32_t mode = kCircularMode;
    const int32_t frameMode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    // Alt swaps the mode: circular if the frame is linear, linear otherwise. The choice holds
    // until the next press.
    if (frameMode == kLinearMode) {
        if (!(buttons & kAlt)) mode = kLinearMode;
    } else if (buttons & kAlt) {
        mode = kLinearMode;
    }
    modeLinear_ = mode == kLinearMode;
    if (modeLinear_) {
        if (buttons & kShift) range_ *= zoomFactor_;
        lastPoint_ = where;
        coef_ = (max_ - min_) / range_;
    } else {
        CPoint local(where);
        local.offset(-size_.left, -size_.top);
        startValue_ = valueFromPoint(local);
    }
    // The press counts as a first move: a circular knob jumps to the pressed angle at once, while
    // a linear one has moved by 0.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) {
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    if (modeLinear_) {
        // Up and right both raise the value; y grows downwards, hence the swapped order.
        const CCoord diff = (firstPoint_.y - where.y) + (where.x - firstPoint_.x);
        if (buttons != oldButton_) {
            // A changed modifier changes the speed from here on, without a jump.
            range_ = kLinearRange * ((buttons & kShift) ? zoomFactor_ : 1.0f);
            const float newCoef = (max_ - min_) / range_;
            // Keeps entryState_ + diff * coef_ unchanged. With diff 50 and a change from 0.005 to
            // 0.0005, entryState_ gains 0.225, and 0.225 + 0.025 equals the former 0.25.
            entryState_ += static_cast<float>(diff * (coef_ - newCoef));
            coef_ = newCoef;
            oldButton_ = buttons;
        }
        value_ = entryState_ + static_cast<float>(diff * coef_);
        bounceValue();
    } else {
        CPoint local(where);
        local.offset(-size_.left, -size_.top);
        const float v = valueFromPoint(local);
        const float half = (max_ - min_) / 2;
        // A jump of more than half the range means the pointer crossed the gap. For 0..1, going
        // from 0.95 to 0.1 gives the maximum; startValue_ is kept, so the value stays there until
        // the pointer is back within half the range.
        if (startValue_ - v > half)
            value_ = max_;
        else if (v - startValue_ > half)
            value_ = min_;
        else
            value_ = startValue_ = v;
    }
    if (value_ != oldValue_) valueChanged();
    if (isDirty()) invalid();
    lastPoint_ = where;
    return kMouseEventHandled;
}

void CKnob::stepNormalized(float step) {
    const float before = value_;
    setValueNormalized(getValueNormalized() + step);
    bounceValue();
    // At the end of the range nothing changes, and returning here avoids an empty edit. Otherwise
    // each wheel or key step is a complete edit.
    if (value_ == before) return;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    if (!getMouseEnabled()) return false;
    stepNormalized(distance * wheelInc_ * ((buttons & kShift) ? 0.1f : 1.0f));
    return true;
}

int32_t CKnob::onKeyDown(VstKeyCode& keyCode) {
    float direction = 0;
    switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT: direction = 1; break;
    case VKEY_DOWN:
    case VKEY_LEFT: direction = -1; break;
    default: return -1;
    }
    stepNormalized(direction * wheelInc_ * ((keyCode.modifier & MODIFIER_SHIFT) ? 0.1f : 1.0f));
    return 1;
}

bool CKnob::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CKnob") == 0) || CControl::isTypeOf(name);
}

// --- CAnimKnob ----------------------------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                     const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset) {
    heightOfOneImage_ = size.getHeight();
    // A strip 3200 high with images of 50 holds 64; a partial image at the end is not counted.
    // With 0, getFrameIndex() stays at the first image.
    subPixmaps_ = background && heightOfOneImage_ > 0 ? int32_t(background->getHeight() / heightOfOneImage_) : 0;
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps,
                     CCoord heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CKnob(size, listener, tag, background, nullptr, offset) {
    heightOfOneImage_ = heightOfOneImage;
    subPixmaps_ = subPixmaps;
}

CAnimKnob::CAnimKnob(const CAnimKnob& other) : CKnob(other), IMultiBitmapControl(other) {}

void CAnimKnob::setBackground(CBitmap* background) {
    CKnob::setBackground(background);
    if (heightOfOneImage_ <= 0) heightOfOneImage_ = size_.getHeight();
    if (background && heightOfOneImage_ > 0) subPixmaps_ = int32_t(background->getHeight() / heightOfOneImage_);
}

void CAnimKnob::setHeightOfOneImage(const CCoord& height) {
    IMultiBitmapControl::setHeightOfOneImage(height);
    if (background_ && height > 0) subPixmaps_ = int32_t(background_->getHeight() / height);
}

// A 0..127 knob at its centre, 64, would fall just short of the middle image; it shows it.
int32_t CAnimKnob::getFrameIndex() const {
    if (subPixmaps_ <= 1) return 0;
    float n = getValueNormalized();
    if (min_ == 0.0f && max_ == 127.0f && value_ == 64.0f) n = 65.0f / 128.0f;
    n = std::fmin(1.0f, std::fmax(0.0f, n));
    // Truncated, so the last image needs the full value: with 64 images, 0.5 gives 31 and 0.99
    // gives 62.
    return static_cast<int32_t>(n * float(subPixmaps_ - 1));
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background_) {
        // The images are stacked downwards: index 31 with a height of 50 starts 1550 below
        // offset_.
        const CPoint where(offset_.x, offset_.y + heightOfOneImage_ * getFrameIndex());
        background_->draw(context, size_, where);
    }
    setDirty(false);
}

bool CAnimKnob::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CAnimKnob") == 0) || CKnob::isTypeOf(name);
}

}  // namespace VSTGUI
