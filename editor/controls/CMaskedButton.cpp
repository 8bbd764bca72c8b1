/*
 * Implements toggles, radio buttons, repeating spin buttons, link buttons and a plain two-frame
 * toggle. A left press stores the value, opens an edit and hands over to onMouseMoved, which sets
 * the value by whether the mouse is inside; the release just closes the edit. beginEdit and
 * endEdit must stay paired, and pressed_ guards that pairing. Wheel and keys go through
 * setValueAsEdit, which wraps a change in an edit of its own. Spin buttons instead step at the
 * press and then from a timer while held.
 */
#include "editor/controls/CMaskedButton.h"

#include <algorithm>
#include <cstring>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/layout/TypeNames.h"
#include "framework/files/ShellLaunch.h"
#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/cvstguitimer.h"

using namespace VSTGUI;

namespace {

// Swaps a counted reference; passing null just drops the old one. held is read first, so it must
// already be null or valid. The new object is remembered before the old one is forgotten, in case
// releasing the old one would take the new one with it.
template <typename T>
void replaceReference(T*& held, T* object) {
    if (object == held) return;
    if (object) object->remember();
    if (held) held->forget();
    held = object;
}

}  // namespace

// --- CMaskedButton -------------------------------------------------------------------------------

CMaskedButton::CMaskedButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                             const CPoint& offset)
    : CMovieButton(size, listener, tag, background, offset) {}

CMaskedButton::CMaskedButton(const CMaskedButton& other)
    : CMovieButton(other),
      valueToTextFunction_(other.valueToTextFunction_),
      valueToTextCallback_(other.valueToTextCallback_),
      userData_(other.userData_),
      callbackUser_(other.callbackUser_),
      offText_(other.offText_),
      onText_(other.onText_),
      inset_(other.inset_),
      horizontal_(other.horizontal_),
      vertical_(other.vertical_),
      style_(other.style_),
      fontColour_(other.fontColour_),
      backColour_(other.backColour_),
      frameColour_(other.frameColour_),
      shadowColour_(other.shadowColour_) {
    // These are left out of the list above, because a bare pointer copy would hold no reference.
    // replaceReference reads the old pointer, so the members must start null.
    replaceReference(clicked_, other.clicked_);
    replaceReference(bitmapFont_, other.bitmapFont_);
    replaceReference(font_, other.font_);
}

CMaskedButton::~CMaskedButton() {
    replaceReference<CBitmap>(clicked_, nullptr);
    replaceReference<CBitmapFont>(bitmapFont_, nullptr);
    replaceReference<CFontDesc>(font_, nullptr);
}

bool CMaskedButton::isTypeOf(const char* name) const { return named(name, "CMaskedButton") || CMovieButton::isTypeOf(name); }

void CMaskedButton::setOffText(const char* text) {
    const std::string value = text ? text : "";
    if (value == offText_) return;
    offText_ = value;
    invalid();
}

void CMaskedButton::setOnText(const char* text) {
    const std::string value = text ? text : "";
    if (value == onText_) return;
    onText_ = value;
    invalid();
}

// Shows at the next redraw; unlike the text and colour setters, the inset, bitmap font and clicked
// bitmap setters ask for none.
void CMaskedButton::setTextInset(const CRect& margins) { inset_ = margins; }

void CMaskedButton::setTextInsetTopLeft(const CPoint& point) {
    inset_.left = point.x;
    inset_.top = point.y;
}

void CMaskedButton::setTextInsetBottomRight(const CPoint& point) {
    inset_.right = point.x;
    inset_.bottom = point.y;
}

void CMaskedButton::setBitmapFont(CBitmapFont* font) {
    replaceReference(bitmapFont_, font);
}

void CMaskedButton::setClickedBitmap(CBitmap* bitmap) { replaceReference(clicked_, bitmap); }

void CMaskedButton::setFont(CFontRef font) {
    replaceReference(font_, font);
    invalid();
}

#define ZARVO_COLOUR_SETTER(Name, field) \
    void CMaskedButton::Name(const CColor& colour) { \
        if (colour == field) return; \
        field = colour; \
        invalid(); \
    }
