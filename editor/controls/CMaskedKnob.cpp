/*
 * Turns presses and drags on a round control into a value between its minimum and maximum. A press
 * opens an edit, fixes linear or circular handling for the whole drag and then runs through the
 * move handler, so press and drag share one calculation; the release closes the edit. Linear
 * dragging scales the distance from the press point, circular dragging reads the pointer's angle.
 * The pressed_ flag keeps beginEdit and endEdit paired.
 */
#include "editor/controls/CMaskedKnob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

CMaskedKnob::CMaskedKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                         const CPoint& offset)
    : CAnimKnob(size, listener, tag, background, offset) {
    mask_ = true;
}

bool CMaskedKnob::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CMaskedKnob") == 0) || CAnimKnob::isTypeOf(name);
}

// onMouseDown reads the mode, so a change during a drag takes effect with the next press.
void CMaskedKnob::setMouseMode(int32_t mode) {
    if (mode == mouseMode_) return;
    mouseMode_ = mode;
    invalid();
}

bool CMaskedKnob::hitTest(const CPoint& where, const CButtonState&) {
    if (!size_.pointInside(where)) return false;
    if (!background_ || !mask_) return true;
    CColor pixel;
    const auto x = static_cast<int32_t>(std::floor(where.x - size_.left));
    const auto y = static_cast<int32_t>(std::floor(where.y - size_.top));
    // A pixel that cannot be read counts as opaque.
    if (!background_->getPixel(x, y, pixel)) return true;
    return pixel.alpha >= kMinimumAlpha;
}

// Expects a point relative to the view's top left and uses half the width as the centre on both
// axes, so the dial must be as high as it is wide. With a start angle of 3/4 pi and a range of 3/2
// pi, the minimum lies at pi/4 and straight up gives (pi - pi/4) / (3/2 pi), half the range.
// Angles outside the range are clamped.
float CMaskedKnob::valueFromPoint(CPoint& point) const {
    const double centre = size_.getWidth() / 2;
    double angle = std::atan2(-(point.x - centre), point.y - centre);
    if (angle < 0) angle += 2 * kPi;
    if (rangeAngle_ == 0.0f || !std::isfinite(rangeAngle_)) return min_;
    const double v = (angle - (kPi - startAngle_)) / rangeAngle_ * (double(max_) - min_) + min_;
    return static_cast<float>(std::clamp(v, double(std::min(min_, max_)), double(std::max(min_, max_))));
}

CMouseEventResult CMaskedKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    beginEdit();
    pressed_ = true;
    if (checkDefaultValue(buttons)) {
        pressed_ = false;
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    firstPoint_ = where;
    // Keeps the closing call of onMouseMoved from returning early in circular mode, so the value
    // jumps to the pointer on the press itself.
    lastPoint_ = CPoint(-1, -1);
    entryState_ = value_;
    range_ = kLinearPixels;
    coef_ = (max_ - min_) / range_;
    oldButton_ = buttons;

    const int32_t frameMode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    const bool alt = (buttons & kAlt) != 0;
    const bool frameLinear = frameMode == kLinearMode ? !alt : alt;
    const bool forcedLinear = (mouseMode_ & 3) != 0;
    const bool forcedCircular = (mouseMode_ & kAlwaysCircular) != 0;
    modeLinear_ = (forcedLinear || (!forcedCircular && frameLinear)) && (buttons & kLButton);
    if (modeLinear_) {
        if (buttons & kShift) range_ *= zoomFactor_;
        lastPoint_ = where;
        coef_ = (max_ - min_) / range_;
    } else {
        CPoint local(where.x - size_.left, where.y - size_.top);
        startValue_ = valueFromPoint(local);
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult CMaskedKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!pressed_ || !(buttons & kLButton)) return kMouseEventHandled;
    if (where == lastPoint_) return kMouseEventHandled;
    if (modeLinear_) {
        const CCoord distance = (where.x - firstPoint_.x) + (firstPoint_.y - where.y);
        if (buttons != oldButton_) {
            range_ = kLinearPixels * ((buttons & kShift) ? zoomFactor_ : 1.0f);
            const float newCoef = (max_ - min_) / range_;
            // Moves the base so the value does not jump when Shift changes during a drag. At 40
            // pixels, going from 0.005 to 0.0005 per pixel adds 0.18, and 0.02 + 0.18 is the 0.2
            // reached before.
            entryState_ += static_cast<float>((coef_ - newCoef) * distance);
            coef_ = newCoef;
            oldButton_ = buttons;
        }
        value_ = static_cast<float>(coef_ * distance) + entryState_;
        bounceValue();
    } else {
        CPoint local(where.x - size_.left, where.y - size_.top);
        const float v = valueFromPoint(local);
        const float half = (max_ - min_) / 2;
        // More than half the range in one move means the pointer crossed the gap between the ends:
        // from 0.9 to 0.1 in a range of 0 to 1 pins the value at 1. startValue_ stays at 0.9, so
        // the pin holds until the pointer comes back.
        if (startValue_ - v > half) {
            value_ = max_;
        } else if (v - startValue_ > half) {
            value_ = min_;
        } else {
            value_ = v;
            startValue_ = v;
        }
    }
    if (value_ != oldValue_) valueChanged();
    if (isDirty()) invalid();
    lastPoint_ = where;
    return kMouseEventHandled;
}

CMouseEventResult CMaskedKnob::onMouseUp(CPoint&, const CButtonState&) {
    if (!pressed_) return kMouseEventHandled;
    pressed_ = false;
    // Springing back comes before endEdit, so it belongs to the same edit as the drag.
    if (spring_) {
        const float before = value_;
        value_ = springValue_;
        if (value_ != before) {
            valueChanged();
            invalid();
        }
    }
    endEdit();
    return kMouseEventHandled;
}
