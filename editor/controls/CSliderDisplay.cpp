/*
 * Turns drags, wheel notches, arrow keys and typed text into changes of one number, each wrapped
 * in beginEdit and endEdit so that the host sees one gesture. A drag computes the value from the
 * press point and the value held there, while wheel and keys share stepBy. Typing runs through the
 * base class's edit box and is committed in looseFocus, where textEditing_ tells the listener to
 * read text instead of a value.
 */
#include "editor/controls/CSliderDisplay.h"

#include <cmath>
#include <cstring>

#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

CSliderDisplay::CSliderDisplay(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                               int32_t style)
    : CEdit(size, listener, tag, "", background, style) {
    // Focus is wanted just for the moment in onMouseDown that opens the edit box, so an ordinary
    // press does not start typing.
    wantsFocus_ = false;
}

bool CSliderDisplay::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CSliderDisplay") == 0) || CEdit::isTypeOf(name);
}

// The factors are pixels per unit and are stored inverted: a coarse factor of 80 gives a step of
// 0.0125, so 80 pixels of travel add 1.
void CSliderDisplay::setZoomFactors(float coarse, float fine) {
    // A zero or broken factor keeps the step it had rather than dividing by it.
    if (std::isfinite(coarse) && coarse > 0) coarseStep_ = 1.0f / coarse;
    if (std::isfinite(fine) && fine > 0) fineStep_ = 1.0f / fine;
}

void CSliderDisplay::draw(CDrawContext* context) {
    if (editBoxOpen_) {
        CTextEdit::draw(context);  // the typing box
        return;
    }
    char buffer[kTextBufferSize];
    if (textOfValue(buffer)) {
        // While a typed text is being committed, text_ has to keep it, because looseFocus still
        // reads it afterwards.
        if (!textEditing_) text_ = buffer;
    } else {
        std::strncpy(buffer, text_.c_str(), sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
    }
    drawEditText(context, buffer, nullptr);
    setDirty(false);
}

CMouseEventResult CSliderDisplay::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!isVisible()) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if ((style_ & kDoubleClickStyle) && (buttons & kDoubleClick) && (buttons & kLButton)) {
        if (CFrame* frame = getFrame()) {
            // The focus is dropped first so that setting it again is a real change even when this
            // field already had it.
            frame->setFocusView(nullptr);
            setWantsFocus(true);
            frame->setFocusView(this);
            setWantsFocus(false);
        }
        if (!editBoxOpen_) CTextEdit::onMouseDown(where, buttons);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    dragging_ = true;
    startValue_ = value_;
    firstPoint_ = where;
    startButtons_ = buttons;
    lastPoint_ = CPoint(-1, -1);
    hasLastPoint_ = false;
    // The press runs through the move code with no distance yet, which records the first last
    // point.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSliderDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging_ || !(buttons & kLButton)) return kMouseEventHandled;
    // Compared with the buttons of the last move, so pressing or releasing Shift in mid-drag
    // starts a new segment.
    if (buttons != startButtons_) {
        // Another modifier: go on from here with the other step, without a jump.
        startValue_ = value_;
        if (hasLastPoint_) firstPoint_ = lastPoint_;
        startButtons_ = buttons;
    }
    if (hasLastPoint_ && where.y == lastPoint_.y) return kMouseEventHandled;
    const float step = (buttons & kShift) ? fineStep_ : coarseStep_;
    // y grows downwards, so moving up adds. With the default coarse step, a press at y 200 dragged
    // to 137 adds 63/126, or 0.5.
    value_ = startValue_ + static_cast<float>(firstPoint_.y - where.y) * step;
    bounceValue();
    if (value_ != oldValue_) {
        valueChanged();
        invalid();
    }
    lastPoint_ = where;
    hasLastPoint_ = true;
    return kMouseEventHandled;
}

CMouseEventResult CSliderDisplay::onMouseUp(CPoint&, const CButtonState&) {
    if (dragging_) {
        dragging_ = false;
        endEdit();
    }
    return kMouseEventHandled;
}

void CSliderDisplay::stepBy(float amount) {
    const float before = value_;
    value_ += amount;
    bounceValue();
    // A step against the end of the range leaves the clamped value as it was, so no empty gesture
    // is opened.
    if (value_ == before || !listener_) return;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
}

bool CSliderDisplay::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    if (!getMouseEnabled()) return false;
    stepBy(distance * wheelInc_ * ((buttons & kShift) ? 0.1f : 1.0f));
    return true;
}

int32_t CSliderDisplay::onKeyDown(VstKeyCode& keyCode) {
    if (editBoxOpen_) return CEdit::onKeyDown(keyCode);
    float direction = 0;
    switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT: direction = 1; break;
    case VKEY_DOWN:
    case VKEY_LEFT: direction = -1; break;
    default: return -1;
    }
    stepBy(direction * wheelInc_ * ((keyCode.modifier & MODIFIER_SHIFT) ? 0.1f : 1.0f));
    return 1;
}

void CSliderDisplay::looseFocus() {
    if (!editBoxOpen_) {
        CEdit::looseFocus();
        return;
    }
    textEditing_ = true;
    remember();  // the listener may take the field out of its container
    // The typed value is one edit at the host, like a drag: hosts in touch mode record it.
    const bool commits = !cancelled_;
    if (commits) beginEdit();
    CEdit::looseFocus();
    textEditing_ = false;
    // textEditing_ is off by now, so this second report reaches the editor as a value, and still
    // inside the same gesture.
    if (textToValueFunction_) {
        float value = value_;
        textToValueFunction_(text_.c_str(), &value);
        if (value != value_) {
            value_ = value;
            setDirty(true);
            valueChanged();
        }
    }
    if (commits) endEdit();
    forget();
}