ZARVO_COLOUR_SETTER(setFontColor, fontColour_)
ZARVO_COLOUR_SETTER(setBackColor, backColour_)
ZARVO_COLOUR_SETTER(setFrameColor, frameColour_)
ZARVO_COLOUR_SETTER(setShadowColor, shadowColour_)
#undef ZARVO_COLOUR_SETTER

void CMaskedButton::setHoriAlign(int32_t align) {
    if (align == horizontal_) return;
    horizontal_ = align;
    invalid();
}

void CMaskedButton::setVertAlign(int32_t align) {
    if (align == vertical_) return;
    vertical_ = align;
    invalid();
}

void CMaskedButton::setStyle(int32_t style) {
    if (style == style_) return;
    style_ = style;
    invalid();
}

void CMaskedButton::setValueToTextCallback(ValueToTextCallback callback, void* user) {
    valueToTextCallback_ = callback;
    callbackUser_ = user;
}

std::string CMaskedButton::caption() {
    // An on state without its own text falls back to the off text; the converters are asked only
    // when that is empty too.
    if (value_ != 0 && !onText_.empty()) return onText_;
    if (!offText_.empty()) return offText_;
    char text[kTextBufferSize] = {};
    if (valueToTextCallback_)
        valueToTextCallback_(value_, text, callbackUser_);
    else if (valueToTextFunction_)
        valueToTextFunction_(value_, text);
    // Ends the text of a converter that filled the buffer to its last byte; without a converter
    // the zero fill gives an empty caption.
    text[kTextBufferSize - 1] = 0;
    return text;
}

void CMaskedButton::drawWithValue(CDrawContext* context, float shown) {
    CBitmap* bitmap = pressedInside_ && clicked_ ? clicked_ : background_;
    if (bitmap) {
        // The shift to the second frame applies to the clicked bitmap as well, so it needs the
        // same two frames stacked vertically.
        const CPoint offset(backOffset_.x, backOffset_.y + (shown != 0 ? heightOfOneImage_ : 0));
        bitmap->draw(context, size_, offset, 1.0f);
    }
    const float real = value_;
    // caption reads value_, so the shown value replaces it just for that call. A radio button with
    // maximum 5 and value 3 passes 0 and gets its off text, if one is set.
    value_ = shown;
    const std::string text = caption();
    value_ = real;
    drawText(context, text.c_str());
    setDirty(false);
}

void CMaskedButton::draw(CDrawContext* context) {
    bounceValue();
    drawWithValue(context, value_);
}

void CMaskedButton::drawText(CDrawContext* context, const char* text) {
    CaptionLook look;
    look.inset = inset_;
    look.bitmapFont = bitmapFont_;
    look.horizontal = horizontal_;
    look.vertical = vertical_;
    look.style = style_;
    look.font = font_;
    look.fontColour = fontColour_;
    look.shadowColour = shadowColour_;
    look.backColour = backColour_;
    look.frameColour = frameColour_;
    look.transparent = transparent_;
    drawCaptionBack(context, size_, nullptr, CPoint(), look);
    drawCaptionText(context, size_, text, look);
}

// The whole mouseable rectangle takes the mouse; the bitmap's pixels are not looked at.
bool CMaskedButton::hitTest(const CPoint& where, const CButtonState&) { return mouseableArea_.pointInside(where); }

CMouseEventResult CMaskedButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // onMouseMoved toggles against this value, not the current one, so several moves inside the
    // button do not flip it back and forth.
    entryState_ = value_;
    pressed_ = true;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CMaskedButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!pressed_ || !(buttons & kLButton)) return kMouseEventHandled;
    const bool inside = size_.pointInside(where);
    const float before = value_;
    if (inside != pressedInside_) invalid();
    pressedInside_ = inside;
    // With range 0 to 1 and a start at 0, inside gives 1 and dragging off gives 0 again, each
    // reported. A start at 0.5 is not the maximum, so inside gives 1.
    value_ = inside ? (entryState_ == max_ ? min_ : max_) : entryState_;
    if (value_ != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CMaskedButton::onMouseUp(CPoint&, const CButtonState&) {
    // A release without a press must not close an edit that was never opened.
    if (!pressed_) return kMouseEventHandled;
    pressed_ = false;
    endEdit();
    if (pressedInside_) {
        pressedInside_ = false;
        invalid();
    }
    return kMouseEventHandled;
}

void CMaskedButton::setValueAsEdit(float value) {
    const float before = value_;
    value_ = value;
    bounceValue();
    // Compared after clamping, so a step past the end of the range opens no edit: at 1 in a range
    // of 0 to 1, adding 0.1 comes back as 1.
    if (value_ == before || !listener_) return;
    invalid();
    beginEdit();
    valueChanged();
    endEdit();
}

bool CMaskedButton::onWheel(const CPoint&, const float& distance, const CButtonState&) {
    if (!getMouseEnabled()) return false;
    // The wheel picks an end by direction alone; how far it turned does not matter.
    if (distance != 0) setValueAsEdit(distance > 0 ? max_ : min_);
    return true;
}

int32_t CMaskedButton::onKeyDown(VstKeyCode& keyCode) {
    switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT: setValueAsEdit(max_); return 1;
    case VKEY_DOWN:
    case VKEY_LEFT: setValueAsEdit(min_); return 1;
    default: return -1;
    }
}

// --- CRadioButton -----------------------------------------------------------------------------------

bool CRadioButton::isTypeOf(const char* name) const { return named(name, "CRadioButton") || CMaskedButton::isTypeOf(name); }

// Only the exact maximum counts as selected; any other value, even nonzero, shows the off frame.
void CRadioButton::draw(CDrawContext* context) { drawWithValue(context, value_ == max_ ? 1.0f : 0.0f); }

CMouseEventResult CRadioButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    entryState_ = value_;
    pressed_ = true;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CRadioButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!pressed_ || !(buttons & kLButton)) return kMouseEventHandled;
    const bool inside = size_.pointInside(where);
    const float before = value_;
    pressedInside_ = inside;
    // A press inside selects and never toggles off, so clicking the selected button changes
    // nothing.
    value_ = inside ? max_ : entryState_;
    if (value_ != before) {
        if (listener_) listener_->valueChanged(this);
        invalid();
        // Redraws the neighbours too, in case the listener changed them.
        if (CView* parent = getParentView()) parent->invalid();
    }
    return kMouseEventHandled;
}

// --- CSpinButton --------------------------------------------------------------------------------------

CSpinButton::CSpinButton(const CSpinButton& other)
    : CMaskedButton(other), step_(other.step_), shiftFactor_(other.shiftFactor_) {}

CSpinButton::~CSpinButton() { releaseTimer(); }

bool CSpinButton::isTypeOf(const char* name) const { return named(name, "CSpinButton") || CMaskedButton::isTypeOf(name); }

// May be called twice. The null pointer also tells onMouseMoved and notify that no repeat is under
// way.
void CSpinButton::releaseTimer() {
    if (!timer_) return;
    timer_->stop();
    timer_->forget();
    timer_ = nullptr;
}

void CSpinButton::draw(CDrawContext* context) {
    if (background_) background_->draw(context, size_, CPoint(backOffset_.x, backOffset_.y + (spinning_ ? heightOfOneImage_ : 0)), 1.0f);
    setDirty(false);
}

void CSpinButton::stepValue() {
    // Steps build on running_, so a listener that rewrites value_ during the hold does not change
    // where the next step starts.
    const float previous = running_;
    // std::clamp needs its low bound not above its high one, hence the min and max for a reversed
    // range. In 0 to 1, 0.95 plus 0.1 gives 1, and the next step reports nothing.
    const float next = std::clamp(running_ + increment_, std::min(min_, max_), std::max(min_, max_));
    running_ = next;
    if (next == previous) return;  // the end of the range
    value_ = next;
    valueChanged();
    invalid();
}

CMouseEventResult CSpinButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    spinning_ = true;
    pressed_ = true;
    beginEdit();
    running_ = value_;
    // Fixed for the whole hold, so pressing Shift later has no effect. With step_ 1, wheelInc_ 0.1
    // and shiftFactor_ 10, Shift makes it 1.0 instead of 0.1.
    increment_ = step_ * wheelInc_ * ((buttons & kShift) ? shiftFactor_ : 1.0f);
    // The first step comes at once; the timer adds the second after kFirstRepeatMs, and notify
    // then sets the interval to kRepeatMs.
    stepValue();
    if (!timer_) {
        timer_ = new CVSTGUITimer(this, kFirstRepeatMs);
        timer_->start();
    }
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSpinButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!pressed_ || !(buttons & kLButton) || !timer_) return kMouseEventHandled;
    const bool inside = size_.pointInside(where);
    if (inside != spinning_) invalid();
    spinning_ = inside;
    // Leaving the button pauses the repeat and returning resumes it, inside the same edit.
    if (inside)
        timer_->start();
    else
        timer_->stop();
    return kMouseEventHandled;
}

CMouseEventResult CSpinButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    // The timer goes first, so no timed step can follow the endEdit made by the base method.
    releaseTimer();
    spinning_ = false;
    invalid();
    return CMaskedButton::onMouseUp(where, buttons);
}

CMessageResult CSpinButton::notify(CBaseObject* sender, IdStringPtr message) {
    if (message != kMsgTimerFired || !timer_ || sender != timer_) return CMaskedButton::notify(sender, message);
    CFrame* frame = getFrame();
    // Asks for the current button state, so the repeat ends even if no mouse-up arrives.
    if (frame && (frame->getCurrentMouseButtons() & kLButton)) {
        if (spinning_) stepValue();
        // stepValue runs the listener, which may have led to releaseTimer, so timer_ is tested
        // again.
        if (timer_) timer_->setFireTime(kRepeatMs);
    } else {
        releaseTimer();
    }
    return kMessageNotified;
}

bool CSpinButton::onWheel(const CPoint&, const float& distance, const CButtonState& buttons) {
    if (!getMouseEnabled()) return false;
    // step_ plays no part for the wheel or the keys; they move by wheelInc_, times shiftFactor_
    // with Shift.
    setValueAsEdit(value_ + distance * wheelInc_ * ((buttons & kShift) ? shiftFactor_ : 1.0f));
    return true;
}

int32_t CSpinButton::onKeyDown(VstKeyCode& keyCode) {
    float direction = 0;
    switch (keyCode.virt) {
    case VKEY_UP:
    case VKEY_RIGHT: direction = 1; break;
    case VKEY_DOWN:
    case VKEY_LEFT: direction = -1; break;
    default: return -1;
    }
    if (keyCode.modifier & MODIFIER_SHIFT) direction *= shiftFactor_;
    setValueAsEdit(value_ + direction * wheelInc_);
    return 1;
}

// --- CURLButton -------------------------------------------------------------------------------------------

CMouseEventResult CURLButton::onMouseUp(CPoint& where, const CButtonState& buttons) {
    // Checked before the base method, which clears pressed_. Dragging off before the release opens
    // nothing.
    if (pressed_ && size_.pointInside(where)) openLink();
    return CMaskedButton::onMouseUp(where, buttons);
}

bool CURLButton::openLink() { return !link_.empty() && openWebLink(link_); }

// --- CMovieButtonBC ----------------------------------------------------------------------------------------

void CMovieButtonBC::draw(CDrawContext* context) {
    bounceValue();
    if (background_)
        background_->draw(context, size_, CPoint(offset_.x, offset_.y + (value_ != 0 ? heightOfOneImage_ : 0)), 1.0f);
    setDirty(false);
}

CMouseEventResult CMovieButtonBC::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    entryState_ = value_;
    pressed_ = true;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CMovieButtonBC::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!pressed_ || !(buttons & kLButton)) return kMouseEventHandled;
    const float before = value_;
    // Toggles between 0 and 1, whatever min_ and max_ are, and any nonzero start counts as on: 0.5
    // goes to 0, and dragging off brings 0.5 back.
    value_ = size_.pointInside(where) ? (entryState_ == 0 ? 1.0f : 0.0f) : entryState_;
    if (value_ != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CMovieButtonBC::onMouseUp(CPoint&, const CButtonState&) {
    if (!pressed_) return kMouseEventHandled;
    pressed_ = false;
    invalid();
    endEdit();
    return kMouseEventHandled;
}
